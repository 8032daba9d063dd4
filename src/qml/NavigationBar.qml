pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// Material 3 bottom navigation bar.
Rectangle {
    id: bar
    // Session.railEntries or barEntries: tabEntry values (a list of value types is no QML property type
    // before Qt 6.5).
    property var entries: []
    property int currentIndex: -1
    signal activated(int position)
    objectName: "navigationBar"
    implicitHeight: 80
    color: Theme.surfaceContainer

    // Every label in one size: the largest, up to 12, at which the longest label fits its entry, so a
    // narrow window never draws one label smaller than the others.
    readonly property real labelPixelSize: {
        let size = 12
        for (let i = 0; i < entryRepeater.count; ++i) {
            const entry = entryRepeater.itemAt(i)
            if (entry)
                size = Math.min(size, entry.fittingPixelSize)
        }
        return Math.max(9, size)
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0
        Repeater {
            id: entryRepeater
            model: bar.entries
            delegate: Item {
                id: entry
                required property var modelData // a tabEntry (Qt 6.4 QML takes no C++ value type as a property type)
                required property int index
                readonly property bool selected: index === bar.currentIndex
                Layout.fillWidth: true
                Layout.fillHeight: true
                objectName: "barEntry_" + modelData.tabId
                // The size at which this entry's label, in its selected weight, fits the entry.
                readonly property real fittingPixelSize: labelMetrics.advanceWidth > 0
                    ? Math.floor(2 * 12 * Math.min(1, (width - 6) / labelMetrics.advanceWidth)) / 2 : 12
                TextMetrics {
                    id: labelMetrics
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                    text: entry.modelData.label
                }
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
                Label {
                    objectName: "barLabel_" + entry.modelData.tabId
                    anchors.top: pill.bottom
                    anchors.topMargin: 4
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: parent.width - 6
                    horizontalAlignment: Text.AlignHCenter
                    elide: Text.ElideRight
                    text: entry.modelData.label
                    font.pixelSize: bar.labelPixelSize
                    font.weight: entry.selected ? Font.DemiBold : Font.Medium
                    color: entry.selected ? Theme.textOnSurface : Theme.textOnSurfaceVariant
                }
                TapHandler { onTapped: bar.activated(entry.index) }
            }
        }
    }
}
