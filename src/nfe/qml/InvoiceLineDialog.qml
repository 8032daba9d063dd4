import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import KovraDunel

// One line of an imported NF-e: its codes and quantities, then the product's fiscal data and the
// line's taxes as the invoice states them, each in a section that opens and closes, as selectable JSON.
AppDialog {
    id: dialog
    required property InvoiceLineForm form
    dialogForm: form
    objectName: "invoiceLineDialog"
    defaultButton: closeButton

    FormScrollView {
        id: scroll
        objectName: "invoiceLineScroll"
        anchors.fill: parent
        implicitWidth: 680
        implicitHeight: 500
        ColumnLayout {
            width: scroll.availableWidth
            spacing: 4
            Label {
                objectName: "lineCodes"
                text: dialog.form.codesLine
                font.pixelSize: 14
                color: Theme.textOnSurface
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
            Label {
                objectName: "lineFiscalCodes"
                text: dialog.form.fiscalCodesLine
                font.pixelSize: 14
                color: Theme.textOnSurface
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
            Label {
                objectName: "lineQuantity"
                text: dialog.form.quantityLine
                font.pixelSize: 14
                color: Theme.textOnSurface
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
            JsonSection {
                objectName: "productDataSection"
                title: "Dados fiscais originais do produto"
                json: dialog.form.productData
                expanded: dialog.form.productDataOpen
                onToggled: dialog.form.productDataOpen = !dialog.form.productDataOpen
                Layout.fillWidth: true
                Layout.topMargin: 8
            }
            JsonSection {
                objectName: "taxDataSection"
                title: "Tributos destacados na NF-e"
                json: dialog.form.taxData
                expanded: dialog.form.taxDataOpen
                onToggled: dialog.form.taxDataOpen = !dialog.form.taxDataOpen
                Layout.fillWidth: true
            }
        }
    }

    footer: Item {
        implicitHeight: 72
        RegistryButton {
            id: closeButton
            objectName: "invoiceLineCloseButton"
            anchors.right: parent.right
            anchors.rightMargin: 24
            anchors.verticalCenter: parent.verticalCenter
            text: "Fechar"
            onClicked: dialog.form.reject()
        }
    }
}
