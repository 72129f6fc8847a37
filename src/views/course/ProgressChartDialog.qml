// "Progress": the work waiting for a grade at the end of each of the last 28
// days, for the course or one grader, as columns or, for keyboard and screen
// reader, as a table of day and count ("Chart" / "Table").
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora

Dialog {
    id: dialog
    objectName: "progressChartDialog"

    property alias courseId: progress.courseId
    property alias graderId: progress.graderId
    property bool showTable: false

    ProgressState {
        id: progress
        active: dialog.visible
    }
    onOpened: progress.load()

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent.width - 32, 720)
    height: Math.min(parent.height - 32, 480)
    modal: true
    Overlay.modal: Theme.modalScrim
    title: progress.title

    contentItem: ColumnLayout {
        Label {
            objectName: "progressStatus"
            Layout.fillWidth: true
            visible: text !== ""
            text: progress.loading ? "Reading the submissions…" : progress.problem
            color: progress.problem !== "" ? Theme.error : Theme.contentOnSurfaceVariant
            wrapMode: Text.Wrap
        }
        ProgressChart {
            objectName: "progressChart"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: !dialog.showTable
            counts: progress.counts
            labels: progress.days
            barColor: Theme.primary
            todayColor: Theme.tertiary
            gridColor: Theme.outlineVariant
            textColor: Theme.contentOnSurfaceVariant
            font: Theme.bodyMedium
            Accessible.role: Accessible.Chart
            Accessible.name: progress.counts.length > 0
                             ? "Ungraded work by day; today " + progress.counts[progress.counts.length - 1]
                             : "No figures yet"
        }
        RowList {
            id: table
            objectName: "progressTable"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: dialog.showTable
            model: progress.rows
            boundsBehavior: Flickable.StopAtBounds
            Accessible.role: Accessible.Table
            Accessible.name: "Ungraded work by day"
            delegate: ItemDelegate {
                id: row
                required property var modelData
                required property int index
                objectName: "progressRow_" + index
                width: ListView.view.width - 12
                focusPolicy: Qt.NoFocus
                readonly property bool keyFocus: activeFocus && ListView.view !== null
                                                 && ListView.view.keyboardFocus === true
                Accessible.role: Accessible.Row
                Accessible.name: modelData.day + ": " + modelData.count + " ungraded"
                FocusRing {
                    shown: row.keyFocus
                    offset: -2
                }
                contentItem: RowLayout {
                    Label {
                        Layout.fillWidth: true
                        text: row.modelData.day
                    }
                    Label {
                        text: row.modelData.count
                        horizontalAlignment: Text.AlignRight
                    }
                }
            }
        }
    }

    footer: DialogButtonBox {
        Button {
            id: toggle
            objectName: "progressViewToggle"
            text: dialog.showTable ? "Chart" : "Table"
            flat: true
            Accessible.name: dialog.showTable ? "Show as chart" : "Show as table"
            DialogButtonBox.buttonRole: DialogButtonBox.ActionRole
            onClicked: dialog.showTable = !dialog.showTable
            FocusRing {
                anchors.fill: toggle.background
                shown: toggle.visualFocus
            }
        }
        Button {
            objectName: "progressCloseButton"
            text: "Close"
            flat: true
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
    }
}
