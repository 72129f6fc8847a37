// The course list of the home page: heading, the lazily built rows with their
// stars and what waits in the user's queue, "My Queue", "Reload Courses" and
// the favourites filter. Tapping a row asks for
// the course's page: at once when its data is held or kept, else once it is
// loaded behind a progress dialog.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora

Item {
    id: view
    objectName: "coursesView"

    // The course has data to show (held, kept or just loaded): its page is to be shown.
    signal openCourse(string courseId, string name)
    // The user's queue across the courses is to be shown.
    signal openMyQueue()

    function reload() {
        courses.reloadCourses()
    }

    function _loadCourse(row: int) {
        if (!courses.loading)
            courses.loadCourse(row)
    }

    CourseListModel {
        id: courses
        objectName: "courseListModel"
        onReloadFailed: message => view.ApplicationWindow.window.showSnackBar(message)
        onCourseLoadStarted: progress.open()
        onCourseLoaded: (courseId, name) => {
            progress.close()
            view.openCourse(courseId, name)
        }
        onCourseLoadFailed: message => {
            progress.close()
            view.ApplicationWindow.window.showSnackBar(message)
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.topMargin: 8
        anchors.bottomMargin: 16
        spacing: 8

        Label {
            objectName: "coursesHeading"
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            text: "All Courses"
            font: Qt.font({
                family: Theme.headlineMedium.family,
                pixelSize: Theme.headlineMedium.pixelSize,
                weight: 700
            })
            lineHeight: Theme.headlineMediumLineHeight
            lineHeightMode: Text.FixedHeight
            color: Theme.contentOnSurface
        }

        Label {
            objectName: "signedInText"
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            visible: text !== ""
            text: courses.signedInText
            elide: Text.ElideRight
            font: Theme.bodyMedium
            color: Theme.contentOnSurfaceVariant
        }

        ListView {
            id: list
            objectName: "courseList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: courses
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}

            // What to do when there is nothing to show.
            Label {
                objectName: "emptyCourses"
                visible: list.count === 0
                anchors.centerIn: parent
                width: parent.width - 48
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: courses.favoritesOnly ? "No favourites: star a course"
                                            : "No courses yet: press Reload Courses"
                font: Theme.bodyLarge
                color: Theme.contentOnSurfaceVariant
            }

            delegate: ItemDelegate {
                id: row

                required property int index
                required property string courseId
                required property string name
                required property bool favorite
                required property string waitingText
                required property int waiting
                required property int ageLevel

                objectName: "courseRow_" + courseId
                width: ListView.view.width
                height: 56
                leftPadding: 8
                rightPadding: 24
                hoverEnabled: true
                // Delegates take no focus by default: rows are reached by Tab.
                focusPolicy: Qt.TabFocus
                onClicked: view._loadCourse(index)
                // The keyboard's focus stays in sight.
                onActiveFocusChanged: if (activeFocus) ListView.view.positionViewAtIndex(index, ListView.Contain)

                FocusRing {
                    shown: row.visualFocus
                    offset: -2
                }

                contentItem: RowLayout {
                    spacing: 8
                    IconButton {
                        objectName: "star_" + row.courseId
                        glyph: row.favorite ? Theme.iconStar : Theme.iconStarBorder
                        iconColor: row.favorite ? Theme.primary : Theme.contentOnSurfaceVariant
                        Accessible.name: row.favorite ? "Remove from favourites" : "Add to favourites"
                        onClicked: courses.toggleFavorite(row.index)
                    }
                    Label {
                        Layout.fillWidth: true
                        text: row.name
                        font: Theme.bodyLarge
                        color: Theme.contentOnSurface
                        elide: Text.ElideRight
                    }
                    // Quiet when nothing waits; coloured by the oldest's age otherwise.
                    Label {
                        objectName: "courseWaiting_" + row.courseId
                        visible: text !== ""
                        text: row.waitingText
                        font: Theme.bodyMedium
                        color: row.waiting <= 0 ? Theme.contentOnSurfaceVariant
                               : row.ageLevel === AgeLevel.Red ? Theme.ageRed
                               : row.ageLevel === AgeLevel.Amber ? Theme.ageAmber
                               : Theme.ageGreen
                    }
                }
                background: Rectangle {
                    color: Theme.contentOnSurface
                    opacity: row.pressed ? Theme.statePressedOpacity
                             : row.visualFocus ? Theme.stateFocusOpacity
                             : row.hovered ? Theme.stateHoverOpacity : 0
                }
            }
        }

        // Equal free space before, between and after the two buttons.
        RowLayout {
            Layout.fillWidth: true
            spacing: 0
            Item {
                Layout.fillWidth: true
            }
            PillButton {
                objectName: "myQueueButton"
                text: "My Queue"
                glyph: Theme.iconAssignment
                onClicked: view.openMyQueue()
            }
            Item {
                Layout.fillWidth: true
            }
            PillButton {
                objectName: "reloadButton"
                text: "Reload Courses"
                glyph: Theme.iconRefresh
                // One reload at a time: the list is being read.
                enabled: !courses.reloading
                busy: courses.reloading
                onClicked: courses.reloadCourses()
            }
            Item {
                Layout.fillWidth: true
            }
            PillButton {
                objectName: "filterButton"
                text: courses.filterLabel
                glyph: courses.favoritesOnly ? Theme.iconToggleOn : Theme.iconToggleOff
                onClicked: courses.toggleFilter()
            }
            Item {
                Layout.fillWidth: true
            }
        }
    }

    ProgressDialog {
        id: progress
        objectName: "progressDialog"
        detail: courses.loadingText
        onCancelled: courses.cancelLoad()
    }
}
