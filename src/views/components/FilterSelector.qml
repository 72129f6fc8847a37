// The single-choice segmented selector of the claim lists: "All",
// "Unclaimed", "Mine" (a StudentGroupFilter by index). Segments are named
// <prefix>filter_all, <prefix>filter_unclaimed and <prefix>filter_mine.
import QtQuick
import QtQuick.Controls
import Velmora

Item {
    id: selector

    property int current: 0
    property string prefix

    signal picked(int index)

    implicitHeight: 40
    readonly property var labels: ["All", "Unclaimed", "Mine"]
    readonly property var names: ["all", "unclaimed", "mine"]
    readonly property real segmentWidth: width / 3

    Row {
        anchors.fill: parent
        Repeater {
            model: 3
            delegate: AbstractButton {
                id: segment

                required property int index
                readonly property bool selected: selector.current === index

                objectName: selector.prefix + "filter_" + selector.names[index]
                width: selector.segmentWidth
                height: selector.height
                hoverEnabled: true
                Accessible.name: selector.labels[index]
                onClicked: if (!selected) selector.picked(index)

                FocusRing {
                    shown: segment.visualFocus
                    offset: -2
                    controlRadius: segment.index === 1 ? 0 : Theme.cornerFull(height)
                }

                // The fill of the selected segment; the outer ends are round.
                background: Item {
                    Rectangle {
                        anchors.fill: parent
                        radius: segment.index === 1 ? 0 : Theme.cornerFull(height)
                        color: segment.selected ? Theme.secondaryContainer : "transparent"
                    }
                    Rectangle {
                        visible: segment.index !== 1
                        x: segment.index === 0 ? parent.width / 2 : 0
                        width: parent.width / 2
                        height: parent.height
                        color: segment.selected ? Theme.secondaryContainer : "transparent"
                    }
                    Rectangle {
                        anchors.fill: parent
                        radius: segment.index === 1 ? 0 : Theme.cornerFull(height)
                        color: Theme.contentOnSurface
                        opacity: segment.pressed ? Theme.statePressedOpacity
                                 : segment.hovered ? Theme.stateHoverOpacity : 0
                    }
                }
                contentItem: Item {
                    Row {
                        anchors.centerIn: parent
                        spacing: 4
                        Text {
                            visible: segment.selected
                            anchors.verticalCenter: parent.verticalCenter
                            text: Theme.iconCheck
                            font.family: Theme.iconFontFamily
                            font.pixelSize: 18
                            color: Theme.contentOnSecondaryContainer
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: selector.labels[segment.index]
                            font: Theme.bodySmall
                            color: segment.selected ? Theme.contentOnSecondaryContainer
                                                    : Theme.contentOnSurface
                        }
                    }
                }
            }
        }
    }
    // The outline and the dividers between segments.
    Rectangle {
        anchors.fill: parent
        radius: Theme.cornerFull(height)
        color: "transparent"
        border.color: Theme.outline
        border.width: 1
    }
    Repeater {
        model: 2
        delegate: Rectangle {
            required property int index
            x: selector.segmentWidth * (index + 1)
            width: 1
            height: selector.height
            color: Theme.outline
        }
    }
}
