// A Material 3 small top app bar: the back control (when the page can go
// back) and the title.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora

ToolBar {
    id: bar

    property string title
    property bool canGoBack: false
    // Controls at the end of the bar.
    property alias actions: actionRow.data
    signal backClicked

    implicitHeight: 64
    background: Rectangle {
        color: Theme.surface
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: bar.canGoBack ? 4 : 16
        anchors.rightMargin: 16
        spacing: 4

        IconButton {
            objectName: "backButton"
            visible: bar.canGoBack
            glyph: Theme.iconArrowBack
            iconColor: Theme.contentOnSurface
            Accessible.name: "Back"
            onClicked: bar.backClicked()
        }
        Label {
            objectName: "titleLabel"
            Layout.fillWidth: true
            text: bar.title
            font: Theme.titleLarge
            color: Theme.contentOnSurface
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
        }
        Row {
            id: actionRow
            spacing: 4
        }
    }
}
