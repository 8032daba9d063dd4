import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import KovraDunel

// "Desativar serviço?": the service leaves new orders, its history stays.
AppDialog {
    id: dialog
    required property ServiceDeactivationForm form
    dialogForm: form
    objectName: "serviceDeactivationDialog"
    Item {
        anchors.fill: parent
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
                filled: true
                text: "Desativar"
                onClicked: dialog.form.submit()
            }
        }
    }
}
