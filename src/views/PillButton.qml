// A Material 3 common button with the pill shape: filled (primary) or
// elevated (a raised surface with primary text), with an optional leading icon.
import QtQuick
import QtQuick.Controls
import Velmora

Button {
    id: control

    property string glyph
    property bool filled: false

    readonly property color containerColor: filled ? Theme.primary : Theme.surfaceContainerLow
    readonly property color contentColor: filled ? Theme.contentOnPrimary : Theme.primary

    implicitHeight: 40
    topInset: 0
    bottomInset: 0
    leftInset: 0
    rightInset: 0
    topPadding: 0
    bottomPadding: 0
    leftPadding: glyph ? 16 : 24
    rightPadding: 24
    hoverEnabled: true
    // The Material style writes button labels in capitals; Material 3 does not.
    font: Qt.font({
        family: Theme.labelLarge.family,
        pixelSize: Theme.labelLarge.pixelSize,
        weight: Theme.labelLarge.weight,
        letterSpacing: Theme.labelLarge.letterSpacing,
        capitalization: Font.MixedCase
    })

    contentItem: Row {
        spacing: 8
        Text {
            visible: control.glyph !== ""
            anchors.verticalCenter: parent.verticalCenter
            text: control.glyph
            font.family: Theme.iconFontFamily
            font.pixelSize: 18
            color: control.contentColor
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: control.text
            font: control.font
            color: control.contentColor
        }
    }

    background: Item {
        implicitHeight: 40
        // The elevated button's shadow: level 1, one step below the container.
        Rectangle {
            visible: !control.filled
            anchors.fill: parent
            anchors.topMargin: 1
            anchors.bottomMargin: -1
            radius: Theme.cornerFull(height)
            color: Theme.shadow
            opacity: 0.15
        }
        Rectangle {
            anchors.fill: parent
            radius: Theme.cornerFull(height)
            color: control.containerColor
        }
        Rectangle {
            anchors.fill: parent
            radius: Theme.cornerFull(height)
            color: control.contentColor
            opacity: control.pressed ? Theme.statePressedOpacity
                     : control.visualFocus ? Theme.stateFocusOpacity
                     : control.hovered ? Theme.stateHoverOpacity : 0
        }
    }
}
