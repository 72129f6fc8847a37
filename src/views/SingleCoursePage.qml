// The page of one course: "name (id)" in the title bar and the four panels in
// a 2-column grid whose cells have 1.1 times the window's width-to-height
// ratio. While the page is open the course's grading configuration and
// ungraded work are reloaded periodically.
import QtQuick
import QtQuick.Controls
import Velmora

Page {
    id: page
    objectName: "singleCoursePage"

    property string courseId
    property string name

    SingleCoursePageState {
        id: course
        objectName: "singleCoursePageState"
        courseId: page.courseId
        name: page.name
    }
    StackView.onRemoved: course.dispose()

    // Ctrl+R and F5: the configuration and the ungraded work again.
    function reload() {
        course.reloadNow()
    }

    header: TitleBar {
        title: course.title
        canGoBack: true
        onBackClicked: page.StackView.view.pop()
        actions: [
            Label {
                objectName: "cachedText"
                visible: text !== ""
                anchors.verticalCenter: parent.verticalCenter
                text: course.cachedText
                font: Theme.bodyMedium
                color: Theme.contentOnSurfaceVariant
            },
            Label {
                objectName: "syncText"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, page.width / 3)
                elide: Text.ElideRight
                text: course.syncText
                font: Theme.bodyMedium
                color: course.syncFailed ? Theme.error : Theme.contentOnSurfaceVariant
                ToolTip.visible: syncHover.hovered && truncated
                ToolTip.text: course.syncText
                HoverHandler {
                    id: syncHover
                }
            },
            Button {
                objectName: "retrySyncButton"
                visible: course.syncFailed
                anchors.verticalCenter: parent.verticalCenter
                text: "Retry"
                flat: true
                onClicked: course.retrySync()
            }
        ]
    }
    background: Rectangle {
        color: Theme.surface
    }

    // Kept data shows while the course is read anew.
    ProgressBar {
        objectName: "refreshProgress"
        visible: course.refreshing
        indeterminate: true
        z: 1
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
    }

    Label {
        id: reloadProblem
        objectName: "reloadProblem"
        visible: course.reloadProblem !== ""
        height: visible ? implicitHeight : 0
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        padding: 8
        leftPadding: 16
        wrapMode: Text.Wrap
        text: course.reloadProblem
        color: Theme.contentOnErrorContainer
        font: Theme.bodyMedium
        background: Rectangle {
            color: Theme.errorContainer
        }
    }

    Rectangle {
        id: configProblem
        objectName: "configProblem"
        visible: course.configProblem !== ""
        anchors.top: reloadProblem.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        height: visible ? problemRow.implicitHeight + 16 : 0
        color: Theme.errorContainer

        Row {
            id: problemRow
            anchors.verticalCenter: parent.verticalCenter
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.leftMargin: 16
            anchors.rightMargin: 8
            spacing: 8
            Label {
                objectName: "configProblemText"
                width: parent.width - replaceButton.width - parent.spacing
                anchors.verticalCenter: parent.verticalCenter
                wrapMode: Text.Wrap
                text: "The shared grading configuration on Canvas cannot be read ("
                      + course.configProblem + "). Grading changes are disabled for this course."
                color: Theme.contentOnErrorContainer
                font: Theme.bodyMedium
            }
            Button {
                id: replaceButton
                objectName: "replaceConfigButton"
                anchors.verticalCenter: parent.verticalCenter
                text: "Replace it…"
                flat: true
                onClicked: {
                    replaceDialog.text = course.replaceWarning()
                    replaceDialog.open()
                }
            }
        }
    }

    // Ungraded work in nobody's queue, and a way to see which.
    Rectangle {
        id: nobodysWork
        objectName: "nobodysWork"
        visible: course.nobodysWorkText !== ""
        anchors.top: configProblem.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        height: visible ? nobodysRow.implicitHeight + 8 : 0
        color: Theme.secondaryContainer

        Row {
            id: nobodysRow
            anchors.verticalCenter: parent.verticalCenter
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.leftMargin: 16
            anchors.rightMargin: 8
            spacing: 8
            Label {
                objectName: "nobodysWorkText"
                width: parent.width - showNobodysWork.width - parent.spacing
                anchors.verticalCenter: parent.verticalCenter
                wrapMode: Text.Wrap
                text: course.nobodysWorkText
                color: Theme.contentOnSecondaryContainer
                font: Theme.bodyMedium
            }
            Button {
                id: showNobodysWork
                objectName: "showNobodysWorkButton"
                anchors.verticalCenter: parent.verticalCenter
                text: "Show"
                flat: true
                onClicked: {
                    nobodysDialog.lines = course.nobodysWork()
                    nobodysDialog.open()
                }
            }
        }
    }

    Dialog {
        id: nobodysDialog
        objectName: "nobodysWorkDialog"

        property var lines: []

        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 640)
        height: Math.min(parent.height - 48, 560)
        modal: true
        title: course.nobodysWorkText
        standardButtons: Dialog.Close
        ListView {
            objectName: "nobodysWorkList"
            anchors.fill: parent
            clip: true
            model: nobodysDialog.lines
            ScrollBar.vertical: ScrollBar {}
            delegate: Label {
                required property string modelData
                width: ListView.view.width
                padding: 4
                wrapMode: Text.Wrap
                text: modelData
                font: Theme.bodyMedium
            }
        }
    }

    Dialog {
        id: replaceDialog
        objectName: "replaceConfigDialog"

        property string text

        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 560)
        modal: true
        title: "Replace the shared configuration?"
        Label {
            width: parent.width
            text: replaceDialog.text
            wrapMode: Text.Wrap
        }
        footer: DialogButtonBox {
            Button {
                objectName: "keepConfigButton"
                text: "Cancel"
                flat: true
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
            Button {
                objectName: "confirmReplaceButton"
                text: "Replace"
                flat: true
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
        }
        onAccepted: course.replaceConfig()
    }

    Flickable {
        id: flick
        objectName: "panelGrid"
        anchors.top: nobodysWork.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        clip: true
        contentWidth: width
        contentHeight: grid.height
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        readonly property size cell: course.cellSize(page.Window.width, page.Window.height)

        Grid {
            id: grid
            columns: 2
            spacing: 0

            PanelCell {
                objectName: "assignmentsCell"
                width: flick.cell.width
                height: flick.cell.height
                AssignmentsView {
                    objectName: "assignmentsView"
                    anchors.fill: parent
                    courseId: page.courseId
                    stackView: page.StackView.view
                }
            }
            PanelCell {
                objectName: "studentsCell"
                width: flick.cell.width
                height: flick.cell.height
                StudentsView {
                    objectName: "studentsView"
                    anchors.fill: parent
                    courseId: page.courseId
                }
            }
            PanelCell {
                objectName: "staffCell"
                width: flick.cell.width
                height: flick.cell.height
                StaffView {
                    anchors.fill: parent
                    courseId: page.courseId
                    stackView: page.StackView.view
                }
            }
            PanelCell {
                objectName: "groupsCell"
                width: flick.cell.width
                height: flick.cell.height
                GroupsView {
                    objectName: "groupsView"
                    anchors.fill: parent
                    courseId: page.courseId
                }
            }
        }
    }
}
