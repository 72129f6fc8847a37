// A claim panel, of students or of groups: the heading with its count, "Select
// all shown" and "Split…", the All/Unclaimed/Mine selector with the section
// box beside it (where there are several), the search field
// (Escape clears it), the sort order, the group set shown (where there are
// several) and the tree of entries, whose rows `rowDelegate` makes (a ClaimRow). A tap on a row's body
// selects the entry (Ctrl toggles, Shift selects the range from the last one
// tapped; Space and Ctrl+A from the keyboard while the list has focus); the
// bar at the bottom acts on the selection. A tap on the claim label still
// claims at once, and every claim change can be taken back for a while.
// The panel's parts are named after what it lists: "studentsHeading",
// "groupsList", ...
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora

Item {
    id: panel

    property string courseId
    // Groups, or else students.
    required property bool groups
    required property ClaimTreeModel tree
    required property Component rowDelegate

    readonly property string name: groups ? "groups" : "students"
    // The group sets to pick from ([{id, name, groups}]), the one shown, and
    // the pick; only the groups panel has them.
    property var groupSets: []
    property string groupSet
    signal groupSetPicked(string id)
    // The sections to narrow the listing to ([{id, name}], "All sections"
    // first; empty where the course has one) and the one picked; only the
    // students panel has them.
    property var sectionChoices: []
    property string section
    signal sectionPicked(string id)

    // Ctrl+F: puts the keyboard in the search field.
    function focusSearch() {
        search.forceActiveFocus(Qt.ShortcutFocusReason)
        search.selectAll()
    }
    // Whether the keyboard's focus is somewhere in the panel.
    function holdsFocus(): bool {
        for (let item = Window.activeFocusItem; item; item = item.parent)
            if (item === panel)
                return true
        return false
    }
    readonly property string groupSetName: {
        for (const set of groupSets)
            if (set.id === groupSet)
                return set.name
        return ""
    }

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
        groupSet: panel.groupSet
        groupSetName: panel.groupSets.length > 1 ? panel.groupSetName : ""
    }

    FilterSelector {
        id: selector
        objectName: panel.name + "Filter"
        prefix: panel.name + "_"
        anchors.top: heading.bottom
        anchors.topMargin: 20
        anchors.left: parent.left
        anchors.right: sectionPicker.visible ? sectionPicker.left : parent.right
        anchors.leftMargin: 16
        anchors.rightMargin: sectionPicker.visible ? 8 : 16
        current: panel.tree.filter
        onPicked: index => panel.tree.filter = index
    }
    ComboBox {
        id: sectionPicker
        objectName: panel.name + "Section"
        visible: panel.sectionChoices.length > 0
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: selector.verticalCenter
        width: Math.min(170, panel.width / 3)
        model: panel.sectionChoices
        textRole: "name"
        valueRole: "id"
        currentIndex: Math.max(0, panel.sectionChoices.findIndex(choice => choice.id === panel.section))
        Accessible.name: "Section"
        onActivated: index => panel.sectionPicked(currentValue)
        FocusRing {
            anchors.fill: sectionPicker.background
            shown: sectionPicker.visualFocus
        }
    }

    RowLayout {
        id: findRow
        anchors.top: selector.bottom
        anchors.topMargin: 8
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        spacing: 8

        TextField {
            id: search
            objectName: panel.name + "Search"
            Layout.fillWidth: true
            Layout.minimumWidth: 80
            placeholderText: panel.groups ? "Search groups" : "Search students"
            Accessible.name: placeholderText
            text: panel.tree.search
            onTextEdited: panel.tree.search = text
            // Escape with a search typed clears it, rather than going back
            // a page as it does elsewhere.
            Keys.onShortcutOverride: event => event.accepted = event.key === Qt.Key_Escape
                                                               && text !== ""
            FocusRing {
                shown: search.activeFocus && (search.focusReason === Qt.TabFocusReason
                                              || search.focusReason === Qt.BacktabFocusReason
                                              || search.focusReason === Qt.ShortcutFocusReason)
            }
            Keys.onEscapePressed: event => {
                if (text === "") {
                    event.accepted = false
                    return
                }
                panel.tree.search = ""
                event.accepted = true
            }
        }
        ComboBox {
            id: setPicker
            objectName: panel.name + "GroupSet"
            visible: panel.groupSets.length > 1
            Layout.preferredWidth: 170
            model: panel.groupSets
            textRole: "name"
            valueRole: "id"
            // From the sets themselves: the sets and the one shown change together.
            currentIndex: panel.groupSets.findIndex(set => set.id === panel.groupSet)
            Accessible.name: "Group set"
            onActivated: index => panel.groupSetPicked(currentValue)
            FocusRing {
                anchors.fill: setPicker.background
                shown: setPicker.visualFocus
            }
        }
        ComboBox {
            id: sortPicker
            objectName: panel.name + "Sort"
            Layout.preferredWidth: 140
            model: ["By name", "By grader"]
            currentIndex: panel.tree.sortOrder
            Accessible.name: "Sort"
            onActivated: index => panel.tree.sortOrder = index
            FocusRing {
                anchors.fill: sortPicker.background
                shown: sortPicker.visualFocus
            }
        }
    }

    RowList {
        id: list
        objectName: panel.name + "List"
        anchors.top: findRow.bottom
        anchors.topMargin: 8
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: actionBar.visible ? actionBar.top : parent.bottom
        anchors.bottomMargin: actionBar.visible ? 8 : 0
        model: panel.tree
        delegate: panel.rowDelegate

        // Nothing listed that the course has: the filter or the search says so.
        Label {
            objectName: panel.name + "EmptyText"
            anchors.horizontalCenter: parent.horizontalCenter
            y: 24
            width: parent.width - 32
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            visible: list.count === 0 && text !== ""
            text: panel.tree.emptyText
            font: Theme.bodyMedium
            color: Theme.contentOnSurfaceVariant
        }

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
