pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import KovraDunel

// One invoice line in the NF-e review: a matched product (inventory icon), a repeated bar code (link
// icon), or a new product with its inputs in rows of two.
Rectangle {
    id: card
    required property NfeLineCard modelData
    readonly property bool newProduct: modelData.kind === NfeLineCard.NewProduct
    signal fieldAccepted()
    // Tab left the card's first (backward) or last (forward) input.
    signal tabbedOut(bool forward)

    // Tab between the inputs of the card, in their order; past its ends the review moves to the next
    // card (the list makes a card only when it comes near the view, so the window's chain cannot).
    function tabFrom(index, forward) {
        const next = index + (forward ? 1 : -1)
        if (next >= 0 && next < inputs.count)
            inputs.itemAt(next).forceActiveFocus()
        else
            card.tabbedOut(forward)
    }
    function focusInput(first) {
        if (inputs.count > 0)
            inputs.itemAt(first ? 0 : inputs.count - 1).forceActiveFocus()
    }
    objectName: newProduct ? "newProductCard" : (modelData.kind === NfeLineCard.Matched ? "matchedCard" : "repeatedCard")
    implicitHeight: column.implicitHeight + 24
    radius: 12
    color: Theme.surfaceContainerLow
    border.color: Theme.outlineVariant

    ColumnLayout {
        id: column
        x: 16
        y: 12
        width: parent.width - 32
        spacing: 4

        RowLayout {
            spacing: 12
            Layout.fillWidth: true
            Icon {
                visible: !card.newProduct
                name: card.modelData.kind === NfeLineCard.Matched ? "inventory_2" : "link"
                color: Theme.primary
                Layout.alignment: Qt.AlignTop
            }
            Label {
                objectName: "nfeCardTitle"
                text: card.modelData.title
                font.pixelSize: 15
                font.weight: card.newProduct ? Font.Bold : Font.Medium
                color: Theme.textOnSurface
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
        }
        Label {
            objectName: "nfeCardSubtitle"
            text: card.modelData.subtitle
            font.pixelSize: 13
            color: Theme.textOnSurfaceVariant
            wrapMode: Text.Wrap
            Layout.fillWidth: true
            Layout.leftMargin: card.newProduct ? 0 : 36
        }
        GridLayout {
            visible: card.newProduct
            columns: 2
            columnSpacing: 12
            rowSpacing: 0
            Layout.fillWidth: true
            Layout.topMargin: 4
            Repeater {
                id: inputs
                model: card.modelData.fields
                delegate: NfeInput {
                    required property NfeField modelData
                    required property int index
                    entry: modelData
                    leadsTab: true
                    onTabbed: forward => card.tabFrom(index, forward)
                    surfaceColor: Theme.surfaceContainerLow
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    Layout.alignment: Qt.AlignTop
                    onAccepted: card.fieldAccepted()
                }
            }
        }
    }
}
