// A Material 3 outlined text field with its error text underneath. The error
// is whatever `errorText` says; the field itself checks nothing.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velmora

ColumnLayout {
    id: field

    property alias fieldName: input.objectName
    property alias text: input.text
    property alias placeholderText: input.placeholderText
    property alias echoMode: input.echoMode
    property alias inputMethodHints: input.inputMethodHints
    property string errorText

    readonly property bool hasError: errorText !== ""

    spacing: 4

    TextField {
        id: input
        Layout.fillWidth: true
        implicitHeight: 56
        topInset: 0
        bottomInset: 0
        leftPadding: 16
        rightPadding: 16
        topPadding: 0
        bottomPadding: 0
        verticalAlignment: TextInput.AlignVCenter
        font: Theme.bodyLarge
        color: Theme.contentOnSurface
        placeholderTextColor: Theme.contentOnSurfaceVariant
        selectByMouse: true
        background: Rectangle {
            radius: Theme.cornerExtraSmall
            color: Theme.surface
            border.width: input.activeFocus || field.hasError ? 2 : 1
            border.color: field.hasError ? Theme.error
                          : input.activeFocus ? Theme.primary : Theme.outline
        }
    }
    Label {
        objectName: input.objectName + "Error"
        Layout.fillWidth: true
        Layout.leftMargin: 16
        visible: field.hasError
        text: field.errorText
        font: Theme.bodySmall
        color: Theme.error
    }
}
