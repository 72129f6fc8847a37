// A Material 3 snack bar: one line of text at the bottom of the window that
// goes away by itself, with an optional action button at its end.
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
        hideTimer.restart()
        open()
    }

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
