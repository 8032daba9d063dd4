pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import KovraDunel

// "Peça usada na OS #n": find a product of the stock, pick its row and say how much was used.
AppDialog {
    id: dialog
    required property OrderPartForm form
    dialogForm: form
    objectName: "orderPartDialog"
    defaultButton: addButton

    // The table's columns: "Produto", "Código", "Preço de venda", "Saldo disponível", 24 apart; the
    // whole table fits the dialog's 780 at 1280 wide, so the balance is seen without scrolling.
    readonly property list<int> columnWidths: [270, 110, 130, 140]
    readonly property int columnSpacing: 24
    readonly property int tableWidth: 270 + 110 + 130 + 140 + 3 * 24 + 2 * 16

    Item {
        anchors.fill: parent
        implicitWidth: 780
        implicitHeight: 460
        ColumnLayout {
            anchors.fill: parent
            spacing: 0
            Label {
                Layout.fillWidth: true
                text: "Pesquise por produto, código, marca, tipo ou fornecedor."
                wrapMode: Text.Wrap
                font.pixelSize: 14
                color: Theme.textOnSurfaceVariant
            }
            SearchField {
                id: search
                objectName: "partSearch"
                Layout.fillWidth: true
                Layout.topMargin: 4
                surfaceColor: dialog.surfaceColor
                label: "Pesquisar peça"
                text: dialog.form.searchText
                onEdited: text => dialog.form.searchText = text
                onAccepted: dialog.pressDefault()
            }
            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.topMargin: 8
                Label {
                    objectName: "partEmptyText"
                    anchors.centerIn: parent
                    visible: !dialog.form.canAdd
                    text: "Nenhum produto encontrado."
                    font.pixelSize: 14
                    color: Theme.textOnSurfaceVariant
                }
                // The table scrolls both ways: sideways as a whole, down below its heading row.
                Flickable {
                    id: sideways
                    objectName: "partTable"
                    anchors.fill: parent
                    visible: dialog.form.canAdd
                    clip: true
                    contentWidth: dialog.tableWidth
                    contentHeight: height
                    flickableDirection: Flickable.HorizontalFlick
                    boundsBehavior: Flickable.StopAtBounds
                    ScrollBar.horizontal: ScrollBar { policy: sideways.contentWidth > sideways.width ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded }
                    // The heading stays put above the rows, which scroll down below it.
                    Column {
                        width: dialog.tableWidth
                        Rectangle {
                            objectName: "partTableHeading"
                            width: dialog.tableWidth
                            height: 48
                            color: Theme.surfaceContainerHighest
                            Row {
                                x: 16
                                height: parent.height
                                spacing: dialog.columnSpacing
                                Repeater {
                                    model: ["Produto", "Código", "Preço de venda", "Saldo disponível"]
                                    delegate: Label {
                                        required property string modelData
                                        required property int index
                                        width: dialog.columnWidths[index]
                                        height: parent.height
                                        verticalAlignment: Text.AlignVCenter
                                        horizontalAlignment: index >= 2 ? Text.AlignRight : Text.AlignLeft
                                        text: modelData
                                        font.pixelSize: 14
                                        font.weight: Font.Medium
                                        color: Theme.textOnSurface
                                    }
                                }
                            }
                        }
                        ListView {
                            id: rows
                            width: dialog.tableWidth
                            height: sideways.height - 12 - 48
                            clip: true
                            model: dialog.form.rows
                            boundsBehavior: Flickable.StopAtBounds
                            currentIndex: dialog.form.selectedRow
                            ScrollBar.vertical: ScrollBar {}
                            delegate: ItemDelegate {
                                id: partRow
                                required property var modelData // a partChoiceRow (Qt 6.4 QML takes no C++ value type as a property type)
                                required property int index
                                objectName: "partRow_" + index
                                width: ListView.view.width
                                height: 52
                                leftPadding: 16
                                rightPadding: 16
                                topPadding: 0
                                bottomPadding: 0
                                highlighted: modelData.selected
                                background: Rectangle {
                                    color: partRow.modelData.selected ? Theme.secondaryContainer
                                          : partRow.hovered ? Theme.surfaceContainer : "transparent"
                                    Rectangle {
                                        anchors.bottom: parent.bottom
                                        width: parent.width
                                        height: 1
                                        color: Theme.outlineVariant
                                    }
                                }
                                contentItem: Row {
                                    spacing: dialog.columnSpacing
                                    Label {
                                        width: dialog.columnWidths[0]
                                        height: partRow.availableHeight
                                        verticalAlignment: Text.AlignVCenter
                                        text: partRow.modelData.name
                                        wrapMode: Text.Wrap
                                        maximumLineCount: 2
                                        elide: Text.ElideRight
                                        font.pixelSize: 14
                                        color: Theme.textOnSurface
                                    }
                                    Label {
                                        width: dialog.columnWidths[1]
                                        height: partRow.availableHeight
                                        verticalAlignment: Text.AlignVCenter
                                        text: partRow.modelData.code
                                        elide: Text.ElideRight
                                        font.pixelSize: 14
                                        color: Theme.textOnSurface
                                    }
                                    Label {
                                        width: dialog.columnWidths[2]
                                        height: partRow.availableHeight
                                        verticalAlignment: Text.AlignVCenter
                                        horizontalAlignment: Text.AlignRight
                                        text: partRow.modelData.price
                                        font.pixelSize: 14
                                        color: Theme.textOnSurface
                                    }
                                    Label {
                                        width: dialog.columnWidths[3]
                                        height: partRow.availableHeight
                                        verticalAlignment: Text.AlignVCenter
                                        horizontalAlignment: Text.AlignRight
                                        text: partRow.modelData.stock
                                        elide: Text.ElideRight
                                        font.pixelSize: 14
                                        color: Theme.textOnSurface
                                    }
                                }
                                onClicked: dialog.form.selectRow(index)
                            }
                        }
                    }
                }
            }
            Flow {
                Layout.fillWidth: true
                Layout.topMargin: 8
                spacing: 16
                OutlinedField {
                    id: quantity
                    objectName: "partQuantityField"
                    width: 190
                    surfaceColor: dialog.surfaceColor
                    label: "Quantidade usada"
                    keyboard: "number"
                    text: dialog.form.quantityText
                    errorText: dialog.form.errorText
                    onEdited: text => dialog.form.quantityText = text
                    onAccepted: dialog.pressDefault()
                }
                Label {
                    width: Math.min(implicitWidth, parent.width)
                    height: quantity.height
                    verticalAlignment: Text.AlignVCenter
                    text: "Essa quantidade será descontada do estoque ao adicionar a peça."
                    wrapMode: Text.Wrap
                    font.pixelSize: 12
                    color: Theme.textOnSurfaceVariant
                }
            }
        }
    }
    footer: Item {
        implicitHeight: 72
        RowLayout {
            anchors.right: parent.right
            anchors.rightMargin: 24
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            RegistryButton {
                text: "Cancelar"
                onClicked: dialog.form.reject()
            }
            RegistryButton {
                id: addButton
                objectName: "confirmPartButton"
                filled: true
                enabled: dialog.form.canAdd
                text: "Adicionar"
                onClicked: dialog.form.submit()
            }
        }
    }
}
