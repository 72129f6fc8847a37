// The groups panel: "Student Groups (N)", the All/Unclaimed/Mine selector, the
// group set shown and the tree of its groups with members: the claim label, the "graded by: " line and
// the members by name; what the claim panels share is ClaimPanel's.
import QtQuick
import QtQuick.Controls
import Velmora

ClaimPanel {
    id: view

    groups: true
    tree: groupsTree
    groupSets: groupsTree.groupSets
    groupSet: groupsTree.groupSet
    onGroupSetPicked: id => groupsTree.groupSet = id

    GroupsTreeModel {
        id: groupsTree
        objectName: "groupsModel"
        courseId: view.courseId
    }

    rowDelegate: ClaimRow {
        id: row

        readonly property bool isGroup: kind === "group"

        objectName: isGroup ? "groupRow_" + key : "memberRow_" + targetId + "_" + key
        expanderName: "groupsExpander_" + key
        contentHeight: lines.height
        claimLabel: claim

        Column {
            id: lines
            width: parent.width
            Item {
                width: parent.width
                height: 32
                Label {
                    id: groupName
                    objectName: row.objectName + "_text"
                    anchors.left: parent.left
                    anchors.right: row.isGroup ? claim.left : parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    text: row.text
                    font: row.isGroup ? Theme.bodyLarge : Theme.bodyMedium
                    color: row.isGroup ? Theme.contentOnSurface : Theme.contentOnSurfaceVariant
                    elide: Text.ElideRight
                }
                ClaimLabel {
                    id: claim
                    objectName: row.isGroup ? "groupClaimLabel_" + row.targetId : ""
                    visible: row.isGroup
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    claimed: row.claimed
                    subject: row.text
                    onTapped: groupsTree.claim(row.targetId)
                    // Enter on the row does the same.
                    focusPolicy: Qt.NoFocus
                }
            }
            // Under the name's start: at the right of a right-to-left name,
            // its release button after it.
            Row {
                id: graderLine
                readonly property bool rightToLeft: groupName.effectiveHorizontalAlignment === Text.AlignRight
                visible: row.isGroup && row.detail !== ""
                x: rightToLeft ? groupName.x + groupName.width - width : 0
                spacing: 4
                LayoutMirroring.enabled: rightToLeft
                Label {
                    objectName: row.isGroup && row.claimed ? "groupGraderLine_" + row.targetId : ""
                    anchors.verticalCenter: parent.verticalCenter
                    text: row.detail
                    font: Theme.bodyMedium
                    lineHeight: Theme.bodyMediumLineHeight
                    lineHeightMode: Text.FixedHeight
                    color: Theme.contentOnSurfaceVariant
                }
                IconButton {
                    objectName: row.isGroup && row.claimed ? "groupReleaseIcon_" + row.targetId : ""
                    width: 32
                    height: 32
                    glyph: "\ue5c9" // cancel
                    iconColor: Theme.error
                    Accessible.name: "Release"
                    // Delete on the row does the same.
                    focusPolicy: Qt.NoFocus
                    onClicked: groupsTree.release(row.targetId)
                }
            }
        }
    }
}
