// The grading page of one assignment: the five grading options as radio rows,
// the single-grader option with the "Grader" drop-down (always enabled), the
// due date and the work waiting for a grade under the caption, and a
// note while the group mode is marked on an assignment without a group set;
// a mode only a newer version knows is named so beside the caption. Under
// the due date the "Grade by" date: typed, cleared, or set in one step to the
// due date plus the course's number of days.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora

Page {
    id: page
    objectName: "assignmentPage"

    property string courseId
    property string assignmentId
    property string assignmentName

    AssignmentPageState {
        id: grading
        objectName: "assignmentPageState"
        courseId: page.courseId
        assignmentId: page.assignmentId
    }

    header: TitleBar {
        title: page.assignmentName
        canGoBack: true
        onBackClicked: page.StackView.view.pop()
    }
    background: Rectangle {
        color: Theme.surface
    }

    readonly property var optionNames: ["undefined", "autograded", "single", "byStudent", "byGroup"]

    Label {
        id: caption
        objectName: "gradingCaption"
        x: 16
        y: 8
        text: "Assignment grading"
        font: Theme.titleMedium
        lineHeight: Theme.titleMediumLineHeight
        lineHeightMode: Text.FixedHeight
        color: Theme.contentOnSurface
    }

    // When the work is due, and how much of it waits for a grade.
    Row {
        id: details
        x: 16
        anchors.top: caption.bottom
        spacing: 16
        Label {
            objectName: "assignmentDue"
            text: grading.dueText
            font: Theme.bodyMedium
            color: Theme.contentOnSurfaceVariant
        }
        Label {
            objectName: "assignmentPageToGrade"
            text: grading.toGradeText
            font: Theme.bodyMedium
            color: Theme.contentOnSurfaceVariant
        }
    }

    // By when the work should be graded.
    RowLayout {
        id: gradeByRow
        x: 16
        anchors.top: details.bottom
        anchors.topMargin: 8
        spacing: 8
        Label {
            text: "Grade by"
            font: Theme.bodyMedium
            color: Theme.contentOnSurface
        }
        TextField {
            id: gradeByField
            objectName: "gradeByField"
            Layout.preferredWidth: 140
            text: grading.gradeByDate
            placeholderText: "YYYY-MM-DD"
            inputMethodHints: Qt.ImhDate
            selectByMouse: true
            Accessible.name: "Grade by date"
            property bool refused: false
            onEditingFinished: {
                if (text === grading.gradeByDate) {
                    refused = false
                    return
                }
                if (text.trim() === "") {
                    refused = false
                    grading.clearGradeBy()
                } else {
                    refused = !grading.setGradeBy(text)
                }
                if (!refused)
                    text = Qt.binding(() => grading.gradeByDate)
            }
        }
        PillButton {
            objectName: "clearGradeBy"
            text: "Clear"
            enabled: grading.gradeByDate !== ""
            onClicked: {
                gradeByField.refused = false
                grading.clearGradeBy()
                gradeByField.text = Qt.binding(() => grading.gradeByDate)
            }
        }
        PillButton {
            objectName: "defaultGradeBy"
            text: "Due date + " + grading.gradeByDays + (grading.gradeByDays === 1 ? " day" : " days")
            enabled: grading.hasDueDate
            onClicked: {
                gradeByField.refused = false
                grading.useDefaultGradeBy()
                gradeByField.text = Qt.binding(() => grading.gradeByDate)
            }
        }
        SpinBox {
            objectName: "gradeByDays"
            from: 0
            to: 365
            value: grading.gradeByDays
            editable: true
            Accessible.name: "Days after the due date, for this course"
            onValueModified: grading.gradeByDays = value
        }
        Label {
            objectName: "gradeByStanding"
            text: gradeByField.refused ? "Not a date: type it as 2027-01-12" : grading.gradeByText
            font: Theme.bodyMedium
            color: gradeByField.refused || grading.overdue ? Theme.error
                                                           : Theme.contentOnSurfaceVariant
        }
    }

    // Why the group mode cannot work for this assignment, while it is marked.
    Rectangle {
        id: groupSetNote
        objectName: "groupSetNote"
        visible: grading.groupSetNote !== ""
        anchors.top: gradeByRow.bottom
        anchors.topMargin: visible ? 8 : 0
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        height: visible ? noteText.implicitHeight + 16 : 0
        radius: 8
        color: Theme.errorContainer

        Label {
            id: noteText
            objectName: "groupSetNoteText"
            anchors.verticalCenter: parent.verticalCenter
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.leftMargin: 12
            anchors.rightMargin: 12
            wrapMode: Text.Wrap
            text: grading.groupSetNote
            color: Theme.contentOnErrorContainer
            font: Theme.bodyMedium
        }
    }

    // A mode only a newer version knows: no option is marked.
    Label {
        id: newerMode
        objectName: "newerModeLabel"
        anchors.left: caption.right
        anchors.leftMargin: visible ? 12 : 0
        anchors.baseline: caption.baseline
        visible: text.length > 0
        width: visible ? implicitWidth : 0
        text: grading.newerModeText
        font: Theme.labelLarge
        color: Theme.contentOnSurfaceVariant
    }

    // Canvas's moderated grading: marked beside the caption.
    Label {
        objectName: "moderationLabel"
        anchors.left: newerMode.right
        anchors.leftMargin: 12
        anchors.baseline: caption.baseline
        visible: text.length > 0
        text: grading.moderationText
        font: Theme.labelLarge
        color: Theme.contentOnSurfaceVariant
    }

    ListView {
        id: options
        objectName: "gradingOptions"
        anchors.top: groupSetNote.bottom
        anchors.topMargin: 8
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        clip: true
        model: grading.optionLabels

        delegate: Item {
            id: option

            required property int index
            required property string modelData

            width: ListView.view.width
            height: 64

            FocusRing {
                shown: radio.visualFocus
                offset: -2
            }

            RadioButton {
                id: radio
                objectName: "gradingOption_" + page.optionNames[option.index]
                x: 8
                anchors.verticalCenter: parent.verticalCenter
                autoExclusive: false
                checked: grading.grading === option.index
                Accessible.name: option.modelData
                onClicked: {
                    grading.chooseGrading(option.index)
                    checked = Qt.binding(() => grading.grading === option.index)
                }
            }
            Label {
                objectName: "gradingLabel_" + page.optionNames[option.index]
                anchors.left: radio.right
                anchors.leftMargin: 8
                anchors.right: graderColumn.visible ? graderColumn.left : parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: option.modelData
                font: Theme.bodyLarge
                color: Theme.contentOnSurface
                elide: Text.ElideRight
                // The label is part of the option: a tap on it picks it, as
                // the radio button (which screen readers announce) does.
                property Item sameAs: radio
                Accessible.ignored: true
                TapHandler {
                    onTapped: {
                        grading.chooseGrading(option.index)
                        radio.checked = Qt.binding(() => grading.grading === option.index)
                    }
                }
            }
            Column {
                id: graderColumn
                visible: option.index === 2
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                width: 280
                Label {
                    text: "Grader"
                    font: Theme.bodySmall
                    color: Theme.contentOnSurfaceVariant
                }
                ComboBox {
                    id: graderBox
                    objectName: option.index === 2 ? "graderBox" : ""
                    width: parent.width
                    model: grading.graderLabels
                    displayText: grading.graderText
                    currentIndex: grading.graderIndex
                    onActivated: index => {
                        grading.pickGrader(index)
                        currentIndex = Qt.binding(() => grading.graderIndex)
                    }
                    delegate: ItemDelegate {
                        required property int index
                        required property string modelData
                        objectName: "graderEntry_" + index
                        width: graderBox.width
                        text: modelData
                        highlighted: graderBox.highlightedIndex === index
                    }
                }
            }
        }
    }
}
