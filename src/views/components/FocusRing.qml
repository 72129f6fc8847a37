// The keyboard focus indicator: a 3 px ring in the secondary colour, 2 px
// outside the focused control, or inside it (a negative offset) where the
// control lies in a list that clips its edges. Shown only while the focus
// came from the keyboard, never after a click.
import QtQuick
import Velmora

Rectangle {
    property bool shown: false
    // How far the ring lies outside the control's edges.
    property real offset: 2
    // The control's own corner radius; the ring follows it.
    property real controlRadius: Theme.cornerExtraSmall

    anchors.fill: parent
    anchors.margins: -offset
    radius: Math.max(0, controlRadius + offset)
    color: "transparent"
    border.width: 3
    border.color: Theme.secondary
    visible: shown
    z: 1
}
