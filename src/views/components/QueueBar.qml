// A queue as a horizontal bar: its segments, most urgent first from the
// leading edge – overdue work in the error red hatched with a darker red,
// then the rest coloured as the ages are – spanning `share` of the width on
// a faint track. A screen reader reads `spoken`, which names the figures.
import QtQuick
import Velmora

Item {
    id: bar

    // [{level: AgeLevel.Level, count: N, overdue: bool}], as the view models
    // give them.
    property var segments: []
    // 0 to 1: this queue's length against the longest shown.
    property real share: 0
    property string spoken

    readonly property int total: {
        let sum = 0
        for (const segment of segments)
            sum += segment.count
        return sum
    }

    function colorOf(level) {
        return level === AgeLevel.Red ? Theme.ageRed
             : level === AgeLevel.Amber ? Theme.ageAmber
             : Theme.ageGreen
    }

    implicitHeight: 8
    Accessible.role: Accessible.Chart
    Accessible.name: spoken

    Rectangle {
        anchors.fill: parent
        radius: 2
        color: Theme.surfaceVariant
    }
    Row {
        id: filled
        width: Math.round(bar.width * Math.max(0, Math.min(1, bar.share)))
        height: parent.height
        Repeater {
            model: bar.segments
            Rectangle {
                required property var modelData
                objectName: "queueBarSegment"
                width: bar.total > 0 ? filled.width * modelData.count / bar.total : 0
                height: filled.height
                color: modelData.overdue ? Theme.error : bar.colorOf(modelData.level)
                clip: modelData.overdue === true

                // Diagonal hatching, so that overdue work stands apart from
                // old work of the same red.
                Repeater {
                    model: parent.modelData.overdue ? Math.ceil((parent.width + parent.height) / 5) : 0
                    Rectangle {
                        required property int index
                        x: index * 5 - parent.height
                        y: -parent.height / 2
                        width: 2
                        height: parent.height * 2
                        rotation: 45
                        color: Theme.overdueHatch
                    }
                }
            }
        }
    }
}
