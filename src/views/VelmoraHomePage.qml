// The first page: the course list, and once, 700 ms after it appears, the
// server settings page when the host name or the token is unknown.
import QtQuick
import QtQuick.Controls
import Velmora

Page {
    id: page
    objectName: "homePage"

    header: TitleBar {
        title: "Velmora"
    }
    background: Rectangle {
        color: Theme.surface
    }

    CoursesView {
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width, 840)
        onOpenCourse: (courseId, name) => page.StackView.view.push(coursePage, {
            "courseId": courseId,
            "name": name
        })
    }

    // Started with the page and never again: the check is made once per run.
    Timer {
        objectName: "credentialCheck"
        interval: 700
        running: true
        onTriggered: {
            if (AppState.credentialsMissing())
                page.StackView.view.push(serverPrefs)
        }
    }

    Component {
        id: serverPrefs
        ServerPrefsView {}
    }
    Component {
        id: coursePage
        SingleCoursePage {}
    }
}
