// The students panel: "Students (N)", the All/Unclaimed/Mine selector and the
// tree of students with their claim label, groups line and grader line.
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
    }

    PanelHeading {
        id: heading
        objectName: "studentsHeading"
        text: tree.heading
        rightPadding: splitButton.width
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
        anchors.bottom: parent.bottom
        clip: true
        model: tree
        ScrollBar.vertical: ScrollBar {}

        delegate: TreeRow {
            id: row

            required property string key
            required property int depth
            required property string kind
            required property string text
            required property bool hasChildren
            required property bool expanded
            required property bool claimed
            required property string targetId

            objectName: kind === "student" ? "studentRow_" + key
                        : kind === "groups" ? "groupsLine_" + targetId : "graderLine_" + targetId
            width: ListView.view.width
            level: depth
            branch: hasChildren
            open: expanded
            expanderName: "studentsExpander_" + key
            contentHeight: 32
            onToggled: tree.toggleExpanded(key)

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
                onTapped: tree.claim(row.targetId)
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
}
