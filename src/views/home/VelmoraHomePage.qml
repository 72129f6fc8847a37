// The first page: the course list, with the settings page one tap away in
// the title bar. Once start-up has ended, the settings page opens by itself
// when the host name or the token is unknown, and a failed start-up is shown
// with its reason.
import QtQuick
import QtQuick.Controls
import Velmora

Page {
    id: page
    objectName: "homePage"
    // The snack bar shows above the buttons at the bottom.
    readonly property real snackBarClearance: 64

    // The check is made once per run.
    property bool checked: false

    // Ctrl+R and F5: the course list again.
    function reload() {
        coursesView.reload()
    }

    function checkCredentials() {
        if (checked)
            return
        checked = true
        // A failed start-up is shown by the banner below (and once in the
        // snack bar); the settings could not be stored then either.
        if (AppState.startupError === "" && AppState.credentialsMissing())
            ApplicationWindow.window.openSettings()
    }

    Component.onCompleted: {
        if (AppState.ready)
            Qt.callLater(page.checkCredentials)
    }
    Connections {
        target: AppState
        function onStartupFinished() {
            page.checkCredentials()
        }
    }

    header: TitleBar {
        title: "Velmora"
        actions: IconButton {
            objectName: "settingsButton"
            glyph: Theme.iconSettings
            iconColor: Theme.contentOnSurfaceVariant
            Accessible.name: "Settings"
            onClicked: page.ApplicationWindow.window.openSettings()
        }
    }
    background: Rectangle {
        color: Theme.surface
    }

    Label {
        objectName: "startupError"
        visible: AppState.startupError !== ""
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        padding: 16
        wrapMode: Text.Wrap
        text: "Velmora could not start properly: " + AppState.startupError
        color: Theme.error
        font: Theme.bodyMedium
    }

    CoursesView {
        id: coursesView
        anchors.top: parent.top
        anchors.topMargin: AppState.startupError !== "" ? 56 : 0
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width, 840)
        onOpenCourse: (courseId, name) => page.StackView.view.push(coursePage, {
            "courseId": courseId,
            "name": name
        })
        onOpenMyQueue: page.ApplicationWindow.window.openMyQueue()
    }

    Component {
        id: coursePage
        SingleCoursePage {}
    }
}
