// The course page's notices under its title: the configuration on Canvas that
// cannot be read (with a way to replace it), students' access to it, and the
// ungraded work in nobody's queue (with a way to see which, and the sections
// whose unclaimed students it comes from, each with a way to give them to
// the section's grader). Each takes no room while it has nothing to say.
import QtQuick
import QtQuick.Controls
import Velmora

Item {
    id: notices

    required property SingleCoursePageState pageState

    implicitHeight: configProblem.height + exposure.height + nobodysWork.height

    Rectangle {
        id: configProblem
        objectName: "configProblem"
        visible: notices.pageState.configProblem !== ""
        anchors.top: parent.top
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
                      + notices.pageState.configProblem + "). Grading changes are disabled for this course."
                color: Theme.contentOnErrorContainer
                font: Theme.bodyMedium
            }
            Button {
                id: replaceButton
                objectName: "replaceConfigButton"
                anchors.verticalCenter: parent.verticalCenter
                text: "Replace it…"
                flat: true
                FocusRing {
                    anchors.fill: replaceButton.background
                    shown: replaceButton.visualFocus
                }
                onClicked: {
                    replaceDialog.text = notices.pageState.replaceWarning()
                    replaceDialog.open()
                }
            }
        }
    }

    // Ungraded work in nobody's queue, and a way to see which.
    Rectangle {
        id: exposure
        objectName: "exposure"
        visible: notices.pageState.exposureText !== ""
        anchors.top: configProblem.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        height: visible ? exposureText.implicitHeight + 16 : 0
        color: Theme.errorContainer

        Label {
            id: exposureText
            objectName: "exposureText"
            anchors.verticalCenter: parent.verticalCenter
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            wrapMode: Text.Wrap
            text: notices.pageState.exposureText
            color: Theme.contentOnErrorContainer
            font: Theme.bodyMedium
        }
    }

    Rectangle {
        id: nobodysWork
        objectName: "nobodysWork"
        visible: notices.pageState.nobodysWorkText !== ""
        anchors.top: exposure.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        height: visible ? nobodysRow.implicitHeight + 8 : 0
        color: Theme.secondaryContainer

        NewcomersState {
            id: newcomersState
            courseId: notices.pageState.courseId
        }

        Row {
            id: nobodysRow
            anchors.verticalCenter: parent.verticalCenter
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.leftMargin: 16
            anchors.rightMargin: 8
            spacing: 8
            Label {
                id: nobodysText
                objectName: "nobodysWorkText"
                // Beside the sections' lines it takes what it needs, up to half.
                width: newcomers.visible
                       ? Math.min(Math.ceil(nobodysMetrics.advanceWidth) + leftPadding + rightPadding,
                                  (parent.width - showNobodysWork.width) / 2)
                       : parent.width - showNobodysWork.width - parent.spacing
                anchors.verticalCenter: parent.verticalCenter
                wrapMode: newcomers.visible ? Text.NoWrap : Text.Wrap
                elide: newcomers.visible ? Text.ElideRight : Text.ElideNone
                text: notices.pageState.nobodysWorkText
                color: Theme.contentOnSecondaryContainer
                font: Theme.bodyMedium
                TextMetrics {
                    id: nobodysMetrics
                    font: Theme.bodyMedium
                    text: notices.pageState.nobodysWorkText
                }
            }
            Button {
                id: showNobodysWork
                objectName: "showNobodysWorkButton"
                anchors.verticalCenter: parent.verticalCenter
                text: "Show"
                flat: true
                FocusRing {
                    anchors.fill: showNobodysWork.background
                    shown: showNobodysWork.visualFocus
                }
                onClicked: {
                    nobodysDialog.lines = notices.pageState.nobodysWork()
                    nobodysDialog.open()
                }
            }
            // The sections whose unclaimed students have work here, each
            // with a way to give them to the section's grader: one row
            // beside the notice, scrolled sideways when they do not fit.
            Flickable {
                id: newcomers
                objectName: "newcomers"
                visible: newcomersState.lines.length > 0
                width: parent.width - nobodysText.width - showNobodysWork.width - 2 * parent.spacing
                height: showNobodysWork.implicitHeight
                anchors.verticalCenter: parent.verticalCenter
                contentWidth: newcomerLines.width
                contentHeight: height
                flickableDirection: Flickable.HorizontalFlick
                boundsBehavior: Flickable.StopAtBounds
                clip: true

                Row {
                    id: newcomerLines
                    objectName: "newcomerLines"
                    height: parent.height
                    spacing: 16
                    Repeater {
                        model: newcomersState.lines
                        delegate: Row {
                            id: newcomerLine
                            required property var modelData
                            height: newcomers.height
                            spacing: 8
                            Label {
                                objectName: "newcomersText_" + newcomerLine.modelData.sectionId
                                anchors.verticalCenter: parent.verticalCenter
                                text: newcomerLine.modelData.text
                                color: Theme.contentOnSecondaryContainer
                                font: Theme.bodyMedium
                            }
                            Button {
                                id: giveButton
                                objectName: "giveNewcomersButton_" + newcomerLine.modelData.sectionId
                                visible: newcomerLine.modelData.grader !== ""
                                anchors.verticalCenter: parent.verticalCenter
                                text: "Give to " + newcomerLine.modelData.grader
                                flat: true
                                FocusRing {
                                    anchors.fill: giveButton.background
                                    shown: giveButton.visualFocus
                                }
                                // The keyboard brings the line into view.
                                onActiveFocusChanged: {
                                    if (!activeFocus)
                                        return
                                    const right = newcomerLine.x + newcomerLine.width
                                    if (newcomerLine.x < newcomers.contentX)
                                        newcomers.contentX = newcomerLine.x
                                    else if (right > newcomers.contentX + newcomers.width)
                                        newcomers.contentX = right - newcomers.width
                                }
                                onClicked: {
                                    // The line goes with the change: what it needs is taken first.
                                    const window = notices.ApplicationWindow.window
                                    const state = newcomersState
                                    const done = state.giveTo(newcomerLine.modelData.sectionId)
                                    if (done !== "")
                                        window.showSnackBarWithAction(done, "Undo", () => state.undo())
                                }
                            }
                        }
                    }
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
        Overlay.modal: Theme.modalScrim
        title: notices.pageState.nobodysWorkText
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
        Overlay.modal: Theme.modalScrim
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
        onAccepted: notices.pageState.replaceConfig()
    }
}
