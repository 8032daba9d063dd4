import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import KovraDunel

// "Desativar produto?" / "Ativar produto?": what the change means, then "Cancelar" or the filled button.
AppDialog {
    id: dialog
    required property ProductActivationForm form
    dialogForm: form
    objectName: "productActivationDialog"
    defaultButton: confirmButton
    // Without a field to hold it, the keyboard focus rests on the text, where Enter confirms.
    onOpened: content.forceActiveFocus()
    Item {
        id: content
        anchors.fill: parent
        Keys.onReturnPressed: dialog.pressDefault()
        Keys.onEnterPressed: dialog.pressDefault()
        implicitWidth: 400
        implicitHeight: message.implicitHeight
        Label {
            id: message
            width: parent.width
            text: dialog.form.text
            wrapMode: Text.Wrap
            color: Theme.textOnSurfaceVariant
            font.pixelSize: 14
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
                id: confirmButton
                objectName: "confirmActivationButton"
                filled: true
                text: dialog.form.confirmText
                onClicked: dialog.form.submit()
            }
        }
    }
}
