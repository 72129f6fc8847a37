// A Material 3 snack bar: one line of text at the bottom of the window that
// goes away by itself, with an optional action button at its end. It stays
// while the pointer is over it or one of its buttons has the focus, and goes
// the usual time after both have left. takeFocus() brings the keyboard to
// its buttons; Escape there closes it and gives the focus back.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velmora

Popup {
    id: bar

    property string text
    // The action button's label; no button when empty.
    property string actionText
    signal actionTriggered
    // A second button's label, which only closes the bar; none when empty.
    property string dismissText

    function show(message: string, duration: int, action: string) {
        showWithDismiss(message, duration, action, "")
    }

    function showWithDismiss(message: string, duration: int, action: string, dismiss: string) {
        bar.text = message
        bar.actionText = action
        bar.dismissText = dismiss
        hideTimer.interval = duration
        if (!held)
            hideTimer.restart()
        open()
    }

    // True while the pointer is over the bar or one of its buttons has the focus.
    // A button's own hover counts too: the handler may not see the pointer
    // while a button under it takes the hover.
    readonly property bool held: hover.hovered || action.hovered || dismiss.hovered
                                 || action.activeFocus || dismiss.activeFocus
    onHeldChanged: {
        if (held)
            hideTimer.stop()
        else if (opened)
            hideTimer.restart()
    }

    // Where the focus was before takeFocus(); it goes back there.
    property Item focusBefore: null

    // Moves the keyboard focus to the first button shown; false when the bar
    // is closed or has none.
    function takeFocus(): bool {
        const first = action.visible ? action : dismiss.visible ? dismiss : null
        if (!opened || !first)
            return false
        focusBefore = bar.parent.Window.activeFocusItem
        first.forceActiveFocus(Qt.TabFocusReason)
        return true
    }
    function giveFocusBack() {
        const before = focusBefore
        focusBefore = null
        if (before && (action.activeFocus || dismiss.activeFocus))
            before.forceActiveFocus(Qt.OtherFocusReason)
    }
    onAboutToHide: giveFocusBack()

    parent: Overlay.overlay
    x: (parent.width - width) / 2
    // Above whatever the page keeps at its bottom edge (its `snackBarClearance`).
    property real clearance: 0
    y: parent.height - height - 24 - clearance
    width: Math.min(Math.max(344, implicitContentWidth), parent.width - 48)
    modal: false
    focus: false
    closePolicy: Popup.NoAutoClose
    padding: 0

    background: Rectangle {
        color: Theme.inverseSurface
        radius: Theme.cornerExtraSmall
    }
    contentItem: Row {
        // Over its buttons as well.
        HoverHandler {
            id: hover
        }
        Label {
            objectName: "snackBarText"
            width: Math.min(implicitWidth, bar.parent.width - 48 - action.width - dismiss.width)
            anchors.verticalCenter: parent.verticalCenter
            text: bar.text
            leftPadding: 16
            rightPadding: 16
            topPadding: 14
            bottomPadding: 14
            wrapMode: Text.Wrap
            font: Theme.bodyMedium
            color: Theme.contentOnInverseSurface
        }
        Button {
            id: action
            Keys.onShortcutOverride: event => event.accepted = event.key === Qt.Key_Escape
            Keys.onEscapePressed: bar.close()
            objectName: "snackBarAction"
            visible: bar.actionText !== ""
            width: visible ? implicitWidth : 0
            anchors.verticalCenter: parent.verticalCenter
            text: bar.actionText
            flat: true
            Material.foreground: Theme.inversePrimary
            onClicked: {
                bar.close()
                bar.actionTriggered()
            }
        }
        Button {
            id: dismiss
            Keys.onShortcutOverride: event => event.accepted = event.key === Qt.Key_Escape
            Keys.onEscapePressed: bar.close()
            objectName: "snackBarDismiss"
            visible: bar.dismissText !== ""
            width: visible ? implicitWidth : 0
            anchors.verticalCenter: parent.verticalCenter
            text: bar.dismissText
            flat: true
            Material.foreground: Theme.inversePrimary
            onClicked: bar.close()
        }
    }

    Timer {
        id: hideTimer
        onTriggered: bar.close()
    }
}
