// The grader report of a course: "Report for Course NAME" over the staff
// names, with "Save to PDF" (the documents directory's "foo.pdf") and
// "Reload" (the course's data from the server). Failures show in the snack bar.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora

Page {
    id: page
    objectName: "reportPage"

    property string courseId

    function reload() {
        report.reload()
    }

    ReportPageState {
        id: report
        objectName: "reportPageState"
        courseId: page.courseId
        onSaveFailed: message => page.ApplicationWindow.window.showSnackBar(message)
        onReloadFailed: message => page.ApplicationWindow.window.showSnackBar(message)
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
                delegate: Label {
                    required property int index
                    required property string modelData
                    objectName: "reportRow_" + index
                    width: ListView.view.width
                    height: 40
                    verticalAlignment: Text.AlignVCenter
                    text: modelData
                    font: Theme.bodyLarge
                    color: Theme.contentOnSurface
                    elide: Text.ElideRight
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
                onClicked: report.savePdf()
            }
            Item {
                Layout.fillWidth: true
            }
            PillButton {
                objectName: "reloadReport"
                text: "Reload"
                glyph: Theme.iconRefresh
                onClicked: report.reload()
            }
            Item {
                Layout.fillWidth: true
            }
        }
    }
}
