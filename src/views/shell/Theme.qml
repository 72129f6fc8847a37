// Velmora's Material 3 look in one place: colour roles, type scale, shapes, state-layer
// opacities and icon glyphs. Views take every colour, font and corner radius from here
// and write no literal of their own.
//
// Colour roles carry their Material 3 names, except the "on" colours (the text and icons
// drawn on a role): QML reads a property named on + capital letter as a signal handler,
// so onPrimary is contentOnPrimary here, onSurface contentOnSurface, inverseOnSurface
// contentOnInverseSurface, and so on.
//
//   Rectangle { color: Theme.surfaceContainerLow; radius: Theme.cornerMedium }
//   Label {
//       text: qsTr("All Courses")
//       color: Theme.contentOnSurface
//       font: Theme.headlineSmall
//       lineHeight: Theme.headlineSmallLineHeight
//       lineHeightMode: Text.FixedHeight
//   }
//   Label { font: Theme.icon; color: Theme.primary; text: Theme.iconStar }
//   background: Rectangle { radius: Theme.cornerFull(height); color: Theme.primary }
//
// Light and dark: every colour role has both, and `dark` picks one. The root window sets
// it from ColorSchemeState (the user's choice, or the desktop's colour scheme) at start
// and on every change; it stays false where no window sets it.
//
// Qt Quick Controls Material style: the root window sets the style's attached properties
// once from these roles, and every control below it inherits them:
//
//   Material.theme: Theme.dark ? Material.Dark : Material.Light
//   Material.primary: Theme.primary              // ToolBar and TabBar fills
//   Material.accent: Theme.primary               // checked, focused and highlighted
//                                                // controls, progress indicators,
//                                                // the focused text-field underline
//   Material.background: Theme.surface           // window, Page, Popup, Dialog, Menu
//   Material.foreground: Theme.contentOnSurface   // text and icons
//
// The Material style of Qt 6.4 still draws Material 2 shapes and type, and fills tool
// bars with the primary colour. Where a screen needs the Material 3 form it replaces the
// control's background (pill buttons: cornerFull; cards: cornerMedium; dialogs:
// cornerExtraLarge) and gives title bars the surface colour with contentOnSurface text.
//
// Fonts: "Roboto" (Debian fonts-roboto) and "Material Icons" (Debian
// fonts-material-design-icons-iconfont), the family names fontconfig reports; see
// theme_fonts.md. This file is a singleton and must be registered as one
// (QT_QML_SINGLETON_TYPE, or "singleton Theme ..." in a qmldir).
pragma Singleton

import QtQuick

