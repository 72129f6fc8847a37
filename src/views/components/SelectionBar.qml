// The bar of the students and groups panels while rows are selected: how
// many, "Claim for me", "Assign to…" (a menu of the course's teachers and
// TAs), "Release" and clearing the selection. Each action is one change of
// the tree model, which reports it for the snack bar. Items are named
// <prefix>selectedCount, <prefix>claimSelected, <prefix>assignSelected,
// <prefix>assignTo_<user id>, <prefix>releaseSelected and
// <prefix>clearSelection.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora

Rectangle {
    id: bar

    // A StudentsTreeModel or GroupsTreeModel.
    property var model
    property string prefix

    visible: !!bar.model && bar.model.selectedCount > 0
    implicitHeight: 48
    radius: Theme.cornerMedium
    color: Theme.secondaryContainer

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 4
        spacing: 0

        Label {
            objectName: bar.prefix + "selectedCount"
            Layout.fillWidth: true
            text: bar.model ? bar.model.selectedCount + " selected" : ""
            font: Theme.labelLarge
            color: Theme.contentOnSecondaryContainer
            elide: Text.ElideRight
        }
        Button {
            id: claimButton
            objectName: bar.prefix + "claimSelected"
            text: "Claim for me"
            flat: true
            FocusRing {
                anchors.fill: claimButton.background
                shown: claimButton.visualFocus
            }
            onClicked: bar.model.claimSelected()
        }
        Button {
            id: assignButton
            objectName: bar.prefix + "assignSelected"
            text: "Assign to…"
            flat: true
            FocusRing {
                anchors.fill: assignButton.background
                shown: assignButton.visualFocus
            }
            onClicked: staffMenu.open()

            Menu {
                id: staffMenu
                objectName: bar.prefix + "assignMenu"
                // Above the button: the bar sits at the bottom of its panel.
                y: -height
                property var staff: []
                onAboutToShow: staff = bar.model.staff()

                Instantiator {
                    model: staffMenu.staff
                    delegate: MenuItem {
                        required property var modelData
                        objectName: bar.prefix + "assignTo_" + modelData.id
                        text: modelData.name
                        onTriggered: bar.model.assignSelected(modelData.id)
                    }
                    onObjectAdded: (index, item) => staffMenu.insertItem(index, item)
                    onObjectRemoved: (index, item) => staffMenu.removeItem(item)
                }
            }
        }
        Button {
            id: releaseButton
            objectName: bar.prefix + "releaseSelected"
            text: "Release"
            flat: true
            FocusRing {
                anchors.fill: releaseButton.background
                shown: releaseButton.visualFocus
            }
            onClicked: bar.model.releaseSelected()
        }
        IconButton {
            objectName: bar.prefix + "clearSelection"
            glyph: Theme.iconClose
            iconColor: Theme.contentOnSecondaryContainer
            Accessible.name: "Clear selection"
            onClicked: bar.model.clearSelection()
        }
    }
}
