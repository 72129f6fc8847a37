// The students panel: "Students (N)", the All/Unclaimed/Mine selector with the
// section box, and the tree of students with their sections, claim label,
// groups line and grader line; what the claim panels share is ClaimPanel's.
import QtQuick
import QtQuick.Controls
import Velmora

ClaimPanel {
    id: view

    groups: false
    tree: studentsTree
    sectionChoices: studentsTree.sectionChoices
    section: studentsTree.section
    onSectionPicked: id => studentsTree.section = id

    StudentsTreeModel {
        id: studentsTree
        objectName: "studentsModel"
        courseId: view.courseId
    }

    rowDelegate: ClaimRow {
        id: row

        objectName: kind === "student" ? "studentRow_" + key
                    : kind === "groups" ? "groupsLine_" + targetId : "graderLine_" + targetId
        expanderName: "studentsExpander_" + key
        contentHeight: 32
        claimLabel: claim

        Label {
            id: label
            objectName: row.objectName + "_text"
            anchors.left: parent.left
            anchors.right: row.kind === "student" ? (sections.visible ? sections.left : claim.left)
                           : row.kind === "grader" ? undefined : parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: row.text
            font: row.kind === "student" ? Theme.bodyLarge : Theme.bodyMedium
            color: row.kind === "student" ? Theme.contentOnSurface
                                          : Theme.contentOnSurfaceVariant
            elide: Text.ElideRight
        }
        // The student's sections, where the course has several.
        Label {
            id: sections
            objectName: row.kind === "student" ? "studentSections_" + row.targetId : ""
            visible: row.kind === "student" && row.detail !== ""
            anchors.right: claim.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, row.width * 0.35)
            text: row.detail
            font: Theme.bodyMedium
            color: Theme.contentOnSurfaceVariant
            elide: Text.ElideRight
        }
        ClaimLabel {
            id: claim
            objectName: row.kind === "student" ? "claimLabel_" + row.targetId : ""
            visible: row.kind === "student"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            claimed: row.claimed
            subject: row.text
            onTapped: studentsTree.claim(row.targetId)
            // Enter on the row does the same.
            focusPolicy: Qt.NoFocus
        }
        IconButton {
            objectName: row.kind === "grader" ? "releaseIcon_" + row.targetId : ""
            visible: row.kind === "grader"
            anchors.left: label.right
            anchors.leftMargin: 4
            anchors.verticalCenter: parent.verticalCenter
            width: 32
            height: 32
            glyph: "\ue5c9" // cancel
            iconColor: Theme.error
            Accessible.name: "Release"
            // Delete on the row does the same.
            focusPolicy: Qt.NoFocus
            onClicked: studentsTree.release(row.targetId)
        }
    }
}
