pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls

// Material 3 navigation rail: an icon in a pill indicator with its label below, all labels shown.
Rectangle {
    id: rail
    // Session.railEntries or barEntries: tabEntry values (a list of value types is no QML property type
    // before Qt 6.5).
    property var entries: []
    property int currentIndex: -1
    signal activated(int position)
    objectName: "navigationRail"
    implicitWidth: 96
    color: Theme.surface

    Column {
        anchors.top: parent.top
        anchors.topMargin: 12
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 12
        Repeater {
            model: rail.entries
            delegate: Item {
                id: entry
                required property var modelData // a tabEntry (Qt 6.4 QML takes no C++ value type as a property type)
                required property int index
                readonly property bool selected: index === rail.currentIndex
                width: 92
                height: 60
                objectName: "railEntry_" + modelData.tabId
                Rectangle {
                    id: pill
                    width: 56
                    height: 32
                    radius: 16
                    anchors.horizontalCenter: parent.horizontalCenter
                    color: entry.selected ? Theme.secondaryContainer : (hover.hovered ? Theme.surfaceContainerHigh : "transparent")
                    Icon {
                        anchors.centerIn: parent
                        name: entry.selected ? entry.modelData.selectedIcon : entry.modelData.icon
                        color: entry.selected ? Theme.textOnSecondaryContainer : Theme.textOnSurfaceVariant
                    }
                }
                Label {
                    anchors.top: pill.bottom
                    anchors.topMargin: 4
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: entry.modelData.label
                    font.pixelSize: 12
                    font.weight: entry.selected ? Font.DemiBold : Font.Medium
                    color: entry.selected ? Theme.textOnSurface : Theme.textOnSurfaceVariant
                }
                HoverHandler { id: hover }
                TapHandler { onTapped: rail.activated(entry.index) }
            }
        }
    }
}
