pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import KovraDunel

// The service editor. "Salvar" checks the name and price while the dialog stays open.
AppDialog {
    id: dialog
    required property ServiceForm form
    dialogForm: form
    objectName: "serviceDialog"
    defaultButton: saveButton
    FormScrollView {
        id: scroll
        anchors.fill: parent
        implicitWidth: 460
        implicitHeight: Math.min(column.implicitHeight, 520)
        contentWidth: availableWidth
        clip: true
        ColumnLayout {
            id: column
            width: scroll.availableWidth
            spacing: 0
            Repeater {
                model: dialog.form.fields
                delegate: OutlinedField {
                    required property FormField modelData
                    Layout.fillWidth: true
                    surfaceColor: dialog.surfaceColor
                    label: modelData.label
                    text: modelData.text
                    keyboard: modelData.keyboard
                    onEdited: text => modelData.text = text
                    onAccepted: dialog.pressDefault()
                }
            }
            Switch {
                objectName: "activeSwitch"
                visible: dialog.form.editing
                text: "Serviço ativo"
                checked: dialog.form.active
                onToggled: dialog.form.active = checked
                Layout.topMargin: 8
            }
            Label {
                text: "A classificação e os tributos da NFS-e dependem da atividade e do município da empresa. O cadastro do serviço não calcula imposto."
                font.pixelSize: 12
                color: Theme.textOnSurfaceVariant
                wrapMode: Text.Wrap
                Layout.fillWidth: true
                Layout.topMargin: 12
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
                objectName: "saveServiceButton"
                filled: true
                text: "Salvar"
                onClicked: dialog.form.submit()
            }
        }
    }
}
