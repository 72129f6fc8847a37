// The staff panel of a course: "Course Staff (N)" with the "Generate Report"
// button over one row per staff member. A row opens the member's grading
// queue, the button the grader report; both are pushed on `stackView`. A
// row's "Move work…" opens the dialog that moves or releases the member's work.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora

Item {
    id: view
    objectName: "staffView"

    property string courseId
    property StackView stackView

    StaffListModel {
        id: staff
        objectName: "staffListModel"
        courseId: view.courseId
    }

    Component {
        id: staffPage
        StaffPage {}
    }
    Component {
        id: reportPage
        ReportPage {}
    }
    RebalanceDialog {
        id: rebalanceDialog
        objectName: "rebalanceDialog"
        courseId: view.courseId
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.topMargin: 8
        spacing: 4

        // Equal free space before the heading, between it and the button, and after.
        RowLayout {
            Layout.fillWidth: true
            spacing: 0
            Item {
                Layout.fillWidth: true
            }
            Label {
                objectName: "staffHeading"
                text: staff.heading
                font: Theme.headlineSmall
                lineHeight: Theme.headlineSmallLineHeight
                lineHeightMode: Text.FixedHeight
                color: Theme.contentOnSurface
            }
            Item {
                Layout.fillWidth: true
            }
            PillButton {
                objectName: "generateReport"
                text: "Generate Report"
                glyph: Theme.iconPictureAsPdf
                onClicked: view.stackView.push(reportPage, {
                    "courseId": view.courseId
                })
            }
            Item {
                Layout.fillWidth: true
            }
        }

        ListView {
            objectName: "staffList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: staff
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}

            delegate: StaffDetail {
                width: ListView.view.width
                onClicked: view.stackView.push(staffPage, {
                    "courseId": view.courseId,
                    "member": staff.memberAt(index)
                })
                onMoveWork: {
                    rebalanceDialog.graderId = userId
                    rebalanceDialog.open()
                }
            }
        }
    }
}
