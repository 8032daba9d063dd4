import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import KovraDunel

// "Movimentar <produto>": the kind of movement and the quantity, checked by the form.
AppDialog {
    id: dialog
    required property MovementForm form
    dialogForm: form
    objectName: "movementDialog"
    defaultButton: confirmButton
    FormScrollView {
        id: scroll
        anchors.fill: parent
        implicitWidth: 360
        implicitHeight: column.implicitHeight
        contentWidth: availableWidth
        clip: true
        ColumnLayout {
            id: column
            width: scroll.availableWidth
            spacing: 0
            ComboBox {
                objectName: "kindSelector"
                model: dialog.form.kindLabels
                currentIndex: dialog.form.kindIndex
                onActivated: index => dialog.form.kindIndex = index
                Layout.fillWidth: true
            }
            OutlinedField {
                objectName: "quantityField"
                Layout.fillWidth: true
                surfaceColor: dialog.surfaceColor
                label: dialog.form.quantity.label
                text: dialog.form.quantity.text
                keyboard: dialog.form.quantity.keyboard
                errorText: dialog.form.errorText
                onEdited: text => dialog.form.quantity.text = text
                onAccepted: dialog.pressDefault()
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
                id: confirmButton
                objectName: "confirmMovementButton"
                filled: true
                text: "Confirmar"
                onClicked: dialog.form.submit()
            }
        }
    }
}