QtObject {
    // True: the dark scheme's colours; false: the light scheme's.
    property bool dark: false

    // BEGIN generated colours
    // Tonal-spot schemes from seed 0xFF673AB7, dark and light, made by
    // tools/material_scheme.py. Edit the seed there and rerun it with --write;
    // do not edit these by hand.
    readonly property color primary: dark ? "#d3bcfd" : "#68548e"
    readonly property color contentOnPrimary: dark ? "#38265c" : "#ffffff"
    readonly property color primaryContainer: dark ? "#4f3d74" : "#ebddff"
    readonly property color contentOnPrimaryContainer: dark ? "#ebddff" : "#230f46"
    readonly property color secondary: dark ? "#cdc2db" : "#635b70"
    readonly property color contentOnSecondary: dark ? "#342d40" : "#ffffff"
    readonly property color secondaryContainer: dark ? "#4b4358" : "#e9def8"
    readonly property color contentOnSecondaryContainer: dark ? "#e9def8" : "#1f182b"
    readonly property color tertiary: dark ? "#f0b7c5" : "#7e525d"
    readonly property color contentOnTertiary: dark ? "#4a2530" : "#ffffff"
    readonly property color tertiaryContainer: dark ? "#643b46" : "#ffd9e1"
    readonly property color contentOnTertiaryContainer: dark ? "#ffd9e1" : "#31101b"
    readonly property color error: dark ? "#ffb4ab" : "#ba1a1a"
    readonly property color contentOnError: dark ? "#690005" : "#ffffff"
    readonly property color errorContainer: dark ? "#93000a" : "#ffdad6"
    readonly property color contentOnErrorContainer: dark ? "#ffdad6" : "#410002"
    readonly property color background: dark ? "#151218" : "#fef7ff"
    readonly property color contentOnBackground: dark ? "#e7e0e8" : "#1d1b20"
    readonly property color surface: dark ? "#151218" : "#fef7ff"
    readonly property color contentOnSurface: dark ? "#e7e0e8" : "#1d1b20"
    readonly property color surfaceVariant: dark ? "#49454e" : "#e7e0eb"
    readonly property color contentOnSurfaceVariant: dark ? "#cbc4cf" : "#49454e"
    readonly property color surfaceDim: dark ? "#151218" : "#ded8e0"
    readonly property color surfaceBright: dark ? "#3b383e" : "#fef7ff"
    readonly property color surfaceContainerLowest: dark ? "#0f0d13" : "#ffffff"
    readonly property color surfaceContainerLow: dark ? "#1d1b20" : "#f8f1fa"
    readonly property color surfaceContainer: dark ? "#211f24" : "#f2ecf4"
    readonly property color surfaceContainerHigh: dark ? "#2c292f" : "#ede6ee"
    readonly property color surfaceContainerHighest: dark ? "#36343a" : "#e7e0e8"
    readonly property color inverseSurface: dark ? "#e7e0e8" : "#322f35"
    readonly property color contentOnInverseSurface: dark ? "#322f35" : "#f5eff7"
    readonly property color inversePrimary: dark ? "#68548e" : "#d3bcfd"
    readonly property color outline: dark ? "#948f99" : "#7a757f"
    readonly property color outlineVariant: dark ? "#49454e" : "#cbc4cf"
    readonly property color shadow: dark ? "#000000" : "#000000"
    readonly property color scrim: dark ? "#000000" : "#000000"
    readonly property color surfaceTint: dark ? "#d3bcfd" : "#68548e"
    // END generated colours

    // Behind modal dialogs (Overlay.modal: Theme.modalScrim): Material 3's
    // scrim in both schemes. The style's own dimmer is a light grey that
    // washes the dark scheme out.
    readonly property Component modalScrim: Component {
        Rectangle {
            objectName: "modalScrim"
            color: Qt.rgba(scrim.r, scrim.g, scrim.b, 0.32)
            Behavior on opacity {
                NumberAnimation {
                    duration: 150
                }
            }
        }
    }

    // Type scale (Material 3): size / line height in px, weight, tracking in px.
    // Text items set lineHeightMode: Text.FixedHeight and lineHeight from the matching
    // *LineHeight property; a font cannot carry its line height.
    readonly property string fontFamily: "Roboto"

    readonly property font displayLarge: Qt.font({
        family: fontFamily, pixelSize: 57, weight: Font.Normal, letterSpacing: -0.25
    })
    readonly property real displayLargeLineHeight: 64
    readonly property font displayMedium: Qt.font({
        family: fontFamily, pixelSize: 45, weight: Font.Normal, letterSpacing: 0
    })
    readonly property real displayMediumLineHeight: 52
    readonly property font displaySmall: Qt.font({
        family: fontFamily, pixelSize: 36, weight: Font.Normal, letterSpacing: 0
    })
    readonly property real displaySmallLineHeight: 44

    readonly property font headlineLarge: Qt.font({
        family: fontFamily, pixelSize: 32, weight: Font.Normal, letterSpacing: 0
    })
    readonly property real headlineLargeLineHeight: 40
    readonly property font headlineMedium: Qt.font({
        family: fontFamily, pixelSize: 28, weight: Font.Normal, letterSpacing: 0
    })
    readonly property real headlineMediumLineHeight: 36
    readonly property font headlineSmall: Qt.font({
        family: fontFamily, pixelSize: 24, weight: Font.Normal, letterSpacing: 0
    })
    readonly property real headlineSmallLineHeight: 32

    readonly property font titleLarge: Qt.font({
        family: fontFamily, pixelSize: 22, weight: Font.Normal, letterSpacing: 0
    })
    readonly property real titleLargeLineHeight: 28
    readonly property font titleMedium: Qt.font({
        family: fontFamily, pixelSize: 16, weight: Font.Medium, letterSpacing: 0.15
    })
    readonly property real titleMediumLineHeight: 24
    readonly property font titleSmall: Qt.font({
        family: fontFamily, pixelSize: 14, weight: Font.Medium, letterSpacing: 0.1
    })
    readonly property real titleSmallLineHeight: 20

    readonly property font bodyLarge: Qt.font({
        family: fontFamily, pixelSize: 16, weight: Font.Normal, letterSpacing: 0.5
    })
    readonly property real bodyLargeLineHeight: 24
    readonly property font bodyMedium: Qt.font({
        family: fontFamily, pixelSize: 14, weight: Font.Normal, letterSpacing: 0.25
    })
    readonly property real bodyMediumLineHeight: 20
    readonly property font bodySmall: Qt.font({
        family: fontFamily, pixelSize: 12, weight: Font.Normal, letterSpacing: 0.4
    })
    readonly property real bodySmallLineHeight: 16

    readonly property font labelLarge: Qt.font({
        family: fontFamily, pixelSize: 14, weight: Font.Medium, letterSpacing: 0.1
    })
    readonly property real labelLargeLineHeight: 20
    readonly property font labelMedium: Qt.font({
        family: fontFamily, pixelSize: 12, weight: Font.Medium, letterSpacing: 0.5
    })
    readonly property real labelMediumLineHeight: 16
    readonly property font labelSmall: Qt.font({
        family: fontFamily, pixelSize: 11, weight: Font.Medium, letterSpacing: 0.5
    })
    readonly property real labelSmallLineHeight: 16

    // Shapes: corner radii in px. Menus, snack bars and text fields: extraSmall; chips:
    // small; cards: medium; navigation drawers and sheets: large; dialogs: extraLarge;
    // buttons and the search bar: full.
    readonly property real cornerNone: 0
    readonly property real cornerExtraSmall: 4
    readonly property real cornerSmall: 8
    readonly property real cornerMedium: 12
    readonly property real cornerLarge: 16
    readonly property real cornerExtraLarge: 28
    // The pill: half the height of the item it rounds.
    function cornerFull(height: real): real {
        return height / 2
    }

    // State layers: an overlay of the content colour (contentOnPrimary on a filled button,
    // contentOnSurface on a list row) at these opacities.
    readonly property real stateHoverOpacity: 0.08
    readonly property real stateFocusOpacity: 0.10
    readonly property real statePressedOpacity: 0.10
    readonly property real stateDraggedOpacity: 0.16
    // Disabled controls: content and container both in contentOnSurface, at these opacities.
    readonly property real disabledContentOpacity: 0.38
    readonly property real disabledContainerOpacity: 0.12

    // Icons: glyphs of the Material Icons font by code point, drawn as text in Theme.icon
    // (24 px, the standard icon size) or in iconFontFamily at another size.
    readonly property string iconFontFamily: "Material Icons"
    readonly property font icon: Qt.font({ family: iconFontFamily, pixelSize: 24 })
    readonly property real iconSize: 24

    readonly property string iconStar: "\ue838"
    readonly property string iconStarBorder: "\ue83a"
    readonly property string iconRefresh: "\ue5d5"
    readonly property string iconArrowBack: "\ue5c4"
    readonly property string iconSettings: "\ue8b8"
    readonly property string iconPerson: "\ue7fd"
    readonly property string iconGroup: "\ue7ef"
    readonly property string iconAssignment: "\ue85d"
    readonly property string iconOpenInNew: "\ue89e"
    readonly property string iconPictureAsPdf: "\ue415"
    readonly property string iconFilterList: "\ue152"
    readonly property string iconCheck: "\ue5ca"
    readonly property string iconClose: "\ue5cd"
    readonly property string iconToggleOn: "\ue9f6"
    readonly property string iconToggleOff: "\ue9f5"
    readonly property string iconMoreVert: "\ue5d4"

    // Age of a grader's oldest ungraded submission (staff panel): Material's
    // green 800, amber in a shade readable on the light surfaces, and the
    // error red; on the dark surfaces Material's green 300 and orange 300
    // (contrast at least 6:1 on every dark surface container) and the dark
    // scheme's error red.
    readonly property color ageGreen: dark ? "#81c784" : "#2e7d32"
    readonly property color ageAmber: dark ? "#ffb74d" : "#a15c00"
    readonly property color ageRed: error
    // The hatching over overdue work, which is in the error red: the darkest
    // red of each scheme, apart from the plain red of old work.
    readonly property color overdueHatch: dark ? contentOnError : contentOnErrorContainer

    // A claim a grader holds (student and group panels): the same greens.
    readonly property color claimedGreen: ageGreen
}
