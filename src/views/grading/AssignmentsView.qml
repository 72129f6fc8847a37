// The assignments panel: "Assignment Groups (N)" and the tree of assignment
// groups and their assignments with each one's grading mode and the work of
// it waiting for a grade. A tap on an
// assignment opens its grading page on `stackView`; a group's menu sets the
// mode of all its assignments at once.
import QtQuick
import QtQuick.Controls
import Velmora

Item {
    id: view

    property string courseId
    property StackView stackView

    AssignmentsTreeModel {
        id: tree
        objectName: "assignmentsModel"
        courseId: view.courseId
    }

    Component {
        id: assignmentPage
        AssignmentPage {}
    }

    AssignmentGroupModeDialog {
        id: groupModeDialog
        objectName: "groupModeDialog"
        courseId: view.courseId
    }

    PanelHeading {
        id: heading
        objectName: "assignmentsHeading"
        text: tree.heading
    }

    RowList {
        id: list
        objectName: "assignmentsList"
        anchors.top: heading.bottom
        anchors.topMargin: 20
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        clip: true
        model: tree
        ScrollBar.vertical: ScrollBar {}

        delegate: TreeRow {
            id: row

            required property int index
            required property string key
            required property int depth
            required property string kind
            required property string text
            required property string detail
            required property string badge
            required property bool hasChildren
            required property bool expanded

            objectName: (kind === "assignment" ? "assignmentRow_" : "assignmentGroupRow_") + key
            width: ListView.view.width
            level: depth
            branch: hasChildren
            open: expanded
            expanderName: "assignmentsExpander_" + key
            tapToggles: kind !== "assignment"
            activatable: kind === "assignment" && view.stackView !== null
            accessibleName: [text, detail, badge].filter(part => part !== "").join(", ")
            contentHeight: texts.height
            onToggled: tree.toggleExpanded(key)
            onMenuRequested: if (kind === "group") groupMenu.open()
            onActivated: view.stackView.push(assignmentPage, {
                courseId: view.courseId,
                assignmentId: row.key,
                assignmentName: row.text
            })

            Item {
                id: texts
                width: parent.width
                height: Math.max(lines.height, groupMenuButton.visible ? groupMenuButton.height : 0)

                Column {
                    id: lines
                    anchors.left: parent.left
                    anchors.verticalCenter: parent.verticalCenter
                    anchors.right: toGrade.visible ? toGrade.left
                                 : groupMenuButton.visible ? groupMenuButton.left : parent.right
                    anchors.rightMargin: toGrade.visible || groupMenuButton.visible ? 12 : 0
                    Label {
                        width: parent.width
                        text: row.text
                        font: Theme.bodyLarge
                        lineHeight: Theme.bodyLargeLineHeight
                        lineHeightMode: Text.FixedHeight
                        color: Theme.contentOnSurface
                        elide: Text.ElideRight
                    }
                    Label {
                        objectName: "assignmentSubtitle_" + row.key
                        visible: row.detail !== ""
                        width: parent.width
                        text: row.detail
                        font: Theme.bodyMedium
                        lineHeight: Theme.bodyMediumLineHeight
                        lineHeightMode: Text.FixedHeight
                        color: Theme.contentOnSurfaceVariant
                        elide: Text.ElideRight
                    }
                }
                // The work waiting for a grade, at the row's end.
                Label {
                    id: toGrade
                    objectName: "assignmentToGrade_" + row.key
                    visible: row.badge !== ""
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    text: row.badge
                    font: Theme.bodyMedium
                    color: Theme.contentOnSurfaceVariant
                }
                // A group's actions on all its assignments.
                IconButton {
                    id: groupMenuButton
                    objectName: "assignmentGroupMenu_" + row.key
                    visible: row.kind === "group"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    width: 32
                    height: 32
                    glyph: Theme.iconMoreVert
                    // The row is the stop: the Menu key or Shift+F10 opens this menu.
                    focusPolicy: Qt.NoFocus
                    Accessible.name: "More options for " + row.text
                    onClicked: groupMenu.open()

                    Menu {
                        id: groupMenu
                        x: groupMenuButton.width - width
                        y: groupMenuButton.height
                        MenuItem {
                            objectName: "setGroupModeItem_" + row.key
                            text: "Set mode for all…"
                            onTriggered: {
                                groupModeDialog.groupName = row.key
                                groupModeDialog.open()
                            }
                        }
                    }
                }
            }
        }
    }
}
