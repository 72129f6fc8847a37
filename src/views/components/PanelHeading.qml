// A panel's heading in the theme's small headline style, at the top of its card.
import QtQuick
import QtQuick.Controls
import Velmora

Label {
    x: 16
    y: 12
    width: parent ? parent.width - 32 : implicitWidth
    font: Theme.headlineSmall
    lineHeight: Theme.headlineSmallLineHeight
    lineHeightMode: Text.FixedHeight
    color: Theme.contentOnSurface
    elide: Text.ElideRight
}
