// The user's own queue across the followed courses, oldest first: each row
// whose work it is, the course and assignment, and when it came in. Space,
// Enter or a tap opens the submission in SpeedGrader in the browser.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora

Page {
    id: page
    objectName: "myQueuePage"

    MyQueueModel {
        id: queue
        objectName: "myQueueModel"
    }

    // The list takes the keyboard when the page shows.
    StackView.onActivated: queueList.forceActiveFocus(Qt.TabFocusReason)

    header: TitleBar {
        title: "My Queue"
        canGoBack: true
        onBackClicked: page.StackView.view.pop()
    }
    background: Rectangle {
        color: Theme.surface
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 8

        Label {
            objectName: "myQueueTotal"
            Layout.fillWidth: true
            text: queue.totalText
            font: Theme.bodyMedium
            color: Theme.contentOnSurfaceVariant
        }
        RowList {
            id: queueList
            objectName: "myQueueList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            model: queue
            boundsBehavior: Flickable.StopAtBounds

            delegate: ItemDelegate {
                id: queueRow

                required property int index
                required property string title
                required property string courseName
                required property string assignmentName
                required property string submittedAt
                required property string age

                objectName: "myQueueRow_" + index
                width: ListView.view.width
                leftPadding: 16
                rightPadding: 16 + 16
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

                contentItem: ColumnLayout {
                    spacing: 0
                    Label {
                        id: rowTitle
                        objectName: "myQueueRowTitle_" + queueRow.index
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
                        horizontalAlignment: rowTitle.effectiveHorizontalAlignment
                        text: queueRow.courseName + "  ·  " + queueRow.assignmentName
                        font: Theme.bodyMedium
                        lineHeight: Theme.bodyMediumLineHeight
                        lineHeightMode: Text.FixedHeight
                        color: Theme.contentOnSurfaceVariant
                        elide: Text.ElideRight
                    }
                    Label {
                        Layout.fillWidth: true
                        horizontalAlignment: rowTitle.effectiveHorizontalAlignment
                        text: queueRow.submittedAt + "  ·  " + queueRow.age
                        font: Theme.bodyMedium
                        lineHeight: Theme.bodyMediumLineHeight
                        lineHeightMode: Text.FixedHeight
                        color: Theme.contentOnSurfaceVariant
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
}
