// A claim panel, of students or of groups: the heading with its count, "Select
// all shown" and "Split…", the All/Unclaimed/Mine selector and the tree of
// entries, whose rows `rowDelegate` makes (a ClaimRow). A tap on a row's body
// selects the entry (Ctrl toggles, Shift selects the range from the last one
// tapped; Space and Ctrl+A from the keyboard while the list has focus); the
// bar at the bottom acts on the selection. A tap on the claim label still
// claims at once, and every claim change can be taken back for a while.
// The panel's parts are named after what it lists: "studentsHeading",
// "groupsList", ...
import QtQuick
import QtQuick.Controls
import Velmora

Item {
    id: panel

    property string courseId
    // Groups, or else students.
    required property bool groups
    required property ClaimTreeModel tree
    required property Component rowDelegate

    readonly property string name: groups ? "groups" : "students"

    Connections {
        target: panel.tree
        // Every claim tap can be taken back for a while.
        function onClaimChanged(message) {
            panel.ApplicationWindow.window.showSnackBarWithAction(
                        message, "Undo", () => panel.tree.undoClaim())
        }
        function onNotice(message) {
            panel.ApplicationWindow.window.showSnackBar(message)
        }
    }

    PanelHeading {
        id: heading
        objectName: panel.name + "Heading"
        text: panel.tree.heading
        rightPadding: splitButton.width + selectAllButton.width
    }

    IconButton {
        id: selectAllButton
        objectName: panel.name + "SelectAll"
        anchors.right: splitButton.left
        anchors.verticalCenter: heading.verticalCenter
        glyph: "\ue162" // select_all
        Accessible.name: "Select all shown"
        onClicked: panel.tree.selectAllShown()
    }

    Button {
        id: splitButton
        objectName: panel.name + "SplitButton"
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: heading.verticalCenter
        text: "Split…"
        flat: true
        FocusRing {
            anchors.fill: splitButton.background
            shown: splitButton.visualFocus
        }
        onClicked: splitDialog.open()
    }
    SplitDialog {
        id: splitDialog
        objectName: panel.name + "SplitDialog"
        courseId: panel.courseId
        groups: panel.groups
    }

    FilterSelector {
        id: selector
        objectName: panel.name + "Filter"
        prefix: panel.name + "_"
        anchors.top: heading.bottom
        anchors.topMargin: 20
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        current: panel.tree.filter
        onPicked: index => panel.tree.filter = index
    }

    RowList {
        id: list
        objectName: panel.name + "List"
        anchors.top: selector.bottom
        anchors.topMargin: 8
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: actionBar.visible ? actionBar.top : parent.bottom
        anchors.bottomMargin: actionBar.visible ? 8 : 0
        model: panel.tree
        delegate: panel.rowDelegate

        // Up and Down move the current row; Space toggles its entry, Enter
        // claims it as a tap on its label does, Delete releases it.
        Keys.onPressed: event => {
            const row = currentItem
            if (event.matches(StandardKey.SelectAll)) {
                panel.tree.selectAllShown()
                event.accepted = true
            } else if (event.key === Qt.Key_Space && currentIndex >= 0) {
                panel.tree.toggleRow(currentIndex)
                event.accepted = true
            } else if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter) && row
                       && row.targetId !== "") {
                panel.tree.claim(row.targetId)
                event.accepted = true
            } else if (event.key === Qt.Key_Delete && row && row.claimed && row.targetId !== "") {
                panel.tree.release(row.targetId)
                event.accepted = true
            }
        }

        // A tap on a row's body: `how` is "click", "toggle", "extend" or "add".
        function pick(row: int, how: string) {
            takeFocusFromTap()
            currentIndex = row
            if (how === "toggle")
                panel.tree.toggleRow(row)
            else if (how === "extend" || how === "add")
                panel.tree.extendToRow(row, how === "add")
            else
                panel.tree.clickRow(row)
        }
    }

    SelectionBar {
        id: actionBar
        objectName: panel.name + "ActionBar"
        prefix: panel.name + "_"
        model: panel.tree
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 8
    }
}
