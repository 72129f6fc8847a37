// "Recent changes" of the course page's menu: the course's grading entries
// as last changed, newest first, each with who changed it and when – by this
// user or by colleagues, as the shared file records it.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora

Dialog {
    id: dialog
    objectName: "recentChangesDialog"

    property alias courseId: changes.courseId

    RecentChanges {
        id: changes
    }

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent.width - 32, 640)
    height: Math.min(parent.height - 32, 560)
    modal: true
    Overlay.modal: Theme.modalScrim
    title: "Recent changes"

    contentItem: ColumnLayout {
        Label {
            objectName: "recentChangesEmpty"
            Layout.fillWidth: true
            visible: changeList.count === 0
            text: "No changes yet"
            color: Theme.contentOnSurfaceVariant
        }
        ListView {
            id: changeList
            objectName: "recentChangesList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: count > 0
            clip: true
            focus: true
            keyNavigationEnabled: true
            model: dialog.opened ? changes.entries : []
            ScrollBar.vertical: ScrollBar {}
            delegate: Column {
                id: row
                required property var modelData
                required property int index
                objectName: "recentChange_" + index
                width: ListView.view.width - 12
                topPadding: 6
                bottomPadding: 6
                Accessible.role: Accessible.ListItem
                Accessible.name: modelData.what + ", " + modelData.who + ", " + modelData.when
                Label {
                    objectName: "recentChangeWhat_" + row.index
                    width: parent.width
                    text: row.modelData.what
                    wrapMode: Text.Wrap
                }
                Label {
                    objectName: "recentChangeBy_" + row.index
                    width: parent.width
                    text: row.modelData.who + " · " + row.modelData.when
                    wrapMode: Text.Wrap
                    font: Theme.bodyMedium
                    color: Theme.contentOnSurfaceVariant
                }
            }
        }
    }

    footer: DialogButtonBox {
        Button {
            objectName: "recentChangesCloseButton"
            text: "Close"
            flat: true
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
    }
}
