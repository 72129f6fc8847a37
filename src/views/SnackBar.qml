// A Material 3 snack bar: one line of text at the bottom of the window that
// goes away by itself.
import QtQuick
import QtQuick.Controls
import Velmora

Popup {
    id: bar

    property string text

    function show(message: string, duration: int) {
        bar.text = message
        hideTimer.interval = duration
        hideTimer.restart()
        open()
    }

    parent: Overlay.overlay
    x: (parent.width - width) / 2
    y: parent.height - height - 24
    width: Math.min(Math.max(344, implicitContentWidth), parent.width - 48)
    modal: false
    focus: false
    closePolicy: Popup.NoAutoClose
    padding: 0

    background: Rectangle {
        color: Theme.inverseSurface
        radius: Theme.cornerExtraSmall
    }
    contentItem: Label {
        objectName: "snackBarText"
        text: bar.text
        leftPadding: 16
        rightPadding: 16
        topPadding: 14
        bottomPadding: 14
        wrapMode: Text.Wrap
        font: Theme.bodyMedium
        color: Theme.contentOnInverseSurface
    }

    Timer {
        id: hideTimer
        onTriggered: bar.close()
    }
}
