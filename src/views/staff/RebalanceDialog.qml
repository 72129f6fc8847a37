// "Move work…" of a staff member: moves the students or groups the user ticks
// (the count ticks the last ones by name) to another staff member, with both
// counts before and after, or releases all
// their work for a grader who leaves. Either is one change, which the snack
// bar's "Undo" takes back.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora

Dialog {
    id: dialog

    property string courseId
    property string graderId

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent.width - 32, 560)
    modal: true
    Overlay.modal: Theme.modalScrim
    title: "Move work of " + rebalance.graderName

    // The other staff, taken when the dialog opens so that a change report
    // does not reset the choice.
    property var targets: []

    RebalanceState {
        id: rebalance
        objectName: "rebalanceState"
        courseId: dialog.courseId
        graderId: dialog.graderId
        groups: groupsChoice.checked
        targetId: targetBox.currentIndex >= 0 && dialog.targets.length > 0
                  ? dialog.targets[targetBox.currentIndex].id : ""
    }

    onOpened: {
        targets = rebalance.targets
        targetBox.currentIndex = targets.length > 0 ? 0 : -1
        studentsChoice.checked = true
        rebalance.count = 0
    }

    contentItem: ColumnLayout {
        spacing: 8
        RowLayout {
            spacing: 8
            RadioButton {
                id: studentsChoice
                objectName: "rebalanceStudents"
                text: "Students"
                checked: true
            }
            RadioButton {
                id: groupsChoice
                objectName: "rebalanceGroups"
                text: "Groups"
            }
        }
        GridLayout {
            Layout.fillWidth: true
            columns: 2
            columnSpacing: 16
            rowSpacing: 8
            Label {
                text: "Move"
            }
            RowLayout {
                spacing: 8
                SpinBox {
                    id: countBox
                    objectName: "rebalanceCount"
                    from: 0
                    to: rebalance.held
                    value: rebalance.count
                    editable: true
                    Accessible.name: "How many to move"
                    onValueModified: rebalance.count = value
                }
                Label {
                    text: "of " + rebalance.held
                }
            }
            Label {
                text: "To"
            }
            ComboBox {
                id: targetBox
                objectName: "rebalanceTarget"
                Layout.fillWidth: true
                model: dialog.targets
                textRole: "name"
                Accessible.name: "Staff member who takes them"
            }
        }
        Label {
            Layout.fillWidth: true
            text: "The ticked ones move; the count ticks the last ones by name."
            font: Theme.bodySmall
            color: Theme.contentOnSurfaceVariant
            wrapMode: Text.Wrap
        }
        ListView {
            id: choiceList
            objectName: "rebalanceChoices"
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(contentHeight, 240)
            clip: true
            model: rebalance.choices
            ScrollBar.vertical: ScrollBar {}
            delegate: CheckBox {
                id: choice
                required property var modelData
                objectName: "rebalanceChoice_" + modelData.id
                width: ListView.view.width - 12
                text: modelData.name
                checked: rebalance.picked.indexOf(modelData.id) >= 0
                onToggled: {
                    rebalance.pick(modelData.id, checked)
                    checked = Qt.binding(() => rebalance.picked.indexOf(choice.modelData.id) >= 0)
                }
            }
        }
        Label {
            objectName: "rebalancePreview"
            Layout.fillWidth: true
            visible: text !== ""
            text: rebalance.preview
            font: Theme.bodyMedium
            color: Theme.contentOnSurface
            wrapMode: Text.Wrap
        }
        Label {
            objectName: "rebalanceReleaseSummary"
            Layout.fillWidth: true
            Layout.topMargin: 8
            visible: text !== ""
            text: rebalance.releaseSummary !== ""
                  ? "Release all gives up " + rebalance.releaseSummary + "." : ""
            font: Theme.bodySmall
            color: Theme.contentOnSurfaceVariant
            wrapMode: Text.Wrap
        }
    }

    footer: DialogButtonBox {
        Button {
            objectName: "rebalanceReleaseAll"
            text: "Release all"
            flat: true
            enabled: rebalance.releaseSummary !== ""
            DialogButtonBox.buttonRole: DialogButtonBox.DestructiveRole
            onClicked: {
                const done = rebalance.releaseAll()
                dialog.close()
                if (done !== "")
                    dialog.ApplicationWindow.window.showSnackBarWithAction(done, "Undo",
                                                                          () => rebalance.undo())
            }
        }
        Button {
            objectName: "rebalanceCancel"
            text: "Cancel"
            flat: true
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
        Button {
            objectName: "rebalanceMove"
            text: "Move"
            flat: true
            enabled: rebalance.preview !== ""
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
        }
    }
    onAccepted: {
        const done = rebalance.move()
        if (done !== "")
            dialog.ApplicationWindow.window.showSnackBarWithAction(done, "Undo", () => rebalance.undo())
    }
}
