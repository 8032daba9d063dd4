import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// Material 3 bottom navigation bar.
Rectangle {
    id: bar
    property var entries: []
    property int currentIndex: -1
    signal activated(int position)
    objectName: "navigationBar"
    implicitHeight: 80
    color: Theme.surfaceContainer

    RowLayout {
        anchors.fill: parent
        spacing: 0
        Repeater {
            model: bar.entries
            // Delegates reach ids outside their component (valid QML); Qt 6.4's qmllint cannot follow that.
            delegate: Item {
                id: entry
                required property var modelData
                required property int index
                readonly property bool selected: index === bar.currentIndex // qmllint disable unqualified
                Layout.fillWidth: true
                Layout.fillHeight: true
                objectName: "barEntry_" + modelData.tabId
                Rectangle {
                    id: pill
                    width: 64
                    height: 32
                    radius: 16
                    y: 12
                    anchors.horizontalCenter: parent.horizontalCenter
                    color: entry.selected ? Theme.secondaryContainer : "transparent"
                    Icon {
                        anchors.centerIn: parent
                        name: entry.selected ? entry.modelData.selectedIcon : entry.modelData.icon
                        color: entry.selected ? Theme.textOnSecondaryContainer : Theme.textOnSurfaceVariant
                    }
                }
                // Narrow windows shrink a long label to its entry rather than let it run into the next.
                Label {
                    anchors.top: pill.bottom
                    anchors.topMargin: 4
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: parent.width - 6
                    horizontalAlignment: Text.AlignHCenter
                    fontSizeMode: Text.HorizontalFit
                    minimumPixelSize: 9
                    text: entry.modelData.label
                    font.pixelSize: 12
                    font.weight: entry.selected ? Font.DemiBold : Font.Medium
                    color: entry.selected ? Theme.textOnSurface : Theme.textOnSurfaceVariant
                }
                TapHandler { onTapped: bar.activated(entry.index) } // qmllint disable unqualified
            }
        }
    }
}
