// The page of one course: "name (id)" in the title bar and the four panels in
// a 2-column grid whose cells have 1.1 times the window's width-to-height
// ratio, or one at a time under tabs where the grid does not fit. While the
// page is open the course's grading configuration and ungraded work are
// reloaded periodically. The title bar's menu exchanges the
// students' and groups' claims with spreadsheet programs as CSV files.
import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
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

    CsvExchangeState {
        id: csv
        objectName: "csvExchangeState"
        courseId: page.courseId
    }

    // Ctrl+R and F5: the configuration and the ungraded work again.
    function reload() {
        course.reloadNow()
    }

    header: TitleBar {
        title: course.title
        canGoBack: true
        onBackClicked: page.StackView.view.pop()
        actions: [
            // The data's age and the upload's state, apart.
            Label {
                objectName: "cachedText"
                visible: text !== ""
                anchors.verticalCenter: parent.verticalCenter
                text: course.cachedText
                font: Theme.bodyMedium
                color: Theme.contentOnSurfaceVariant
            },
            Label {
                visible: course.cachedText !== "" && course.syncText !== ""
                anchors.verticalCenter: parent.verticalCenter
                leftPadding: 4
                rightPadding: 4
                text: "·"
                font: Theme.bodyMedium
                color: Theme.contentOnSurfaceVariant
                Accessible.ignored: true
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
                id: retryButton
                objectName: "retrySyncButton"
                visible: course.syncFailed
                anchors.verticalCenter: parent.verticalCenter
                text: "Retry"
                flat: true
                FocusRing {
                    anchors.fill: retryButton.background
                    shown: retryButton.visualFocus
                }
                onClicked: course.retrySync()
            },
            IconButton {
                id: menuButton
                objectName: "courseMenuButton"
                anchors.verticalCenter: parent.verticalCenter
                glyph: Theme.iconMoreVert
                Accessible.name: "More options"
                onClicked: courseMenu.open()

                Menu {
                    id: courseMenu
                    objectName: "courseMenu"
                    // Material's widest menu: the items' texts fit whole.
                    width: 280
                    x: menuButton.width - width
                    y: menuButton.height
                    MenuItem {
                        objectName: "exportStudentsItem"
                        text: "Export students as CSV…"
                        onTriggered: page.chooseExport(false)
                    }
                    MenuItem {
                        objectName: "exportGroupsItem"
                        text: "Export groups as CSV…"
                        onTriggered: page.chooseExport(true)
                    }
                    MenuSeparator {}
                    MenuItem {
                        objectName: "importStudentsItem"
                        text: "Import students from CSV…"
                        onTriggered: page.chooseImport(false)
                    }
                    MenuItem {
                        objectName: "importGroupsItem"
                        text: "Import groups from CSV…"
                        onTriggered: page.chooseImport(true)
                    }
                    MenuSeparator {}
                    MenuItem {
                        objectName: "recentChangesItem"
                        text: "Recent changes"
                        onTriggered: recentChanges.open()
                    }
                    MenuItem {
                        objectName: "progressItem"
                        text: "Progress"
                        onTriggered: progressChart.open()
                    }
                }
            }
        ]
    }

    // Export: the documents folder with "COURSE NAME students.csv" proposed.
    function chooseExport(groups: bool) {
        exportDialog.groups = groups
        exportDialog.currentFolder = csv.documentsFolder()
        exportDialog.selectedFile = csv.defaultExportFile(groups)
        exportDialog.open()
    }
    function chooseImport(groups: bool) {
        openDialog.groups = groups
        openDialog.currentFolder = csv.documentsFolder()
        openDialog.open()
    }

    SaveFileDialog {
        id: exportDialog
        objectName: "csvExportDialog"
        anchorItem: page
        property bool groups: false
        title: groups ? "Export groups as CSV" : "Export students as CSV"
        nameFilters: ["CSV files (*.csv)", "All files (*)"]
        defaultSuffix: "csv"
        onAccepted: page.ApplicationWindow.window.showSnackBar(csv.exportTo(groups, selectedFile))
    }
    FileDialog {
        id: openDialog
        objectName: "csvOpenDialog"
        property bool groups: false
        title: groups ? "Import groups from CSV" : "Import students from CSV"
        fileMode: FileDialog.OpenFile
        nameFilters: ["CSV files (*.csv)", "All files (*)"]
        // The confirmation opens once the file is read.
        onAccepted: csv.readImport(groups, selectedFile)
    }
    CsvImportDialog {
        exchange: csv
    }
    ProgressChartDialog {
        id: progressChart
        courseId: page.courseId
    }
    RecentChangesDialog {
        id: recentChanges
        courseId: page.courseId
    }

    background: Rectangle {
        color: Theme.surface
    }

    // Held or kept data shows while the course is read anew.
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

    CourseNotices {
        id: notices
        pageState: course
        anchors.top: reloadProblem.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        height: implicitHeight
    }

    // Each panel needs about 420 px across (its heading beside its buttons,
    // the three filter segments, a name beside its claim label) and about
    // 220 px down to show some rows under its heading and filter; its card
    // adds 8 px all round. Where two columns or two rows of them no longer
    // fit, the panels show one at a time under tabs.
    // Ctrl+F searches the students or the groups panel: the one shown under
    // the tabs, else the one holding the keyboard's focus, else the students.
    Shortcut {
        sequences: [StandardKey.Find]
        onActivated: {
            if (panelArea.single) {
                if (panelTabs.currentIndex === 1)
                    studentsView.focusSearch()
                else if (panelTabs.currentIndex === 2)
                    groupsView.focusSearch()
            } else if (groupsView.holdsFocus()) {
                groupsView.focusSearch()
            } else {
                studentsView.focusSearch()
            }
        }
    }

    Item {
        id: panelArea
        objectName: "panelArea"
        anchors.top: notices.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom

        readonly property bool single: width < 900 || height < 2 * 236

        TabBar {
            id: panelTabs
            objectName: "panelTabs"
            visible: panelArea.single
            width: parent.width
            Accessible.name: "Course panels"

            // Left and Right (Home and End) move to the neighbouring tab and
            // show its panel; only the current tab is in the Tab chain.
            function go(index: int) {
                if (index < 0 || index >= count)
                    return
                currentIndex = index
                itemAt(index).forceActiveFocus(Qt.TabFocusReason)
            }

            Repeater {
                model: ["Assignments", "Students", "Groups", "Staff"]
                TabButton {
                    required property string modelData
                    required property int index

                    objectName: "panelTab_" + modelData.toLowerCase()
                    text: modelData
                    Accessible.name: modelData
                    focusPolicy: panelTabs.currentIndex === index ? Qt.StrongFocus : Qt.ClickFocus
                    Keys.onLeftPressed: panelTabs.go(index - 1)
                    Keys.onRightPressed: panelTabs.go(index + 1)
                    Keys.onPressed: event => {
                        if (event.key === Qt.Key_Home || event.key === Qt.Key_End) {
                            panelTabs.go(event.key === Qt.Key_Home ? 0 : panelTabs.count - 1)
                            event.accepted = true
                        } else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                            panelTabs.go(index)
                            event.accepted = true
                        }
                    }
                }
            }
        }

        Flickable {
            id: flick
            objectName: "panelGrid"
            anchors.top: panelArea.single ? panelTabs.bottom : parent.top
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            clip: true
            contentWidth: width
            contentHeight: panelArea.single ? height : 2 * cell.height
            interactive: !panelArea.single
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}

            // The grid's cells keep 1.1 times the window's width-to-height
            // ratio, short enough for both rows to show whole.
            readonly property size ratioCell: course.cellSize(page.Window.width, page.Window.height)
            readonly property size cell: panelArea.single
                                         ? Qt.size(width, height)
                                         : Qt.size(ratioCell.width,
                                                   Math.min(ratioCell.height, Math.floor(height / 2)))

            PanelCell {
                objectName: "assignmentsCell"
                place: 0
                cellSize: flick.cell
                single: panelArea.single
                current: panelTabs.currentIndex === 0
                AssignmentsView {
                    objectName: "assignmentsView"
                    anchors.fill: parent
                    courseId: page.courseId
                    stackView: page.StackView.view
                }
            }
            PanelCell {
                objectName: "studentsCell"
                place: 1
                cellSize: flick.cell
                single: panelArea.single
                current: panelTabs.currentIndex === 1
                StudentsView {
                    id: studentsView
                    objectName: "studentsView"
                    anchors.fill: parent
                    courseId: page.courseId
                }
            }
            PanelCell {
                objectName: "staffCell"
                place: 2
                cellSize: flick.cell
                single: panelArea.single
                current: panelTabs.currentIndex === 3
                StaffView {
                    anchors.fill: parent
                    courseId: page.courseId
                    stackView: page.StackView.view
                }
            }
            PanelCell {
                objectName: "groupsCell"
                place: 3
                cellSize: flick.cell
                single: panelArea.single
                current: panelTabs.currentIndex === 2
                GroupsView {
                    id: groupsView
                    objectName: "groupsView"
                    anchors.fill: parent
                    courseId: page.courseId
                }
            }
        }
    }
}
