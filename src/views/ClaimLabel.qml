// The tappable claim label of a student or group: "claim" in red while
// nobody holds the claim, "claimed" in green while a grader does.
import QtQuick
import QtQuick.Controls
import Velmora

Label {
    id: label

    property bool claimed: false
    // Theme has no success role; this is Material's green 800.
    readonly property color claimedColor: "#2e7d32"

    signal tapped

    text: claimed ? "claimed" : "claim"
    color: claimed ? claimedColor : Theme.error
    font: Theme.bodyMedium
    lineHeight: Theme.bodyMediumLineHeight
    lineHeightMode: Text.FixedHeight
    padding: 4

    TapHandler {
        onTapped: label.tapped()
    }
    HoverHandler {
        cursorShape: Qt.PointingHandCursor
    }
}
