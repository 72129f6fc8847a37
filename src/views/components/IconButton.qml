// A Material 3 standard icon button: one glyph of the icon font on a round
// state layer.
import QtQuick
import QtQuick.Controls
import Velmora

AbstractButton {
    id: control

    property string glyph
    property color iconColor: Theme.contentOnSurfaceVariant

    implicitWidth: 40
    implicitHeight: 40
    hoverEnabled: true
    focusPolicy: Qt.TabFocus
    // An icon says nothing by itself: its accessible name is its tooltip.
    ToolTip.visible: hovered && Accessible.name !== ""
    ToolTip.text: Accessible.name
    ToolTip.delay: 600

    contentItem: Text {
        text: control.glyph
        font: Theme.icon
        color: control.iconColor
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    background: Rectangle {
        radius: width / 2
        color: control.iconColor
        opacity: control.pressed ? Theme.statePressedOpacity
                 : control.visualFocus ? Theme.stateFocusOpacity
                 : control.hovered ? Theme.stateHoverOpacity : 0
    }
    FocusRing {
        shown: control.visualFocus
        controlRadius: control.width / 2
    }
}
