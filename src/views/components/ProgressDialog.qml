// The modal dialog shown while a course loads, with what the load is doing
// and a Cancel button. Whoever opened it closes it; Cancel (or Escape) sends
// cancelled() and closes it.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora

Popup {
    id: dialog

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    Overlay.modal: Theme.modalScrim
    focus: true
    closePolicy: Popup.NoAutoClose

    // "Loading groups: 120 of 300"; empty before the load says anything.
    property string detail
    signal cancelled()

    function cancel() {
        close()
        cancelled()
    }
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
        Label {
            objectName: "progressDetail"
            Layout.alignment: Qt.AlignHCenter
            text: dialog.detail
            font: Theme.bodyMedium
            color: Theme.contentOnSurfaceVariant
            // Keeps the dialog's height while the text comes and goes.
            opacity: text === "" ? 0 : 1
        }
        Button {
            objectName: "cancelLoadButton"
            Layout.alignment: Qt.AlignRight
            text: "Cancel"
            flat: true
            focus: true
            onClicked: dialog.cancel()
            Keys.onEscapePressed: dialog.cancel()
        }
    }
}
