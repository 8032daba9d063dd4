pragma ComponentBehavior: Bound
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
                row: card.index
                active: card.active
                inTest: card.inTest
                activationText: card.activationText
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
            row: card.index
            active: card.active
            inTest: card.inTest
            activationText: card.activationText
            anchors.right: parent.right
            visible: card.compact && hasContent
        }
    }

    // The card's actions and chips, placed beside the texts or under them; what they read of the card
    // is handed in where they are placed.
    component ProductActions: Row {
        id: actions
        required property int row
        required property bool active
        required property bool inTest
        required property string activationText
        // From the conditions, not from the children's visibility, which is false while the row is hidden.
        readonly property bool hasContent: Stock.canManageProducts || Stock.canMoveStock
                                           || !actions.active || actions.inTest
        spacing: 4
        IconButton {
            objectName: "editProductButton"
            visible: Stock.canManageProducts
            iconName: "edit"
            tip: "Editar produto e dados fiscais"
            anchors.verticalCenter: parent.verticalCenter
            onClicked: Stock.startEditProduct(actions.row)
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
                    text: actions.activationText
                    icon.source: ""
                    contentItem: Row {
                        spacing: 12
                        Icon {
                            name: actions.active ? "pause" : "check_circle"
                            size: 20
                            anchors.verticalCenter: parent.verticalCenter
                        }
                        Label {
                            text: actions.activationText
                            font.pixelSize: 14
                            color: Theme.textOnSurface
                            anchors.verticalCenter: parent.verticalCenter
                        }
                    }
                    onTriggered: Stock.startSetProductActive(actions.row)
                }
            }
        }
        ProductChip {
            objectName: "inactiveChip"
            visible: !actions.active
            text: "Inativo"
            tint: "#FF5722"
            anchors.verticalCenter: parent.verticalCenter
        }
        ProductChip {
            objectName: "inTestChip"
            visible: actions.inTest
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
            onClicked: Stock.startMovement(actions.row)
        }
    }
}
