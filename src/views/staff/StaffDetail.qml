// One staff member's row of the staff panel: name, "login (sis)", the sections
// the member is in (where the course has several), the claim counts present,
// the ungraded count coloured by the age of the oldest submission over the
// queue as a bar by age (on the panel's shared scale, so rows compare at a
// glance), the work past its grade-by date in the error colour, and a star
// on the current user's own row. A member who holds
// students, groups or assignments has "Move work…", which asks to move them.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora

ItemDelegate {
    id: row

    required property int index
    required property string userId
    required property string name
    required property string identity
    required property string sectionsLine
    required property string assignmentsLine
    required property string studentsLine
    required property string groupsLine
    required property string ungradedLine
    required property string overdueLine
    required property int ageLevel
    required property bool currentUser
    required property var loadSegments
    required property real loadShare
    required property string loadText

    signal moveWork

    readonly property color ageColor: ageLevel === AgeLevel.Red ? Theme.ageRed
                                      : ageLevel === AgeLevel.Amber ? Theme.ageAmber
                                      : Theme.ageGreen

    objectName: "staffRow_" + userId
    // The list (a RowList) is the Tab stop; the current row holds its focus:
    // Space or Enter opens the queue, the Menu key or Shift+F10 "Move work…".
    focusPolicy: Qt.NoFocus
    readonly property bool keyFocus: activeFocus && ListView.view !== null
                                     && ListView.view.keyboardFocus === true
    Keys.onPressed: event => {
        if ((event.key === Qt.Key_Menu || (event.key === Qt.Key_F10
                                           && event.modifiers === Qt.ShiftModifier))
                && moveButton.visible) {
            event.accepted = true
            row.moveWork()
        }
    }

    FocusRing {
        shown: row.keyFocus
        offset: -2
    }
    leftPadding: 16
    // The list's scroll bar runs down the right edge: nothing of the row lies under it.
    rightPadding: 16 + 16
    topPadding: 8
    bottomPadding: 8
    hoverEnabled: true

    component Line: Label {
        Layout.fillWidth: true
        visible: text !== ""
        font: Theme.bodyMedium
        lineHeight: Theme.bodyMediumLineHeight
        lineHeightMode: Text.FixedHeight
        color: Theme.contentOnSurfaceVariant
        elide: Text.ElideRight
    }

    // The lines under the name line up with it, by the name's direction. The
    // bar spans the whole row, the same width in every row, so that the
    // rows' bars share one scale.
    contentItem: ColumnLayout {
        objectName: "rowContent"
        spacing: 0
        RowLayout {
            Layout.fillWidth: true
            spacing: 16
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 0
                Label {
                    id: nameLabel
                    objectName: "staffName_" + row.userId
                    Layout.fillWidth: true
                    text: row.name
                    font: Theme.bodyLarge
                    lineHeight: Theme.bodyLargeLineHeight
                    lineHeightMode: Text.FixedHeight
                    color: Theme.contentOnSurface
                    elide: Text.ElideRight
                }
                Line {
                    objectName: "staffIdentity_" + row.userId
                    horizontalAlignment: nameLabel.effectiveHorizontalAlignment
                    text: row.identity
                }
                Line {
                    objectName: "staffSections_" + row.userId
                    horizontalAlignment: nameLabel.effectiveHorizontalAlignment
                    text: row.sectionsLine
                }
                Line {
                    objectName: "staffAssignments_" + row.userId
                    horizontalAlignment: nameLabel.effectiveHorizontalAlignment
                    text: row.assignmentsLine
                }
                Line {
                    objectName: "staffStudents_" + row.userId
                    horizontalAlignment: nameLabel.effectiveHorizontalAlignment
                    text: row.studentsLine
                }
                Line {
                    objectName: "staffGroups_" + row.userId
                    horizontalAlignment: nameLabel.effectiveHorizontalAlignment
                    text: row.groupsLine
                }
                Line {
                    objectName: "staffUngraded_" + row.userId
                    horizontalAlignment: nameLabel.effectiveHorizontalAlignment
                    text: row.ungradedLine
                    color: row.ageColor
                }
                Line {
                    objectName: "staffOverdue_" + row.userId
                    horizontalAlignment: nameLabel.effectiveHorizontalAlignment
                    text: row.overdueLine
                    color: Theme.error
                }
            }
            Label {
                objectName: "staffStar_" + row.userId
                visible: row.currentUser
                text: Theme.iconStar
                font: Theme.icon
                color: Theme.primary
                Accessible.name: "You"
            }
            Button {
                id: moveButton
                objectName: "moveWork_" + row.userId
                focusPolicy: Qt.NoFocus
                visible: row.studentsLine !== "" || row.groupsLine !== "" || row.assignmentsLine !== ""
                text: "Move work…"
                flat: true
                onClicked: row.moveWork()
            }
        }
        QueueBar {
            objectName: "staffLoad_" + row.userId
            Layout.fillWidth: true
            Layout.topMargin: 4
            Layout.bottomMargin: 2
            LayoutMirroring.enabled: nameLabel.effectiveHorizontalAlignment === Text.AlignRight
            segments: row.loadSegments
            share: row.loadShare
            spoken: row.loadText
        }
    }
    background: Rectangle {
        color: Theme.contentOnSurface
        opacity: row.pressed ? Theme.statePressedOpacity
                 : row.keyFocus ? Theme.stateFocusOpacity
                 : row.hovered ? Theme.stateHoverOpacity : 0
    }
}
