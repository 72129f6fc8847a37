// Divides the panel's students (or groups) among the staff in one step: who
// takes part and at what load, whether only unclaimed entries are divided,
// a preview of what each would hold, then one change that can be undone from
// the snack bar. Students can go by section instead: each section to one
// grader, chosen per section.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora

Dialog {
    id: dialog

    property string courseId
    property bool groups: false
    // The group set a group split divides, and its name for the title.
    property string groupSet
    property string groupSetName
    readonly property string entryWord: groups ? "groups" : "students"

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent.width - 32, 560)
    height: Math.min(parent.height - 32, 620)
    modal: true
    Overlay.modal: Theme.modalScrim
    title: !groups ? "Split students among staff"
                   : groupSetName !== "" ? "Split " + groupSetName + " among staff"
                                         : "Split groups among staff"

    SplitState {
        id: split
        objectName: "splitState"
        courseId: dialog.courseId
        groups: dialog.groups
        groupSet: dialog.groupSet
    }

    // Load in percent per staff member, in staff order; 0: not taking part.
    property var loads: []
    property var rows: []
    // Students split by section (each section to one grader) instead of by load.
    readonly property bool bySection: !groups && split.bySectionPossible && splitWay.currentIndex === 1
    // The sections holding students, the grader chosen per section (its id,
    // "" for nobody; a section not in it takes its default), and the preview.
    property var sectionRows: []
    property var choices: ({})
    property var sectionPreview: ({})
    // The staff taking part (load above 0), who may grade a section, after "Nobody".
    readonly property var sectionGraders: [{ id: "", name: "Nobody" }].concat(
        split.staff.filter((member, index) => (loads[index] ?? 100) > 0))

    function weights() {
        return loads.map(load => load / 100)
    }
    function refresh() {
        rows = split.preview(weights(), onlyUnclaimed.checked)
        sectionRows = split.sections(weights())
        sectionPreview = split.sectionPreview(weights(), choices, onlyUnclaimed.checked)
    }
    function choose(sectionId, graderId) {
        const next = Object.assign({}, choices)
        next[sectionId] = graderId
        choices = next
        refresh()
    }
    onOpened: {
        loads = split.staff.map(() => 100)
        choices = {}
        refresh()
    }

    contentItem: ColumnLayout {
        spacing: 8
        CheckBox {
            id: onlyUnclaimed
            objectName: "splitOnlyUnclaimed"
            text: "Only " + dialog.entryWord + " nobody has claimed"
            checked: true
            onToggled: dialog.refresh()
        }
        TabBar {
            id: splitWay
            objectName: "splitWay"
            Layout.fillWidth: true
            visible: !dialog.groups && split.bySectionPossible
            TabButton {
                objectName: "splitByLoad"
                text: "By load"
            }
            TabButton {
                objectName: "splitBySection"
                text: "By section"
            }
        }
        Label {
            visible: !dialog.bySection
            text: "Load of each staff member (0% takes no part)"
            font: Theme.titleSmall
            color: Theme.contentOnSurfaceVariant
        }
        ListView {
            objectName: "splitStaffList"
            visible: !dialog.bySection
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: split.staff
            ScrollBar.vertical: ScrollBar {}
            delegate: RowLayout {
                id: staffRow
                required property var modelData
                required property int index
                width: ListView.view.width - 12
                spacing: 8
                // The whole name, on as many lines as it needs, over what the
                // member would hold; both by the name's own direction.
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 0
                    Label {
                        id: staffName
                        objectName: "splitName_" + staffRow.modelData.id
                        Layout.fillWidth: true
                        text: staffRow.modelData.name
                        wrapMode: Text.Wrap
                    }
                    Label {
                        objectName: "splitPreview_" + staffRow.modelData.id
                        readonly property var row: dialog.rows[staffRow.index]
                        Layout.fillWidth: true
                        horizontalAlignment: staffName.effectiveHorizontalAlignment
                        text: row && row.entries !== undefined
                              ? row.entries + " " + dialog.entryWord + ", " + row.ungradedInSplit
                                + " ungraded in this split · " + row.ungraded + " ungraded"
                              : ""
                        color: Theme.contentOnSurfaceVariant
                        wrapMode: Text.Wrap
                    }
                }
                SpinBox {
                    objectName: "splitLoad_" + staffRow.modelData.id
                    from: 0
                    to: 200
                    stepSize: 25
                    editable: true
                    value: dialog.loads[staffRow.index] ?? 100
                    textFromValue: value => value + "%"
                    valueFromText: text => parseInt(text)
                    Accessible.name: "Load of " + staffRow.modelData.name
                    onValueModified: {
                        const next = dialog.loads.slice()
                        next[staffRow.index] = value
                        dialog.loads = next
                        dialog.refresh()
                    }
                }
            }
        }
        Label {
            visible: dialog.bySection
            Layout.fillWidth: true
            text: "Each section to one grader (staff at 0% load take no part)"
            font: Theme.titleSmall
            color: Theme.contentOnSurfaceVariant
            wrapMode: Text.Wrap
        }
        ListView {
            objectName: "splitSectionList"
            visible: dialog.bySection
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            // The sections stay in sight beside the preview below.
            Layout.minimumHeight: Math.min(contentHeight, 150)
            model: dialog.sectionRows
            ScrollBar.vertical: ScrollBar {}
            delegate: RowLayout {
                id: sectionRow
                required property var modelData
                width: ListView.view.width - 12
                spacing: 8
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 0
                    Label {
                        id: sectionName
                        Layout.fillWidth: true
                        text: sectionRow.modelData.name
                        wrapMode: Text.Wrap
                    }
                    Label {
                        objectName: "splitSectionStudents_" + sectionRow.modelData.id
                        Layout.fillWidth: true
                        horizontalAlignment: sectionName.effectiveHorizontalAlignment
                        text: sectionRow.modelData.students
                              + (sectionRow.modelData.students === 1 ? " student" : " students")
                        color: Theme.contentOnSurfaceVariant
                    }
                }
                ComboBox {
                    objectName: "splitSectionGrader_" + sectionRow.modelData.id
                    Layout.preferredWidth: 200
                    model: dialog.sectionGraders
                    textRole: "name"
                    valueRole: "id"
                    readonly property string chosen: dialog.choices[sectionRow.modelData.id]
                                                     ?? sectionRow.modelData.defaultGraderId
                    currentIndex: Math.max(0, dialog.sectionGraders.findIndex(member => member.id === chosen))
                    Accessible.name: "Grader of " + sectionRow.modelData.name
                    onActivated: index => dialog.choose(sectionRow.modelData.id,
                                                        dialog.sectionGraders[index].id)
                }
            }
        }
        Label {
            visible: dialog.bySection
            Layout.fillWidth: true
            text: "Each would hold"
            font: Theme.titleSmall
            color: Theme.contentOnSurfaceVariant
        }
        Repeater {
            // Staff who would hold no students are left out.
            model: dialog.bySection ? (dialog.sectionPreview.graders ?? []).filter(row => row.entries > 0)
                                    : []
            Label {
                required property var modelData
                objectName: "splitSectionPreview_" + modelData.id
                Layout.fillWidth: true
                text: modelData.name + ": " + modelData.entries
                      + (modelData.entries === 1 ? " student, " : " students, ")
                      + modelData.ungraded + " ungraded"
                wrapMode: Text.Wrap
            }
        }
        Label {
            objectName: "splitSectionNote"
            Layout.fillWidth: true
            visible: dialog.bySection && text !== ""
            text: dialog.sectionPreview.note ?? ""
            font: Theme.bodySmall
            color: Theme.contentOnSurfaceVariant
            wrapMode: Text.Wrap
        }
        Label {
            objectName: "splitScopeNote"
            visible: !dialog.bySection
            Layout.fillWidth: true
            text: "Ungraded in this split: the work of assignments graded per "
                  + (dialog.groups ? "group" : "student")
                  + ", which follows the split. Ungraded: all the work in each queue now."
            font: Theme.bodySmall
            color: Theme.contentOnSurfaceVariant
            wrapMode: Text.Wrap
        }
        Label {
            objectName: "splitError"
            Layout.fillWidth: true
            visible: text !== ""
            text: !dialog.bySection && dialog.rows.length === 1 && dialog.rows[0].error !== undefined
                  ? dialog.rows[0].error : ""
            color: Theme.error
            wrapMode: Text.Wrap
        }
    }

    footer: DialogButtonBox {
        Button {
            objectName: "splitCancelButton"
            text: "Cancel"
            flat: true
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
        Button {
            objectName: "splitApplyButton"
            text: "Split"
            flat: true
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
        }
    }
    onAccepted: {
        const done = bySection ? split.applyBySection(weights(), choices, onlyUnclaimed.checked)
                               : split.apply(weights(), onlyUnclaimed.checked)
        if (done !== "")
            dialog.ApplicationWindow.window.showSnackBarWithAction(done, "Undo", () => split.undo())
    }
}
