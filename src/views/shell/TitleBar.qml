// A Material 3 small top app bar: the back control (when the page can go
// back) and the title. While the application waits on Canvas, a thin
// progress bar runs under its bottom edge.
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

    // How long a wait lasts before the bar shows: quick replies make no flicker.
    readonly property int busyDelay: 100
    // A page that shows a progress bar of its own under the title (one named
    // "refreshProgress") keeps it; this one then stays hidden.
    property Item pageProgress: null
    readonly property bool busyShown: busyTimer.elapsed && AppState.busy
                                      && !(pageProgress && pageProgress.visible)

    Component.onCompleted: {
        pageProgress = findPageProgress()
        if (AppState.busy)
            busyTimer.restart()
    }
    function findPageProgress(): Item {
        const page = bar.parent
        if (!page || !page.contentItem)
            return null
        const children = page.contentItem.children
        for (let i = 0; i < children.length; ++i) {
            if (children[i].objectName === "refreshProgress")
                return children[i]
        }
        return null
    }

    // Not bound to AppState.busy: a single-shot timer stops itself when it
    // fires, which would undo such a binding.
    Timer {
        id: busyTimer
        property bool elapsed: false
        interval: bar.busyDelay
        onTriggered: elapsed = true
    }
    Connections {
        target: AppState
        function onBusyChanged() {
            busyTimer.elapsed = false
            if (AppState.busy)
                busyTimer.restart()
            else
                busyTimer.stop()
        }
    }

    implicitHeight: 64
    background: Rectangle {
        color: Theme.surface

        ProgressBar {
            objectName: "busyBar"
            visible: bar.busyShown
            indeterminate: true
            anchors.top: parent.bottom
            anchors.left: parent.left
            anchors.right: parent.right
        }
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
