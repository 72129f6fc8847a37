// One row of a panel's tree: indented by its depth, with the expander chevron
// at its top right when the node has children. The row's own content goes
// into it as children and sets the row's height through contentHeight. The
// list's scroll bar runs down the right edge: nothing of the row lies under it.
import QtQuick
import QtQuick.Controls
import Velmora

Item {
    id: row

    // The node's depth, whether it has children and whether they are shown.
    property int level: 0
    property bool branch: false
    property bool open: false
    property string expanderName
    property real contentHeight: 24
    // The whole row expands and collapses it, as the chevron does.
    property bool tapToggles: false
    default property alias content: area.data

    signal toggled

    // A row that opens something (an assignment) is a button of its own for
    // the keyboard and screen readers: as the list's current row, Enter or
    // Space opens it as a tap does, and it is announced by `accessibleName`.
    property bool activatable: false
    property string accessibleName
    signal activated
    // The Menu key or Shift+F10 on the current row: its menu, where it has one.
    signal menuRequested

    // The list (a RowList) is the Tab stop; the current row holds its focus.
    activeFocusOnTab: false
    Accessible.role: Accessible.Button
    Accessible.name: accessibleName
    Accessible.ignored: !activatable
    Accessible.onPressAction: row.activated()
    // Enter or Space opens an activatable row and expands or collapses a row
    // a tap toggles; Right expands a row with children, Left collapses it.
    Keys.onPressed: event => {
        if ((event.key === Qt.Key_Menu && event.modifiers === Qt.NoModifier)
                || (event.key === Qt.Key_F10 && event.modifiers === Qt.ShiftModifier)) {
            event.accepted = true
            row.menuRequested()
            return
        }
        if (event.modifiers !== Qt.NoModifier && event.modifiers !== Qt.KeypadModifier)
            return
        const press = event.key === Qt.Key_Space || event.key === Qt.Key_Return
                      || event.key === Qt.Key_Enter
        if (press && row.activatable) {
            event.accepted = true
            row.activated()
        } else if ((press && row.branch && row.tapToggles)
                   || (event.key === Qt.Key_Right && row.branch && !row.open)
                   || (event.key === Qt.Key_Left && row.branch && row.open)) {
            event.accepted = true
            row.toggled()
        }
    }

    readonly property real indent: 16 + level * 24
    // The width of the theme's scroll bar (interactive, as on the desktop).
    readonly property real scrollBarWidth: 16

    implicitHeight: Math.max(contentHeight, branch ? expander.height : 0) + 8

    Item {
        id: area
        objectName: "rowContent"
        x: row.indent
        y: 4
        width: row.width - row.indent - row.scrollBarWidth - (row.branch ? expander.width + 4 : 8)
        height: row.contentHeight
    }

    // The chevron offers the row's tap to screen readers and the keyboard,
    // unless the row is a button itself.
    property Item sameAs: activatable ? row : expander

    TapHandler {
        enabled: row.branch && row.tapToggles
        onTapped: row.toggled()
    }
    TapHandler {
        enabled: row.activatable
        onTapped: row.activated()
    }
    FocusRing {
        shown: row.activeFocus && row.ListView.view !== null && row.ListView.view.keyboardFocus === true
        offset: -2
        anchors.rightMargin: row.scrollBarWidth
    }

    IconButton {
        id: expander
        objectName: row.expanderName
        visible: row.branch
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.rightMargin: row.scrollBarWidth + 4
        width: 32
        height: 32
        glyph: row.open ? "\ue5ce" : "\ue5cf" // expand_less, expand_more
        // Left and Right on the row do what it does from the keyboard.
        focusPolicy: Qt.NoFocus
        Accessible.name: row.open ? "Collapse" : "Expand"
        onClicked: row.toggled()
    }
}
