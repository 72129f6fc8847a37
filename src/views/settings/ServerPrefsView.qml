// The server settings page: title bar and the form. A successful try closes
// this page, and only while it is the top page.
import QtQuick
import QtQuick.Controls
import Velmora

Page {
    id: page
    objectName: "serverPrefsView"

    header: TitleBar {
        title: "Preferences"
        canGoBack: true
        onBackClicked: page.StackView.view.pop()
    }
    background: Rectangle {
        color: Theme.surface
    }

    ServerPrefsForm {
        anchors.fill: parent
        onAccepted: {
            const stack = page.StackView.view
            if (stack && stack.currentItem === page)
                stack.pop()
        }
    }
}
