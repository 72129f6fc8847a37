// "Set mode for all…" of an assignment group: one of the five grading modes
// (the single-grader mode with its grader) for every assignment of the group
// in one change, which the snack bar's "Undo" takes back. Says how many
// assignments it sets, and how many whose mode only a newer version knows it
// leaves alone.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora

Dialog {
    id: dialog

    property string courseId
    property string groupName
    // The option marked: a Grading by index.
    property int option: 0

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent.width - 32, 560)
    modal: true
    Overlay.modal: Theme.modalScrim
    title: "Set mode for all in " + groupName

    AssignmentGroupModeState {
        id: groupMode
        objectName: "groupModeState"
        courseId: dialog.courseId
        groupName: dialog.groupName
    }

    onOpened: {
        option = 0
        graderBox.currentIndex = 0
    }

    contentItem: ColumnLayout {
        spacing: 4
        Repeater {
            model: groupMode.optionLabels
            delegate: RadioButton {
                required property int index
                required property string modelData
                objectName: "groupModeOption_" + index
                Layout.fillWidth: true
                text: modelData
                checked: dialog.option === index
                onClicked: dialog.option = index
            }
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 40
            spacing: 12
            Label {
                text: "Grader"
                color: graderBox.enabled ? Theme.contentOnSurface : Theme.contentOnSurfaceVariant
            }
            ComboBox {
                id: graderBox
                objectName: "groupModeGrader"
                Layout.fillWidth: true
                enabled: dialog.option === 2
                model: groupMode.graderLabels
                Accessible.name: "Grader"
                delegate: ItemDelegate {
                    required property int index
                    required property string modelData
                    objectName: "groupModeGraderEntry_" + index
                    width: graderBox.width
                    text: modelData
                    highlighted: graderBox.highlightedIndex === index
                }
            }
        }
        Label {
            objectName: "groupModeCount"
            Layout.fillWidth: true
            Layout.topMargin: 8
            text: groupMode.count === 1 ? "Sets the mode of 1 assignment."
                                        : "Sets the mode of " + groupMode.count + " assignments."
            font: Theme.bodyMedium
            color: Theme.contentOnSurface
            wrapMode: Text.Wrap
        }
        Label {
            objectName: "groupModeLeftAlone"
            Layout.fillWidth: true
            visible: text !== ""
            text: groupMode.leftAloneText
            font: Theme.bodySmall
            color: Theme.contentOnSurfaceVariant
            wrapMode: Text.Wrap
        }
    }

    footer: DialogButtonBox {
        Button {
            objectName: "groupModeCancel"
            text: "Cancel"
            flat: true
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
        Button {
            objectName: "groupModeSet"
            text: "Set"
            flat: true
            enabled: groupMode.count > 0
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
        }
    }
    onAccepted: {
        const done = groupMode.apply(option, graderBox.currentIndex)
        if (done !== "")
            dialog.ApplicationWindow.window.showSnackBarWithAction(done, "Undo", () => groupMode.undo())
    }
}
