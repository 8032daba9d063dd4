import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The service editor. "Salvar" checks the name and price while the dialog stays open.
AppDialog {
    id: dialog
    objectName: "serviceDialog"
    contentItem: ScrollView {
        id: scroll
        implicitWidth: 460
        implicitHeight: Math.min(column.implicitHeight, 520)
        contentWidth: availableWidth
        clip: true
        ColumnLayout {
            id: column
            width: scroll.availableWidth
            spacing: 0
            Repeater {
                model: dialog.form ? dialog.form.fields : []
                delegate: OutlinedField {
                    required property var modelData
                    Layout.fillWidth: true
                    Layout.rightMargin: 12
                    surfaceColor: dialog.surfaceColor
                    label: modelData.label
                    text: modelData.text
                    keyboard: modelData.keyboard
                    onEdited: modelData.text = text
                    onAccepted: dialog.form.submit()
                }
            }
            Switch {
                objectName: "activeSwitch"
                visible: dialog.form ? dialog.form.editing : false
                text: "Serviço ativo"
                checked: dialog.form ? dialog.form.active : true
                onToggled: dialog.form.active = checked
                Layout.topMargin: 8
            }
            Label {
                text: "A classificação e os tributos da NFS-e dependem da atividade e do município da empresa. O cadastro do serviço não calcula imposto."
                font.pixelSize: 12
                color: Theme.textOnSurfaceVariant
                wrapMode: Text.Wrap
                Layout.fillWidth: true
                Layout.rightMargin: 12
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
                objectName: "saveServiceButton"
                filled: true
                text: "Salvar"
                onClicked: dialog.form.submit()
            }
        }
    }
}
