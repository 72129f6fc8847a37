// The tappable claim label of a student or group: "claim" in red while
// nobody holds the claim, "claimed" in green while a grader does. A button
// for the keyboard (Tab, then Space or Enter) and for screen readers, which
// hear whose claim it is: "Elena Garcia, claimed".
import QtQuick
import QtQuick.Controls
import Velmora

AbstractButton {
    id: label

    property bool claimed: false
    readonly property color claimedColor: Theme.claimedGreen
    property color color: claimed ? claimedColor : Theme.error
    // Whose claim it is: the student's or group's name.
    property string subject

    signal tapped

    text: claimed ? "claimed" : "claim"
    font: Theme.bodyMedium
    padding: 4
    focusPolicy: Qt.TabFocus
    Accessible.name: subject !== "" ? subject + ", " + text : text
    onClicked: label.tapped()

    contentItem: Text {
        text: label.text
        color: label.color
        font: label.font
        lineHeight: Theme.bodyMediumLineHeight
        lineHeightMode: Text.FixedHeight
        verticalAlignment: Text.AlignVCenter
    }
    // Material's focus state layer inside the focus ring.
    background: Rectangle {
        visible: label.visualFocus
        radius: Theme.cornerExtraSmall
        color: Qt.rgba(label.color.r, label.color.g, label.color.b, Theme.stateFocusOpacity)
    }
    FocusRing {
        shown: label.visualFocus
        offset: 0
    }
    HoverHandler {
        cursorShape: Qt.PointingHandCursor
    }
}
