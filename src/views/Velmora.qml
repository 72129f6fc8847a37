// The application root: the window, the Material look taken from Theme, the
// page stack with the home page at its bottom, and the one snack bar.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velmora

ApplicationWindow {
    id: window
    objectName: "velmoraWindow"
    title: "Velmora"
    width: 1200
    height: 800
    minimumWidth: 640
    minimumHeight: 480
    visible: true

    Material.theme: Material.Light
    Material.primary: Theme.primary
    Material.accent: Theme.primary
    Material.background: Theme.surface
    Material.foreground: Theme.contentOnSurface
    font: Theme.bodyLarge
    color: Theme.surface

    // Shows `message` at the bottom of the window for the usual time.
    function showSnackBar(message: string) {
        snackBar.show(message, AppState.snackBarDuration)
    }

    StackView {
        id: stack
        objectName: "pageStack"
        anchors.fill: parent
        initialItem: VelmoraHomePage {}
    }

    SnackBar {
        id: snackBar
        objectName: "snackBar"
    }
}
