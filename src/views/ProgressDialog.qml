// The modal dialog shown while a course loads. It has no controls; whoever
// opened it closes it.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora

Popup {
    id: dialog

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    focus: true
    closePolicy: Popup.NoAutoClose
    padding: 24

    background: Rectangle {
        color: Theme.surfaceContainerHigh
        radius: Theme.cornerExtraLarge
    }
    contentItem: ColumnLayout {
        spacing: 16
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: "Retrieving data"
            font: Theme.headlineLarge
            color: Theme.contentOnSurface
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: "This might take some time for a large course"
            font: Theme.headlineSmall
            color: Theme.contentOnSurfaceVariant
        }
        BusyIndicator {
            objectName: "progressIndicator"
            Layout.alignment: Qt.AlignHCenter
            running: dialog.visible
        }
    }
}
