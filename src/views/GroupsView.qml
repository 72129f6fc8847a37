// The groups panel: "Student Groups (N)", the All/Unclaimed/Mine selector and
// the tree of groups with members: the claim label, the "graded by: " line and
// the members by name.
import QtQuick
import QtQuick.Controls
import Velmora

Item {
    id: view

    property string courseId

    GroupsTreeModel {
        id: tree
        objectName: "groupsModel"
        courseId: view.courseId
        // Every claim tap can be taken back for a while.
        onClaimChanged: message => view.ApplicationWindow.window.showSnackBarWithAction(
                            message, "Undo", () => tree.undoClaim())
    }

    PanelHeading {
        id: heading
        objectName: "groupsHeading"
        text: tree.heading
        rightPadding: splitButton.width
    }

    Button {
        id: splitButton
        objectName: "groupsSplitButton"
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: heading.verticalCenter
        text: "Split…"
        flat: true
        onClicked: splitDialog.open()
    }
    SplitDialog {
        id: splitDialog
        objectName: "groupsSplitDialog"
        courseId: view.courseId
        groups: true
    }

    FilterSelector {
        id: selector
        objectName: "groupsFilter"
        prefix: "groups_"
        anchors.top: heading.bottom
        anchors.topMargin: 20
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        current: tree.filter
        onPicked: index => tree.filter = index
    }

    ListView {
        id: list
        objectName: "groupsList"
        anchors.top: selector.bottom
        anchors.topMargin: 8
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        clip: true
        model: tree
        ScrollBar.vertical: ScrollBar {}

        delegate: TreeRow {
            id: row

            required property string key
            required property int depth
            required property string kind
            required property string text
            required property string detail
            required property bool hasChildren
            required property bool expanded
            required property bool claimed
            required property string targetId

            readonly property bool isGroup: kind === "group"

            objectName: isGroup ? "groupRow_" + key : "memberRow_" + targetId + "_" + key
            width: ListView.view.width
            level: depth
            branch: hasChildren
            open: expanded
            expanderName: "groupsExpander_" + key
            contentHeight: lines.height
            onToggled: tree.toggleExpanded(key)

            Column {
                id: lines
                width: parent.width
                Item {
                    width: parent.width
                    height: 32
                    Label {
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
                        onTapped: tree.claim(row.targetId)
                    }
                }
                Row {
                    id: graderLine
                    visible: row.isGroup && row.detail !== ""
                    spacing: 4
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
                        onClicked: tree.release(row.targetId)
                    }
                }
            }
        }
    }
}
