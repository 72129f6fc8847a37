// One cell of the course page's grid: a card with a small margin that holds
// one panel, which fills it.
import QtQuick
import Velmora

Item {
    id: cell

    default property alias panel: card.data

    Rectangle {
        id: card
        anchors.fill: parent
        anchors.margins: 8
        radius: Theme.cornerMedium
        color: Theme.surfaceContainerLow
        clip: true
    }
}
