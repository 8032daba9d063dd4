import QtQuick
import QtQuick.Controls
import KovraDunel

// One product: name, the stock and price line, the commercial line and the fiscal line, then the
// buttons and chips its state and the user's rights allow. The card itself has no tap action.
Rectangle {
    id: card
    // The list model's roles for this product's row.
    required property int index
    required property string name
    required property string stockLine
    required property string commercialLine
    required property string fiscalLine
    required property bool active
    required property bool inTest
    required property string activationText
    // On narrow cards the actions move under the texts so the lines keep their width.
    readonly property bool compact: width < 640
    objectName: "productCard"
    implicitHeight: layout.implicitHeight + 24
    radius: 12
    color: Theme.surfaceContainerLow
    border.width: 1
    border.color: Theme.outlineVariant

    Column {
        id: layout
        x: 16
        y: 12
        width: parent.width - 24
        spacing: 4

        Item {
            id: topRow
            width: parent.width
            height: Math.max(texts.implicitHeight, leading.height)
            Rectangle {
                id: leading
                width: 40
                height: 40
                radius: 20
                color: Theme.secondaryContainer
                Icon {
                    anchors.centerIn: parent
                    name: "inventory"
                    color: Theme.textOnSecondaryContainer
                }
            }
            ProductActions {
                id: inlineActions
                visible: !card.compact
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
            }
            Column {
                id: texts
                x: leading.width + 16
                width: topRow.width - x - (inlineActions.visible ? inlineActions.width + 8 : 0)
                spacing: 2
                Label {
                    objectName: "cardTitle"
                    width: parent.width
                    text: card.name
                    font.pixelSize: 16
                    font.weight: Font.Medium
                    color: Theme.textOnSurface
                    elide: Text.ElideRight
                }
                Label {
                    objectName: "stockLine"
                    width: parent.width
                    text: card.stockLine
                    font.pixelSize: 14
                    color: Theme.textOnSurfaceVariant
                    wrapMode: Text.Wrap
                }
                Label {
                    objectName: "commercialLine"
                    width: parent.width
                    text: card.commercialLine
                    font.pixelSize: 14
                    color: Theme.textOnSurfaceVariant
                    wrapMode: Text.Wrap
                }
                Label {
                    objectName: "fiscalLine"
                    width: parent.width
                    text: card.fiscalLine
                    font.pixelSize: 14
                    color: Theme.textOnSurfaceVariant
                    wrapMode: Text.Wrap
                }
            }
        }
        ProductActions {
            anchors.right: parent.right
            visible: card.compact && hasContent
        }
    }

    // The ids of the card, across the inline component's boundary (valid QML); Qt 6.4's qmllint cannot follow that.
    component ProductActions: Row {
        // From the conditions, not from the children's visibility, which is false while the row is hidden.
        readonly property bool hasContent: Stock.canManageProducts || Stock.canMoveStock
                                           || !card.active || card.inTest // qmllint disable unqualified
        spacing: 4
        IconButton {
            objectName: "editProductButton"
            visible: Stock.canManageProducts
            iconName: "edit"
            tip: "Editar produto e dados fiscais"
            anchors.verticalCenter: parent.verticalCenter
            onClicked: Stock.startEditProduct(card.index) // qmllint disable unqualified
        }
        IconButton {
            id: menuButton
            objectName: "activationMenuButton"
            visible: Stock.canManageProducts
            iconName: "more_vert"
            tip: "Ativar ou desativar produto"
            anchors.verticalCenter: parent.verticalCenter
            onClicked: activationMenu.open()
            Menu {
                id: activationMenu
                y: menuButton.height
                MenuItem {
                    objectName: "activationEntry"
                    text: card.activationText // qmllint disable unqualified
                    icon.source: ""
                    contentItem: Row {
                        spacing: 12
                        Icon {
                            name: card.active ? "pause" : "check_circle" // qmllint disable unqualified
                            size: 20
                            anchors.verticalCenter: parent.verticalCenter
                        }
                        Label {
                            text: card.activationText // qmllint disable unqualified
                            font.pixelSize: 14
                            color: Theme.textOnSurface
                            anchors.verticalCenter: parent.verticalCenter
                        }
                    }
                    onTriggered: Stock.startSetProductActive(card.index) // qmllint disable unqualified
                }
            }
        }
        ProductChip {
            objectName: "inactiveChip"
            visible: !card.active // qmllint disable unqualified
            text: "Inativo"
            tint: "#FF5722"
            anchors.verticalCenter: parent.verticalCenter
        }
        ProductChip {
            objectName: "inTestChip"
            visible: card.inTest // qmllint disable unqualified
            text: "Em teste"
            tint: "#FFC107"
            anchors.verticalCenter: parent.verticalCenter
        }
        IconButton {
            objectName: "movementButton"
            visible: Stock.canMoveStock
            iconName: "swap_vert"
            tip: "Movimentar estoque"
            anchors.verticalCenter: parent.verticalCenter
            onClicked: Stock.startMovement(card.index) // qmllint disable unqualified
        }
    }
}
