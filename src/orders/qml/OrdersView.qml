import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import KovraDunel

// The work orders tab: search, the chip row with counts, and one card per order, drawn lazily.
ColumnLayout {
    id: view
    objectName: "ordersView"
    readonly property OrdersViewModel vm: Orders.list
    spacing: 0

    SearchField {
        objectName: "orderSearch"
        Layout.fillWidth: true
        Layout.leftMargin: 12
        Layout.rightMargin: 12
        Layout.topMargin: 12
        label: view.vm.searchLabel
        text: view.vm.searchText
        onEdited: text => view.vm.setSearchText(text)
    }

    Flickable {
        id: chipFlick
        objectName: "orderChips"
        Layout.fillWidth: true
        Layout.topMargin: 8
        implicitHeight: 50
        contentWidth: chipRow.implicitWidth + 24
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        // A bar under the chips whenever some are out of sight, so "Atrasadas" is never missed.
        ScrollBar.horizontal: ScrollBar {
            policy: chipFlick.contentWidth > chipFlick.width ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
            leftPadding: 12
            rightPadding: 12
            contentItem: Rectangle {
                implicitHeight: 4
                radius: 2
                color: Theme.outline
                opacity: 0.6
            }
            background: Item {}
        }
        Row {
            id: chipRow
            x: 12
            y: 4
            spacing: 8
            Repeater {
                model: view.vm.chips
                delegate: FilterChip {
                    required property var modelData // an orderChip (Qt 6.4 QML takes no C++ value type as a property type)
                    objectName: "chip_" + (modelData.kind === "status" ? modelData.value : modelData.kind)
                    text: modelData.label
                    selected: modelData.selected
                    onClicked: {
                        if (modelData.kind === "status")
                            Orders.list.selectStatus(modelData.value)
                        else if (modelData.kind === "unassigned")
                            Orders.list.setUnassignedOnly(!modelData.selected)
                        else
                            Orders.list.setOverdueOnly(!modelData.selected)
                    }
                }
            }
        }
    }

    Item {
        Layout.fillWidth: true
        Layout.fillHeight: true
        ListView {
            id: list
            objectName: "orderList"
            anchors.fill: parent
            anchors.leftMargin: 12
            anchors.rightMargin: 12
            anchors.topMargin: 4
            clip: true
            spacing: 8
            model: view.vm.model
            visible: count > 0
            // Room under the last card for the floating action button.
            footer: Item { width: 1; height: 88 }
            ScrollBar.vertical: ScrollBar {}
            delegate: OrderCard {
                width: ListView.view.width
            }
        }
        Label {
            objectName: "ordersEmptyText"
            anchors.centerIn: parent
            visible: list.count === 0
            width: Math.min(parent.width - 48, implicitWidth)
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            color: Theme.textOnSurfaceVariant
            text: view.vm.emptyText
        }
    }
}
