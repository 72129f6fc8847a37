// A Material 3 common button with the pill shape: filled (primary) or
// elevated (a raised surface with primary text), with an optional leading icon.
// While `busy`, a small spinning indicator takes the icon's place.
import QtQuick
import QtQuick.Controls
import Velmora

Button {
    id: control

    property string glyph
    property bool filled: false
    property bool busy: false

    // Disabled: both in contentOnSurface, faded as Material 3 says.
    readonly property color containerColor: !enabled ? faded(Theme.disabledContainerOpacity)
                                            : filled ? Theme.primary : Theme.surfaceContainerLow
    readonly property color contentColor: !enabled ? faded(Theme.disabledContentOpacity)
                                          : filled ? Theme.contentOnPrimary : Theme.primary

    function faded(opacity: real): color {
        const c = Theme.contentOnSurface
        return Qt.rgba(c.r, c.g, c.b, opacity)
    }

    implicitHeight: 40
    topInset: 0
    bottomInset: 0
    leftInset: 0
    rightInset: 0
    topPadding: 0
    bottomPadding: 0
    leftPadding: glyph || busy ? 16 : 24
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
        BusyIndicator {
            objectName: control.objectName !== "" ? control.objectName + "Busy" : ""
            visible: control.busy
            running: control.busy
            anchors.verticalCenter: parent.verticalCenter
            width: 18
            height: 18
            padding: 0
        }
        Text {
            visible: control.glyph !== "" && !control.busy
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
            visible: !control.filled && control.enabled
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
        FocusRing {
            shown: control.visualFocus
            controlRadius: Theme.cornerFull(height)
        }
    }
}
