pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import KovraDunel

// "Nova ordem de serviço": customer and equipment boxes with their pickers, the complaint, the due
// date, what came with the equipment, its password (or that it has none) and up to 10 photos.
AppDialog {
    id: dialog
    required property NewOrderForm form
    dialogForm: form
    objectName: "newOrderDialog"
    defaultButton: createButton
    FormScrollView {
        id: scroll
        objectName: "newOrderScroll"
        anchors.fill: parent
        implicitWidth: 560
        implicitHeight: column.implicitHeight
        contentWidth: availableWidth
        clip: true
        ColumnLayout {
            id: column
            width: scroll.availableWidth
            spacing: 0

            RecordBox {
                objectName: "customerBox"
                Layout.fillWidth: true
                Layout.topMargin: 4
                iconName: "person"
                heading: "Cliente *"
                text: dialog.form.customerName
                muted: !dialog.form.customerShown
                detail: dialog.form.customerPhone
            }
            RowLayout {
                Layout.alignment: Qt.AlignRight
                Layout.topMargin: 4
                spacing: 4
                RegistryButton {
                    objectName: "pickCustomerButton"
                    outlined: true
                    iconName: "search"
                    text: dialog.form.customerButtonText
                    onClicked: dialog.form.pickCustomer()
                }
                IconButton {
                    objectName: "registerCustomerButton"
                    visible: dialog.form.canAddCustomer
                    iconName: "person_add"
                    tip: "Cadastrar cliente"
                    onClicked: dialog.form.registerCustomer()
                }
                IconButton {
                    objectName: "editCustomerButton"
                    visible: dialog.form.canEditCustomer
                    iconName: "edit"
                    tip: "Editar cliente selecionado"
                    onClicked: dialog.form.editCustomer()
                }
            }

            RecordBox {
                objectName: "equipmentBox"
                Layout.fillWidth: true
                Layout.topMargin: 12
                iconName: "devices_other"
                heading: "Equipamento (opcional)"
                text: dialog.form.equipmentText
                muted: !dialog.form.equipmentShown
            }
            RowLayout {
                Layout.alignment: Qt.AlignRight
                Layout.topMargin: 4
                spacing: 4
                RegistryButton {
                    objectName: "pickEquipmentButton"
                    outlined: true
                    iconName: "search"
                    enabled: dialog.form.equipmentButtonEnabled
                    text: dialog.form.equipmentButtonText
                    onClicked: dialog.form.pickEquipment()
                }
                IconButton {
                    objectName: "editEquipmentButton"
                    visible: dialog.form.canEditEquipment
                    iconName: "edit"
                    tip: "Editar equipamento selecionado"
                    onClicked: dialog.form.editEquipment()
                }
            }

            OutlinedField {
                objectName: "complaintField"
                Layout.fillWidth: true
                Layout.topMargin: 8
                surfaceColor: dialog.surfaceColor
                label: dialog.form.complaint.label
                text: dialog.form.complaint.text
                lines: 3
                onEdited: text => dialog.form.complaint.text = text
            }
            RegistryButton {
                objectName: "dueDayButton"
                Layout.topMargin: 8
                outlined: true
                iconName: "calendar_today"
                text: dialog.form.dueButtonText
                onClicked: dialog.form.pickDueDay()
            }
            OutlinedField {
                Layout.fillWidth: true
                surfaceColor: dialog.surfaceColor
                label: dialog.form.accompaniedItems.label
                text: dialog.form.accompaniedItems.text
                lines: 2
                onEdited: text => dialog.form.accompaniedItems.text = text
            }
            OutlinedField {
                objectName: "passwordField"
                visible: !dialog.form.noPassword
                Layout.fillWidth: true
                surfaceColor: dialog.surfaceColor
                label: dialog.form.password.label
                text: dialog.form.password.text
                onEdited: text => dialog.form.password.text = text
                onAccepted: dialog.pressDefault()
            }
            CheckBox {
                objectName: "noPasswordBox"
                text: "Equipamento não possui senha"
                checked: dialog.form.noPassword
                onToggled: dialog.form.noPassword = checked
                Layout.topMargin: 4
            }
            RegistryButton {
                objectName: "photosButton"
                outlined: true
                iconName: "add_photo_alternate"
                text: dialog.form.photosButtonText
                onClicked: dialog.form.pickPhotos()
            }
            Flow {
                objectName: "photoChips"
                visible: dialog.form.photoNames.length > 0
                Layout.fillWidth: true
                Layout.topMargin: 8
                Layout.bottomMargin: 8
                spacing: 8
                Repeater {
                    model: dialog.form.photoNames
                    delegate: PhotoChip {
                        required property string modelData
                        required property int index
                        removable: true
                        text: modelData
                        onRemoveClicked: dialog.form.removePhoto(index)
                    }
                }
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
                id: createButton
                objectName: "createOrderButton"
                filled: true
                text: "Criar"
                onClicked: dialog.form.submit()
            }
        }
    }
}
