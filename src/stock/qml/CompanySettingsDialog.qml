import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import KovraDunel

// "Configurações da empresa": whether products need a sale price and fiscal data.
AppDialog {
    id: dialog
    required property CompanySettingsForm form
    dialogForm: form
    objectName: "companySettingsDialog"
    defaultButton: saveButton
    // Without a text field, the focus rests on the content, and Enter from there or from a switch saves.
    onOpened: column.forceActiveFocus()
    FormScrollView {
        id: scroll
        anchors.fill: parent
        implicitWidth: 480
        implicitHeight: column.implicitHeight
        contentWidth: availableWidth
        clip: true
        ColumnLayout {
            id: column
            width: scroll.availableWidth
            spacing: 8
            Keys.onReturnPressed: dialog.pressDefault()
            Keys.onEnterPressed: dialog.pressDefault()
            Label {
                text: "Cadastro de produtos"
                font.pixelSize: 16
                font.weight: Font.Bold
                color: Theme.textOnSurface
            }
            SettingSwitch {
                objectName: "requirePriceSwitch"
                title: "Exigir preço de venda"
                subtitle: "Quando desligado, produtos podem ser cadastrados sem preço para controle de estoque."
                checked: dialog.form.requirePrice
                onToggled: on => dialog.form.requirePrice = on
                Layout.fillWidth: true
            }
            SettingSwitch {
                objectName: "requireFiscalSwitch"
                title: "Exigir dados fiscais"
                subtitle: "Quando desligado, NCM, CFOP, CST/CSOSN e alíquotas podem ficar em branco."
                checked: dialog.form.requireFiscalData
                onToggled: on => dialog.form.requireFiscalData = on
                Layout.fillWidth: true
            }
            Label {
                text: "Descrição, unidade e dados necessários ao controle de estoque continuam disponíveis. Os dados fiscais poderão ser preenchidos depois."
                font.pixelSize: 12
                color: Theme.textOnSurfaceVariant
                wrapMode: Text.Wrap
                Layout.fillWidth: true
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
                objectName: "saveSettingsButton"
                filled: true
                text: "Salvar"
                onClicked: dialog.form.submit()
            }
        }
    }
}
