// A list of rows that the keyboard reaches as one Tab stop: Tab gives the
// list the focus, Up and Down (Home, End, Page Up, Page Down) move the
// current row, and the current row holds the focus, so that the row's own
// keys act on it. Nothing inside the rows is in the Tab chain. Rows show
// their focus ring while `keyboardFocus`: the focus came from the keyboard,
// not from a tap.
//
// When the model lists rows anew (a colleague's change, a reload), the row
// under the pointer – or, with the pointer elsewhere and the list scrolled,
// the topmost row shown – stays where it was, as long as it is still listed. This needs the model's
// `rowOf(key)` and the rows' `key` and `depth`; lists without them keep
// ListView's own behaviour.
import QtQuick
import QtQuick.Controls
import Velmora

ListView {
    id: list

    property bool keyboardFocus: false

    activeFocusOnTab: true
    keyNavigationEnabled: true
    clip: true
    ScrollBar.vertical: ScrollBar {}

    // A tap gives the list the focus without the ring.
    function takeFocusFromTap() {
        forceActiveFocus()
        keyboardFocus = false
    }

    onActiveFocusChanged: {
        keyboardFocus = activeFocus
        if (!activeFocus || count === 0)
            return
        // The focus lands on a row in sight: the current one, or else the
        // topmost one shown.
        const current = currentIndex >= 0 ? itemAtIndex(currentIndex) : null
        if (!current || current.y + current.height <= contentY || current.y >= contentY + height) {
            const top = indexAt(width / 2, contentY + 1)
            currentIndex = top >= 0 ? top : 0
        }
    }
    onCurrentIndexChanged: if (activeFocus && currentIndex >= 0) positionViewAtIndex(currentIndex, ListView.Contain)
    Keys.onPressed: event => {
        if (event.key !== Qt.Key_Tab && event.key !== Qt.Key_Backtab)
            keyboardFocus = true
        if (event.key === Qt.Key_Home || event.key === Qt.Key_End) {
            if (count > 0)
                currentIndex = event.key === Qt.Key_Home ? 0 : count - 1
            event.accepted = true
        }
    }

    HoverHandler {
        id: pointer
        objectName: "rowListPointer"
    }

    // The row kept in place across a rebuild: its top-level key and how far
    // its top lay below the list's top.
    property var kept: null

    function topLevelIndexFrom(index: int): int {
        for (let at = index; at >= 0; --at) {
            const item = itemAtIndex(at)
            if (!item)
                return -1
            if (item.depth === 0)
                return at
        }
        return -1
    }
    function keepRow() {
        if (kept !== null || !model || typeof model.rowOf !== "function" || count === 0)
            return
        // A list at its top, with the pointer elsewhere, stays at its top.
        if (!pointer.hovered && contentY <= originY + 0.5)
            return
        const y = pointer.hovered ? pointer.point.position.y : 0
        const index = topLevelIndexFrom(indexAt(width / 2, contentY + Math.max(0, y)))
        const item = index >= 0 ? itemAtIndex(index) : null
        if (!item || item.key === undefined)
            return
        kept = { key: item.key, offset: item.y - contentY }
        Qt.callLater(list.restoreRow)
    }
    function restoreRow() {
        const row = kept
        kept = null
        if (!row)
            return
        const index = model.rowOf(row.key)
        if (index < 0)
            return
        forceLayout()
        let item = itemAtIndex(index)
        if (!item) {
            positionViewAtIndex(index, ListView.Beginning)
            item = itemAtIndex(index)
        }
        if (!item)
            return
        const top = originY
        const bottom = Math.max(top, originY + contentHeight - height)
        contentY = Math.max(top, Math.min(bottom, item.y - row.offset))
    }
    Connections {
        target: list.model
        ignoreUnknownSignals: true
        function onRowsAboutToBeRemoved() { list.keepRow() }
        function onRowsAboutToBeInserted() { list.keepRow() }
        function onModelAboutToBeReset() { list.keepRow() }
        function onLayoutAboutToBeChanged() { list.keepRow() }
    }
}
