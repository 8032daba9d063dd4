import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import KovraDunel

// "Novo produto" / "Editar produto": commercial and fiscal data. Pairs stand side by side on a wide
// dialog and one under the other on a narrow one; "Salvar" validates while the dialog stays open.
AppDialog {
    id: dialog
    required property ProductForm form
    dialogForm: form
    objectName: "productDialog"
    defaultButton: saveButton
    FormScrollView {
        id: scroll
        objectName: "productScroll"
        anchors.fill: parent
        implicitWidth: 560
        implicitHeight: column.implicitHeight
        contentWidth: availableWidth
        clip: true
        ColumnLayout {
            id: column
            width: scroll.availableWidth
            spacing: 0

            Label {
                objectName: "errorBanner"
                visible: dialog.form.hasErrors
                text: "Corrija os campos destacados para salvar."
                color: Theme.error
                font.pixelSize: 14
                font.weight: Font.Medium
                wrapMode: Text.Wrap
                Layout.fillWidth: true
                Layout.bottomMargin: 4
            }
            RowLayout {
                spacing: 4
                Layout.fillWidth: true
                CheckBox {
                    id: inTestBox
                    objectName: "inTestBox"
                    checked: dialog.form.inTest
                    // The box shows what the form holds: its own toggle is handed to the form.
                    onToggled: {
                        const on = checked
                        checked = Qt.binding(() => dialog.form.inTest)
                        dialog.form.inTest = on
                    }
                    Layout.alignment: Qt.AlignTop
                }
                ColumnLayout {
                    spacing: 0
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignVCenter
                    Label {
                        text: "Em teste"
                        font.pixelSize: 16
                        color: Theme.textOnSurface
                    }
                    Label {
                        text: "Exibe um aviso ao lado deste produto no estoque."
                        font.pixelSize: 14
                        color: Theme.textOnSurfaceVariant
                        wrapMode: Text.Wrap
                        Layout.fillWidth: true
                    }
                    TapHandler { onTapped: dialog.form.inTest = !dialog.form.inTest }
                }
            }

            GridLayout {
                id: commercial
                columns: scroll.availableWidth >= 440 ? 2 : 1
                columnSpacing: 12
                rowSpacing: 0
                Layout.fillWidth: true
                ProductFieldBox { productField: dialog.form.field("name"); surfaceColor: dialog.surfaceColor; Layout.fillWidth: true; Layout.columnSpan: commercial.columns; onAccepted: dialog.pressDefault() }
                ProductFieldBox { productField: dialog.form.field("code"); surfaceColor: dialog.surfaceColor; Layout.fillWidth: true; Layout.columnSpan: commercial.columns; onAccepted: dialog.pressDefault() }
                ProductFieldBox { productField: dialog.form.field("ean"); surfaceColor: dialog.surfaceColor; Layout.fillWidth: true; Layout.columnSpan: commercial.columns; onAccepted: dialog.pressDefault() }
                ProductFieldBox { productField: dialog.form.field("brand"); surfaceColor: dialog.surfaceColor; Layout.fillWidth: true; Layout.preferredWidth: 1; onAccepted: dialog.pressDefault() }
                ProductFieldBox { productField: dialog.form.field("category"); surfaceColor: dialog.surfaceColor; Layout.fillWidth: true; Layout.preferredWidth: 1; onAccepted: dialog.pressDefault() }
                ProductFieldBox { productField: dialog.form.field("supplier_name"); surfaceColor: dialog.surfaceColor; Layout.fillWidth: true; Layout.preferredWidth: 1; onAccepted: dialog.pressDefault() }
                ProductFieldBox { productField: dialog.form.field("supplier_document"); surfaceColor: dialog.surfaceColor; Layout.fillWidth: true; Layout.preferredWidth: 1; onAccepted: dialog.pressDefault() }
                ProductFieldBox { productField: dialog.form.field("unit"); surfaceColor: dialog.surfaceColor; Layout.fillWidth: true; Layout.preferredWidth: 1; onAccepted: dialog.pressDefault() }
                ProductFieldBox { productField: dialog.form.field("min_stock"); surfaceColor: dialog.surfaceColor; Layout.fillWidth: true; Layout.preferredWidth: 1; onAccepted: dialog.pressDefault() }
                ProductFieldBox { productField: dialog.form.field("cost"); surfaceColor: dialog.surfaceColor; Layout.fillWidth: true; Layout.preferredWidth: 1; onAccepted: dialog.pressDefault() }
                ProductFieldBox { productField: dialog.form.field("price"); surfaceColor: dialog.surfaceColor; Layout.fillWidth: true; Layout.preferredWidth: 1; onAccepted: dialog.pressDefault() }
            }

            Label {
                text: "Dados fiscais"
                font.pixelSize: 16
                font.weight: Font.Bold
                color: Theme.textOnSurface
                Layout.topMargin: 16
            }
            Label {
                objectName: "fiscalNote"
                text: dialog.form.fiscalNote
                font.pixelSize: 12
                color: Theme.textOnSurfaceVariant
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }

            GridLayout {
                id: fiscal
                columns: commercial.columns
                columnSpacing: 12
                rowSpacing: 0
                Layout.fillWidth: true
                ProductFieldBox { productField: dialog.form.field("ncm"); surfaceColor: dialog.surfaceColor; Layout.fillWidth: true; Layout.preferredWidth: 1; onAccepted: dialog.pressDefault() }
                ProductFieldBox { productField: dialog.form.field("cest"); surfaceColor: dialog.surfaceColor; Layout.fillWidth: true; Layout.preferredWidth: 1; onAccepted: dialog.pressDefault() }
                ProductFieldBox { productField: dialog.form.field("cfop"); surfaceColor: dialog.surfaceColor; Layout.fillWidth: true; Layout.preferredWidth: 1; onAccepted: dialog.pressDefault() }
                ProductFieldBox { productField: dialog.form.field("origin"); surfaceColor: dialog.surfaceColor; Layout.fillWidth: true; Layout.preferredWidth: 1; onAccepted: dialog.pressDefault() }
                ProductFieldBox { productField: dialog.form.field("icms_cst"); surfaceColor: dialog.surfaceColor; Layout.fillWidth: true; Layout.preferredWidth: 1; onAccepted: dialog.pressDefault() }
                ProductFieldBox { productField: dialog.form.field("pis_cst"); surfaceColor: dialog.surfaceColor; Layout.fillWidth: true; Layout.preferredWidth: 1; onAccepted: dialog.pressDefault() }
                ProductFieldBox { productField: dialog.form.field("cofins_cst"); surfaceColor: dialog.surfaceColor; Layout.fillWidth: true; Layout.preferredWidth: 1; onAccepted: dialog.pressDefault() }
                ProductFieldBox { productField: dialog.form.field("ipi_cst"); surfaceColor: dialog.surfaceColor; Layout.fillWidth: true; Layout.preferredWidth: 1; onAccepted: dialog.pressDefault() }
                ProductFieldBox { productField: dialog.form.field("icms_rate"); surfaceColor: dialog.surfaceColor; Layout.fillWidth: true; Layout.preferredWidth: 1; onAccepted: dialog.pressDefault() }
                ProductFieldBox { productField: dialog.form.field("pis_rate"); surfaceColor: dialog.surfaceColor; Layout.fillWidth: true; Layout.preferredWidth: 1; onAccepted: dialog.pressDefault() }
                ProductFieldBox { productField: dialog.form.field("cofins_rate"); surfaceColor: dialog.surfaceColor; Layout.fillWidth: true; Layout.preferredWidth: 1; onAccepted: dialog.pressDefault() }
                ProductFieldBox { productField: dialog.form.field("ipi_rate"); surfaceColor: dialog.surfaceColor; Layout.fillWidth: true; Layout.preferredWidth: 1; onAccepted: dialog.pressDefault() }
            }

            Label {
                objectName: "balanceLine"
                visible: dialog.form.editing
                text: dialog.form.balanceLine
                font.pixelSize: 14
                color: Theme.textOnSurfaceVariant
                wrapMode: Text.Wrap
                Layout.fillWidth: true
                Layout.topMargin: 12
                Layout.bottomMargin: 4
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
                id: saveButton
                objectName: "saveProductButton"
                filled: true
                text: "Salvar"
                onClicked: dialog.form.submit()
            }
        }
    }
}
