// The staff panel of a course: "Course Staff (N)" with the "Generate Report"
// button at its right, over one row per staff member. A row opens the member's grading
// queue, the button the grader report; both are pushed on `stackView`. A
// row's "Move work…" opens the dialog that moves or releases the member's work.
import QtQuick
import QtQuick.Controls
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

    // The heading where every panel has it, the button at the right.
    PanelHeading {
        id: heading
        objectName: "staffHeading"
        text: staff.heading
        rightPadding: reportButton.width + 8
    }
    PillButton {
        id: reportButton
        objectName: "generateReport"
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: heading.verticalCenter
        text: "Generate Report"
        glyph: Theme.iconPictureAsPdf
        onClicked: view.stackView.push(reportPage, {
            "courseId": view.courseId
        })
    }

    RowList {
        objectName: "staffList"
        anchors.top: heading.bottom
        anchors.topMargin: 20
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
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
