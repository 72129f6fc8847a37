// Asks before a claims file read back changes anything: how many claims
// importing it sets, releases and leaves as they are, and every row that
// cannot be applied with its line and why; or, for a file that cannot be
// read, why not and on which line. Importing is one change that can be
// undone from the snack bar. Opens by itself whenever the state has read a
// file.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora

Dialog {
    id: dialog
    objectName: "csvImportDialog"

    required property CsvExchangeState exchange
    readonly property bool failed: exchange.error !== ""
    readonly property string entryWord: exchange.groups ? "groups" : "students"

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent.width - 32, 640)
    height: Math.min(parent.height - 32, implicitHeight)
    modal: true
    Overlay.modal: Theme.modalScrim
    title: failed ? "Cannot import " + entryWord
                  : "Import " + entryWord + " from " + exchange.fileName + "?"

    Connections {
        target: dialog.exchange
        function onImportRead() {
            dialog.open()
        }
    }

    contentItem: ColumnLayout {
        spacing: 8
        Label {
            objectName: "csvImportError"
            Layout.fillWidth: true
            visible: dialog.failed
            text: dialog.exchange.error
            color: Theme.error
            wrapMode: Text.Wrap
        }
        Label {
            objectName: "csvImportSummary"
            Layout.fillWidth: true
            visible: !dialog.failed
            text: dialog.exchange.summary
            wrapMode: Text.Wrap
        }
        Label {
            objectName: "csvImportProblemsHeading"
            Layout.fillWidth: true
            Layout.topMargin: 8
            visible: problemList.visible
            text: dialog.exchange.problems.length === 1
                  ? "This row is skipped:"
                  : "These " + dialog.exchange.problems.length + " rows are skipped:"
            font: Theme.titleSmall
            color: Theme.contentOnSurfaceVariant
        }
        ListView {
            id: problemList
            objectName: "csvImportProblems"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredHeight: contentHeight
            visible: !dialog.failed && count > 0
            clip: true
            model: dialog.exchange.problems
            ScrollBar.vertical: ScrollBar {}
            delegate: Label {
                required property string modelData
                width: ListView.view.width - 12
                topPadding: 2
                bottomPadding: 2
                text: modelData
                wrapMode: Text.Wrap
                font: Theme.bodyMedium
            }
        }
    }

    footer: DialogButtonBox {
        Button {
            objectName: "csvImportCancelButton"
            text: dialog.failed ? "Close" : "Cancel"
            flat: true
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
        Button {
            objectName: "csvImportApplyButton"
            visible: !dialog.failed
            enabled: dialog.exchange.changes > 0
            text: "Import"
            flat: true
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
        }
    }
    onAccepted: {
        const exchange = dialog.exchange
        const done = exchange.applyImport()
        if (done !== "")
            dialog.ApplicationWindow.window.showSnackBarWithAction(done, "Undo", () => exchange.undo())
    }
    onRejected: dialog.exchange.cancelImport()
}
