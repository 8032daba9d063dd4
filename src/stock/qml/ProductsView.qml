import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import KovraDunel

// The Estoque tab: the products that match the search, drawn lazily, and the buttons under the list.
ColumnLayout {
    id: root
    objectName: "productsView"
    spacing: 0

    SearchField {
        Layout.fillWidth: true
        Layout.leftMargin: 12
        Layout.rightMargin: 12
        Layout.topMargin: 12
        label: "Produto, código, marca, tipo ou fornecedor"
        text: Stock.productSearch.text
        onEdited: text => Stock.productSearch.text = text
    }

    Item {
        Layout.fillWidth: true
        Layout.fillHeight: true
        ListView {
            id: list
            objectName: "productList"
            anchors.fill: parent
            anchors.margins: 12
            clip: true
            spacing: 8
            model: Stock.productsView
            visible: count > 0
            ScrollBar.vertical: ScrollBar {}
            delegate: ProductCard {
                width: ListView.view.width
            }
        }
        Label {
            objectName: "emptyListText"
            anchors.centerIn: parent
            visible: list.count === 0
            width: Math.min(parent.width - 48, implicitWidth)
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            color: Theme.textOnSurfaceVariant
            text: Stock.emptyText
        }
    }

    Flow {
        objectName: "stockButtons"
        visible: nfeImportButton.visible || newProductButton.visible
        layoutDirection: Qt.RightToLeft
        spacing: 8
        Layout.fillWidth: true
        Layout.leftMargin: 12
        Layout.rightMargin: 12
        Layout.bottomMargin: 12
        RegistryButton {
            id: newProductButton
            objectName: "newProductButton"
            visible: Stock.canManageProducts
            filled: true
            iconName: "add"
            text: "Novo produto"
            onClicked: Stock.startAddProduct()
        }
        // The entry to the NF-e import: shown once the invoices subsystem has registered the
        // operation Stock.nfeImportOperation with the session, and only with "inventory.manage".
        RegistryButton {
            id: nfeImportButton
            objectName: "nfeImportButton"
            visible: Stock.canImportNfe
            outlined: true
            iconName: "file_upload"
            text: "Ler XML NF-e"
            onClicked: Stock.startNfeImport()
        }
    }
}
