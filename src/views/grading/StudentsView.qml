// The students panel: "Students (N)", the All/Unclaimed/Mine selector and the
// tree of students with their claim label, groups line and grader line.
// A tap on a row's body selects the student (Ctrl toggles, Shift selects the
// range from the last one tapped; Space and Ctrl+A from the keyboard while
// the list has focus); the bar at the bottom acts on the selection. A tap on
// the claim label still claims at once.
import QtQuick
import QtQuick.Controls
import Velmora

Item {
    id: view

    property string courseId

    StudentsTreeModel {
        id: tree
        objectName: "studentsModel"
        courseId: view.courseId
        // Every claim tap can be taken back for a while.
        onClaimChanged: message => view.ApplicationWindow.window.showSnackBarWithAction(
                            message, "Undo", () => tree.undoClaim())
        onNotice: message => view.ApplicationWindow.window.showSnackBar(message)
    }

    PanelHeading {
        id: heading
        objectName: "studentsHeading"
        text: tree.heading
        rightPadding: splitButton.width + selectAllButton.width
    }

    IconButton {
        id: selectAllButton
        objectName: "studentsSelectAll"
        anchors.right: splitButton.left
        anchors.verticalCenter: heading.verticalCenter
        glyph: "\ue162" // select_all
        Accessible.name: "Select all shown"
        onClicked: tree.selectAllShown()
    }

    Button {
        id: splitButton
        objectName: "studentsSplitButton"
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: heading.verticalCenter
        text: "Split…"
        flat: true
        onClicked: splitDialog.open()
    }
    SplitDialog {
        id: splitDialog
        objectName: "studentsSplitDialog"
        courseId: view.courseId
        groups: false
    }

    FilterSelector {
        id: selector
        objectName: "studentsFilter"
        prefix: "students_"
        anchors.top: heading.bottom
        anchors.topMargin: 20
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        current: tree.filter
        onPicked: index => tree.filter = index
    }

    ListView {
        id: list
        objectName: "studentsList"
        anchors.top: selector.bottom
        anchors.topMargin: 8
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: actionBar.visible ? actionBar.top : parent.bottom
        anchors.bottomMargin: actionBar.visible ? 8 : 0
        clip: true
        model: tree
        ScrollBar.vertical: ScrollBar {}

        // Up and Down move the current row; Space toggles its student.
        Keys.onPressed: event => {
            if (event.matches(StandardKey.SelectAll)) {
                tree.selectAllShown()
                event.accepted = true
            } else if (event.key === Qt.Key_Space && currentIndex >= 0) {
                tree.toggleRow(currentIndex)
                event.accepted = true
            }
        }

        // A tap on a row's body: `how` is "click", "toggle", "extend" or "add".
        function pick(row: int, how: string) {
            forceActiveFocus()
            currentIndex = row
            if (how === "toggle")
                tree.toggleRow(row)
            else if (how === "extend" || how === "add")
                tree.extendToRow(row, how === "add")
            else
                tree.clickRow(row)
        }

        delegate: TreeRow {
            id: row

            required property int index
            required property string key
            required property int depth
            required property string kind
            required property string text
            required property bool hasChildren
            required property bool expanded
            required property bool claimed
            required property string targetId
            required property bool selected

            objectName: kind === "student" ? "studentRow_" + key
                        : kind === "groups" ? "groupsLine_" + targetId : "graderLine_" + targetId
            width: ListView.view.width
            level: depth
            branch: hasChildren
            open: expanded
            expanderName: "studentsExpander_" + key
            contentHeight: 32
            onToggled: tree.toggleExpanded(key)

            // The whole row: the selected and focused state layers, and the
            // taps that select; a tap on the claim label is the label's own.
            Item {
                id: body
                x: -row.indent
                y: -4
                z: -1
                width: row.width
                height: row.height
                // A row a screen reader can select (Space selects it too).
                Accessible.role: Accessible.ListItem
                Accessible.name: row.text
                Accessible.selectable: true
                Accessible.selected: row.selected

                function tapped(eventPoint, how: string) {
                    if (claim.visible && claim.contains(claim.mapFromItem(null, eventPoint.scenePosition)))
                        return
                    list.pick(row.index, how)
                }

                Rectangle {
                    anchors.fill: parent
                    visible: row.selected
                    color: Theme.secondaryContainer
                }
                Rectangle {
                    anchors.fill: parent
                    visible: row.ListView.isCurrentItem && list.activeFocus
                    color: Theme.contentOnSurface
                    opacity: Theme.stateFocusOpacity
                }
                TapHandler {
                    acceptedModifiers: Qt.NoModifier
                    onTapped: eventPoint => body.tapped(eventPoint, "click")
                }
                TapHandler {
                    acceptedModifiers: Qt.ControlModifier
                    onTapped: eventPoint => body.tapped(eventPoint, "toggle")
                }
                TapHandler {
                    acceptedModifiers: Qt.ShiftModifier
                    onTapped: eventPoint => body.tapped(eventPoint, "extend")
                }
                TapHandler {
                    acceptedModifiers: Qt.ShiftModifier | Qt.ControlModifier
                    onTapped: eventPoint => body.tapped(eventPoint, "add")
                }
            }

            Label {
                id: label
                objectName: row.objectName + "_text"
                anchors.left: parent.left
                anchors.right: row.kind === "student" ? claim.left
                               : row.kind === "grader" ? undefined : parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: row.text
                font: row.kind === "student" ? Theme.bodyLarge : Theme.bodyMedium
                color: row.kind === "student" ? Theme.contentOnSurface
                                              : Theme.contentOnSurfaceVariant
                elide: Text.ElideRight
            }
            ClaimLabel {
                id: claim
                objectName: row.kind === "student" ? "claimLabel_" + row.targetId : ""
                visible: row.kind === "student"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                claimed: row.claimed
                subject: row.text
                onTapped: tree.claim(row.targetId)
                // The keyboard's focus stays in sight.
                onActiveFocusChanged: if (activeFocus) list.positionViewAtIndex(row.index, ListView.Contain)
            }
            IconButton {
                objectName: row.kind === "grader" ? "releaseIcon_" + row.targetId : ""
                visible: row.kind === "grader"
                anchors.left: label.right
                anchors.leftMargin: 4
                anchors.verticalCenter: parent.verticalCenter
                width: 32
                height: 32
                glyph: "\ue5c9" // cancel
                iconColor: Theme.error
                Accessible.name: "Release"
                onClicked: tree.release(row.targetId)
            }
        }
    }

    SelectionBar {
        id: actionBar
        objectName: "studentsActionBar"
        prefix: "students_"
        model: tree
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 8
    }
}
