// The grader report of a course: "Report for Course NAME" over the chart of
// the queues by age (a legend, then per member the name, the bar on a scale
// all bars share, and the count), the staff names, each with the member's
// figures, and the course summary; with "Save to
// PDF" (a file dialog proposing "COURSE NAME staff report DATE.pdf" in the
// documents folder, a question before a file is replaced, then "Open" in the
// snack bar) and "Reload" (the course's data from the server). Failures show
// in the snack bar.
import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Velmora

Page {
    id: page
    objectName: "reportPage"
    // The snack bar shows above the buttons at the bottom.
    readonly property real snackBarClearance: 64

    property string courseId

    function reload() {
        report.reload()
    }
    function chooseFile() {
        saveDialog.currentFolder = report.documentsFolder()
        saveDialog.selectedFile = report.defaultFile()
        saveDialog.open()
    }

    ReportPageState {
        id: report
        objectName: "reportPageState"
        courseId: page.courseId
        onSaved: path => page.ApplicationWindow.window.showSnackBarWithAction(
                     "Saved " + path, "Open", () => report.openFile(path))
        onSaveFailed: message => page.ApplicationWindow.window.showSnackBar(message)
        onReplaceAsked: (file, question) => {
            replaceDialog.file = file
            replaceDialog.question = question
            replaceDialog.open()
        }
        onReloadFailed: message => page.ApplicationWindow.window.showSnackBar(message)
    }

    SaveFileDialog {
        id: saveDialog
        objectName: "reportSaveDialog"
        anchorItem: page
        title: "Save the report as PDF"
        nameFilters: ["PDF files (*.pdf)", "All files (*)"]
        defaultSuffix: "pdf"
        // The desktop's dialog would ask before replacing a file, Qt's own
        // does not: the report asks itself, once, whichever dialog shows.
        options: FileDialog.DontConfirmOverwrite
        onAccepted: report.saveTo(selectedFile, false)
    }
    Dialog {
        id: replaceDialog
        objectName: "reportReplaceDialog"
        property url file
        property string question

        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(parent.width - 32, 480)
        modal: true
        Overlay.modal: Theme.modalScrim
        title: "Replace the file?"
        contentItem: Label {
            objectName: "reportReplaceQuestion"
            text: replaceDialog.question
            wrapMode: Text.Wrap
        }
        footer: DialogButtonBox {
            Button {
                objectName: "reportReplaceCancel"
                text: "Cancel"
                flat: true
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
            Button {
                objectName: "reportReplaceButton"
                text: "Replace"
                flat: true
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
        }
        onAccepted: report.saveTo(file, true)
    }

    header: TitleBar {
        title: "Grader Report"
        canGoBack: true
        onBackClicked: page.StackView.view.pop()
    }
    background: Rectangle {
        color: Theme.surface
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 16

        ColumnLayout {
            objectName: "reportArea"
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 8

            Label {
                objectName: "reportHeading"
                Layout.fillWidth: true
                text: report.heading
                font: Theme.bodyLarge
                lineHeight: Theme.bodyLargeLineHeight
                lineHeightMode: Text.FixedHeight
                color: Theme.contentOnSurface
                wrapMode: Text.Wrap
            }
            ListView {
                objectName: "reportList"
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                model: report.staffNames
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}
                header: Column {
                    objectName: "reportChart"
                    width: ListView.view.width
                    bottomPadding: 8
                    spacing: 4
                    visible: report.chart.length > 0
                    height: visible ? implicitHeight : 0

                    Label {
                        width: parent.width
                        text: report.chartTitle
                        font: Theme.bodyLarge
                        lineHeight: Theme.bodyLargeLineHeight
                        lineHeightMode: Text.FixedHeight
                        color: Theme.contentOnSurface
                    }
                    Flow {
                        width: parent.width
                        spacing: 16
                        Repeater {
                            model: report.chartLegend
                            Row {
                                required property var modelData
                                spacing: 6
                                // A swatch drawn as the bars are.
                                QueueBar {
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: 10
                                    height: 10
                                    segments: [{level: modelData.level, count: 1,
                                                overdue: modelData.overdue}]
                                    share: 1
                                    Accessible.ignored: true
                                }
                                Label {
                                    text: modelData.name
                                    font: Theme.bodyMedium
                                    color: Theme.contentOnSurfaceVariant
                                }
                            }
                        }
                    }
                    Repeater {
                        model: report.chart
                        RowLayout {
                            id: chartRow
                            required property int index
                            required property var modelData
                            width: parent.width
                            spacing: 12
                            Label {
                                objectName: "reportChartName_" + chartRow.index
                                Layout.preferredWidth: Math.round(chartRow.width * 0.3)
                                text: chartRow.modelData.name
                                font: Theme.bodyMedium
                                color: Theme.contentOnSurface
                                elide: Text.ElideRight
                                Accessible.ignored: true
                            }
                            QueueBar {
                                objectName: "reportChartBar_" + chartRow.index
                                Layout.fillWidth: true
                                segments: chartRow.modelData.segments
                                share: chartRow.modelData.share
                                spoken: chartRow.modelData.spoken
                            }
                            Label {
                                Layout.minimumWidth: 48
                                horizontalAlignment: Text.AlignRight
                                text: chartRow.modelData.count
                                font: Theme.bodyMedium
                                color: Theme.contentOnSurfaceVariant
                                Accessible.ignored: true
                            }
                        }
                    }
                }
                delegate: Column {
                    id: row
                    required property int index
                    required property string modelData
                    width: ListView.view.width
                    topPadding: 8
                    bottomPadding: 8

                    Label {
                        objectName: "reportRow_" + row.index
                        width: parent.width
                        text: row.modelData
                        font: Theme.bodyLarge
                        lineHeight: Theme.bodyLargeLineHeight
                        lineHeightMode: Text.FixedHeight
                        color: Theme.contentOnSurface
                        elide: Text.ElideRight
                    }
                    Label {
                        objectName: "reportFigures_" + row.index
                        width: parent.width
                        text: report.staffFigures[row.index] ?? ""
                        visible: text !== ""
                        font: Theme.bodyMedium
                        lineHeight: Theme.bodyMediumLineHeight
                        lineHeightMode: Text.FixedHeight
                        color: Theme.contentOnSurfaceVariant
                        elide: Text.ElideRight
                    }
                }
                footer: Column {
                    width: ListView.view.width
                    topPadding: 8
                    visible: report.summaryTitle !== ""

                    Label {
                        objectName: "reportSummaryTitle"
                        width: parent.width
                        text: report.summaryTitle
                        font: Theme.bodyLarge
                        lineHeight: Theme.bodyLargeLineHeight
                        lineHeightMode: Text.FixedHeight
                        color: Theme.contentOnSurface
                        elide: Text.ElideRight
                    }
                    Label {
                        objectName: "reportSummary"
                        width: parent.width
                        text: report.summaryText
                        font: Theme.bodyMedium
                        lineHeight: Theme.bodyMediumLineHeight
                        lineHeightMode: Text.FixedHeight
                        color: Theme.contentOnSurfaceVariant
                        elide: Text.ElideRight
                    }
                }
            }
        }

        // Equal free space before, between and after the two buttons.
        RowLayout {
            Layout.fillWidth: true
            spacing: 0
            Item {
                Layout.fillWidth: true
            }
            PillButton {
                objectName: "savePdf"
                text: "Save to PDF"
                glyph: Theme.iconPictureAsPdf
                onClicked: page.chooseFile()
            }
            Item {
                Layout.fillWidth: true
            }
            PillButton {
                objectName: "reloadReport"
                text: "Reload"
                glyph: Theme.iconRefresh
                enabled: !report.reloading
                busy: report.reloading
                onClicked: report.reload()
            }
            Item {
                Layout.fillWidth: true
            }
        }
    }
}
