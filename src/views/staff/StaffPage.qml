// A grader's page: the grading queue, oldest first, on the left (a tap opens
// the submission in SpeedGrader in the browser); on the right the items the
// grader claimed in the configuration handed over with the member.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora

Page {
    id: page
    objectName: "staffPage"

    property string courseId
    // A StaffMember from StaffListModel.memberAt().
    property var member

    StaffPageState {
        id: queue
        objectName: "staffPageState"
        courseId: page.courseId
        member: page.member
    }

    header: TitleBar {
        title: queue.title
        canGoBack: true
        onBackClicked: page.StackView.view.pop()
        actions: [
            Button {
                id: progressButton
                objectName: "graderProgressButton"
                anchors.verticalCenter: parent.verticalCenter
                text: "Progress"
                flat: true
                onClicked: graderProgress.open()
                FocusRing {
                    anchors.fill: progressButton.background
                    shown: progressButton.visualFocus
                }
            }
        ]
    }
    ProgressChartDialog {
        id: graderProgress
        objectName: "graderProgressDialog"
        courseId: page.courseId
        graderId: queue.graderId
    }
    background: Rectangle {
        color: Theme.surface
    }

    component Heading: Label {
        Layout.fillWidth: true
        font: Theme.headlineMedium
        lineHeight: Theme.headlineMediumLineHeight
        lineHeightMode: Text.FixedHeight
        color: Theme.contentOnSurface
        elide: Text.ElideRight
    }

    // One section of claimed items; shown only when it has entries. The
    // sections shown share the column's height equally.
    component ClaimSection: ColumnLayout {
        id: section
        property string title
        property var rows: []

        visible: rows.length > 0
        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.preferredHeight: 1
        Layout.minimumHeight: sectionHeading.implicitHeight
        spacing: 4

        Label {
            id: sectionHeading
            Layout.fillWidth: true
            text: section.title
            font: Theme.headlineSmall
            lineHeight: Theme.headlineSmallLineHeight
            lineHeightMode: Text.FixedHeight
            color: Theme.contentOnSurface
        }
        ListView {
            objectName: section.objectName + "List"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: section.rows
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}
            delegate: Label {
                required property string modelData
                width: ListView.view.width
                height: 32
                leftPadding: 16
                verticalAlignment: Text.AlignVCenter
                text: modelData
                font: Theme.bodyLarge
                color: Theme.contentOnSurface
                elide: Text.ElideRight
            }
        }
    }

    RowLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 16

        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredWidth: 1
            Layout.minimumWidth: 0
            spacing: 8

            RowLayout {
                Layout.fillWidth: true
                Heading {
                    objectName: "queueHeading"
                    Layout.fillWidth: false
                    text: "Grading Queue"
                }
                Label {
                    objectName: "queueTotal"
                    Layout.fillWidth: true
                    text: queue.totalText
                    font: Theme.bodyMedium
                    color: Theme.contentOnSurfaceVariant
                }
            }
            RowList {
                objectName: "queueList"
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                model: queue
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}

                delegate: ItemDelegate {
                    id: queueRow

                    required property int index
                    required property string title
                    required property string assignmentName
                    required property string submittedAt
                    required property string age
                    required property string gradeBy
                    required property bool overdue

                    objectName: "queueRow_" + index
                    width: ListView.view.width
                    leftPadding: 16
                    rightPadding: 16
                    topPadding: 8
                    bottomPadding: 8
                    hoverEnabled: true
                    // The list is the Tab stop; Space or Enter opens the current row.
                    focusPolicy: Qt.NoFocus
                    readonly property bool keyFocus: activeFocus && ListView.view !== null
                                                     && ListView.view.keyboardFocus === true
                    onClicked: queue.openInSpeedGrader(index)

                    FocusRing {
                        shown: queueRow.keyFocus
                        offset: -2
                    }

                    // The details line up with the name, by its direction.
                    contentItem: ColumnLayout {
                        spacing: 0
                        Label {
                            id: queueTitle
                            objectName: "queueRowTitle_" + queueRow.index
                            Layout.fillWidth: true
                            text: queueRow.title
                            font: Theme.bodyLarge
                            lineHeight: Theme.bodyLargeLineHeight
                            lineHeightMode: Text.FixedHeight
                            color: Theme.contentOnSurface
                            elide: Text.ElideRight
                        }
                        Label {
                            Layout.fillWidth: true
                            horizontalAlignment: queueTitle.effectiveHorizontalAlignment
                            text: queueRow.assignmentName
                            font: Theme.bodyMedium
                            lineHeight: Theme.bodyMediumLineHeight
                            lineHeightMode: Text.FixedHeight
                            color: Theme.contentOnSurfaceVariant
                            elide: Text.ElideRight
                        }
                        Label {
                            objectName: "queueRowTime_" + queueRow.index
                            Layout.fillWidth: true
                            horizontalAlignment: queueTitle.effectiveHorizontalAlignment
                            text: queueRow.submittedAt + "  ·  " + queueRow.age
                            font: Theme.bodyMedium
                            lineHeight: Theme.bodyMediumLineHeight
                            lineHeightMode: Text.FixedHeight
                            color: Theme.contentOnSurfaceVariant
                        }
                        Label {
                            objectName: "queueRowGradeBy_" + queueRow.index
                            visible: queueRow.gradeBy !== ""
                            Layout.fillWidth: true
                            horizontalAlignment: queueTitle.effectiveHorizontalAlignment
                            text: queueRow.gradeBy
                            font: Theme.bodyMedium
                            lineHeight: Theme.bodyMediumLineHeight
                            lineHeightMode: Text.FixedHeight
                            color: queueRow.overdue ? Theme.error : Theme.contentOnSurfaceVariant
                        }
                    }
                    background: Rectangle {
                        color: Theme.contentOnSurface
                        opacity: queueRow.pressed ? Theme.statePressedOpacity
                                 : queueRow.keyFocus ? Theme.stateFocusOpacity
                                 : queueRow.hovered ? Theme.stateHoverOpacity : 0
                    }
                }
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredWidth: 1
            Layout.minimumWidth: 0
            spacing: 8

            Heading {
                objectName: "claimedHeading"
                text: "Claimed Items"
            }
            ClaimSection {
                objectName: "claimedAssignments"
                title: "Assignments"
                rows: queue.claimedAssignments
            }
            ClaimSection {
                objectName: "claimedStudents"
                title: "Students"
                rows: queue.claimedStudents
            }
            ClaimSection {
                objectName: "claimedGroups"
                title: "Groups"
                rows: queue.claimedGroups
            }
            // Keeps the heading at the top when no section is shown.
            Item {
                visible: queue.claimedAssignments.length === 0
                         && queue.claimedStudents.length === 0
                         && queue.claimedGroups.length === 0
                Layout.fillHeight: true
            }
        }
    }
}
