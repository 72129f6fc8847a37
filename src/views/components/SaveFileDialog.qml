// The dialog that asks where to save a file: its accept button says "Save",
// and where Qt shows its own dialog (no desktop dialog to hand) the file name
// field spans the dialog's width, so that the name proposed shows whole.
import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts

FileDialog {
    id: dialog

    // The item the dialog opens over; Qt's own dialog is an item of its overlay.
    required property Item anchorItem

    fileMode: FileDialog.SaveFile
    acceptLabel: "Save"

    // Qt's dialog puts the name field in the column of the filter's
    // drop-down, beside the buttons' column: it takes both columns.
    function widenNameField(item: Item) {
        if (item.objectName === "fileNameTextField")
            item.Layout.columnSpan = 2
        for (let i = 0; i < item.children.length; ++i)
            widenNameField(item.children[i])
    }
    onVisibleChanged: if (visible) widenNameField(anchorItem.Overlay.overlay)
}
