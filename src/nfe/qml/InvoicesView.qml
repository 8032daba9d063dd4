import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import KovraDunel

// The NF-e history tab: a note on where invoices enter, then the imports that match the search, each
// opening its detail.
ColumnLayout {
    objectName: "invoicesView"
    spacing: 0

    Label {
        objectName: "invoicesNote"
        text: "Esta tela guarda o histórico das NF-e importadas. Para dar entrada de um XML novo, abra Estoque e toque em “Ler XML NF-e”."
        horizontalAlignment: Text.AlignLeft
        wrapMode: Text.Wrap
        font.pixelSize: 14
        color: Theme.textOnSurfaceVariant
        Layout.fillWidth: true
        Layout.leftMargin: 12
        Layout.topMargin: 12
        Layout.rightMargin: 12
    }

    SearchableList {
        Layout.fillWidth: true
        Layout.fillHeight: true
        label: "Fornecedor, CNPJ, número da NF-e ou produto"
        searchText: Invoices.invoiceSearch.text
        emptyText: "Ainda não há NF-e importada."
        model: Invoices.invoicesView
        onSearchEdited: text => Invoices.invoiceSearch.text = text
        delegate: RegistryCard {
            objectName: "invoiceCard"
            required title
            required subtitle
            required property int index
            width: ListView.view.width
            iconName: "receipt_long"
            subtitleLines: 3
            onOpened: Invoices.startShowInvoice(index)
        }
    }
}
