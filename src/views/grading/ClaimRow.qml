// One row of a claim panel's tree: a TreeRow with the node's roles, the
// selected and focused state layers, and the taps on its body that select
// (Ctrl toggles, Shift selects the range from the last one tapped, both add
// it). A tap on `claimLabel` is the label's own. The row's own content goes
// into it as children.
import QtQuick
import QtQuick.Controls
import Velmora

TreeRow {
    id: row

    required property int index
    required property string key
    required property int depth
    required property string kind
    required property string text
    required property string detail
    required property bool hasChildren
    required property bool expanded
    required property bool claimed
    required property string targetId
    required property bool selected

    // The claim label among the row's content, if it shows one.
    property Item claimLabel

    width: ListView.view.width
    level: depth
    branch: hasChildren
    open: expanded
    onToggled: ListView.view.model.toggleExpanded(key)

    // The whole row: the selected and focused state layers, and the taps
    // that select; a tap on the claim label is the label's own.
    Item {
        id: body
        x: -row.indent
        y: -4
        z: -1
        width: row.width
        height: row.height
        // A row a screen reader can select (Space selects it too).
        Accessible.role: Accessible.ListItem
        Accessible.name: row.text
        Accessible.selectable: true
        Accessible.selected: row.selected

        function tapped(eventPoint, how: string) {
            const claim = row.claimLabel
            if (claim && claim.visible && claim.contains(claim.mapFromItem(null, eventPoint.scenePosition)))
                return
            row.ListView.view.pick(row.index, how)
        }

        Rectangle {
            anchors.fill: parent
            visible: row.selected
            color: Theme.secondaryContainer
        }
        Rectangle {
            anchors.fill: parent
            visible: row.ListView.isCurrentItem && row.ListView.view.activeFocus
            color: Theme.contentOnSurface
            opacity: Theme.stateFocusOpacity
        }
        TapHandler {
            acceptedModifiers: Qt.NoModifier
            onTapped: eventPoint => body.tapped(eventPoint, "click")
        }
        TapHandler {
            acceptedModifiers: Qt.ControlModifier
            onTapped: eventPoint => body.tapped(eventPoint, "toggle")
        }
        TapHandler {
            acceptedModifiers: Qt.ShiftModifier
            onTapped: eventPoint => body.tapped(eventPoint, "extend")
        }
        TapHandler {
            acceptedModifiers: Qt.ShiftModifier | Qt.ControlModifier
            onTapped: eventPoint => body.tapped(eventPoint, "add")
        }
    }
}
