// One cell of the course page's panels: a card with a small margin that holds
// one panel, which fills it. In the two-column grid the cell sits at `place`
// (reading order) with the size `cellSize`; when the panels show one at a
// time (`single`) every cell takes the whole area and only the `current` one
// shows. The same cell and panel serve both forms, so nothing in the panel
// (expanded rows, filter, scroll position) is lost when the form changes.
import QtQuick
import Velmora

Item {
    id: cell

    default property alias panel: card.data

    property int place: 0
    property size cellSize
    property bool single: false
    property bool current: true

    x: single ? 0 : (place % 2) * cellSize.width
    y: single ? 0 : Math.floor(place / 2) * cellSize.height
    width: cellSize.width
    height: cellSize.height
    visible: !single || current

    Rectangle {
        id: card
        anchors.fill: parent
        anchors.margins: 8
        radius: Theme.cornerMedium
        color: Theme.surfaceContainerLow
        clip: true
    }
}
