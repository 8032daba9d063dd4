import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// "Nova ordem de serviço": customer and equipment boxes with their pickers, the complaint, the due
// date, what came with the equipment, its password (or that it has none) and up to 10 photos.
AppDialog {
    id: dialog
    objectName: "newOrderDialog"
    contentItem: ScrollView {
        id: scroll
        objectName: "newOrderScroll"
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
                Layout.rightMargin: 12
                Layout.topMargin: 4
                iconName: "person"
                heading: "Cliente *"
                text: dialog.form ? dialog.form.customerName : ""
                muted: dialog.form ? !dialog.form.customerShown : true
                detail: dialog.form ? dialog.form.customerPhone : ""
            }
            RowLayout {
                Layout.alignment: Qt.AlignRight
                Layout.rightMargin: 12
                Layout.topMargin: 4
                spacing: 4
                RegistryButton {
                    objectName: "pickCustomerButton"
                    outlined: true
                    iconName: "search"
                    text: dialog.form ? dialog.form.customerButtonText : ""
                    onClicked: dialog.form.pickCustomer()
                }
                IconButton {
                    objectName: "registerCustomerButton"
                    visible: dialog.form ? dialog.form.canAddCustomer : false
                    iconName: "person_add"
                    tip: "Cadastrar cliente"
                    onClicked: dialog.form.registerCustomer()
                }
                IconButton {
                    objectName: "editCustomerButton"
                    visible: dialog.form ? dialog.form.canEditCustomer : false
                    iconName: "edit"
                    tip: "Editar cliente selecionado"
                    onClicked: dialog.form.editCustomer()
                }
            }

            RecordBox {
                objectName: "equipmentBox"
                Layout.fillWidth: true
                Layout.rightMargin: 12
                Layout.topMargin: 12
                iconName: "devices_other"
                heading: "Equipamento (opcional)"
                text: dialog.form ? dialog.form.equipmentText : ""
                muted: dialog.form ? !dialog.form.equipmentShown : true
            }
            RowLayout {
                Layout.alignment: Qt.AlignRight
                Layout.rightMargin: 12
                Layout.topMargin: 4
                spacing: 4
                RegistryButton {
                    objectName: "pickEquipmentButton"
                    outlined: true
                    iconName: "search"
                    enabled: dialog.form ? dialog.form.equipmentButtonEnabled : false
                    text: dialog.form ? dialog.form.equipmentButtonText : ""
                    onClicked: dialog.form.pickEquipment()
                }
                IconButton {
                    objectName: "editEquipmentButton"
                    visible: dialog.form ? dialog.form.canEditEquipment : false
                    iconName: "edit"
                    tip: "Editar equipamento selecionado"
                    onClicked: dialog.form.editEquipment()
                }
            }

            OutlinedField {
                objectName: "complaintField"
                Layout.fillWidth: true
                Layout.rightMargin: 12
                Layout.topMargin: 8
                surfaceColor: dialog.surfaceColor
                label: dialog.form ? dialog.form.complaint.label : ""
                text: dialog.form ? dialog.form.complaint.text : ""
                lines: 3
                onEdited: dialog.form.complaint.text = text
            }
            RegistryButton {
                objectName: "dueDayButton"
                Layout.topMargin: 8
                outlined: true
                iconName: "calendar_today"
                text: dialog.form ? dialog.form.dueButtonText : ""
                onClicked: dialog.form.pickDueDay()
            }
            OutlinedField {
                Layout.fillWidth: true
                Layout.rightMargin: 12
                surfaceColor: dialog.surfaceColor
                label: dialog.form ? dialog.form.accompaniedItems.label : ""
                text: dialog.form ? dialog.form.accompaniedItems.text : ""
                lines: 2
                onEdited: dialog.form.accompaniedItems.text = text
            }
            OutlinedField {
                objectName: "passwordField"
                visible: dialog.form ? !dialog.form.noPassword : true
                Layout.fillWidth: true
                Layout.rightMargin: 12
                surfaceColor: dialog.surfaceColor
                label: dialog.form ? dialog.form.password.label : ""
                text: dialog.form ? dialog.form.password.text : ""
                onEdited: dialog.form.password.text = text
            }
            CheckBox {
                objectName: "noPasswordBox"
                text: "Equipamento não possui senha"
                checked: dialog.form ? dialog.form.noPassword : false
                onToggled: dialog.form.noPassword = checked
                Layout.topMargin: 4
            }
            RegistryButton {
                objectName: "photosButton"
                outlined: true
                iconName: "add_photo_alternate"
                text: dialog.form ? dialog.form.photosButtonText : ""
                onClicked: dialog.form.pickPhotos()
            }
            Flow {
                objectName: "photoChips"
                visible: dialog.form ? dialog.form.photoNames.length > 0 : false
                Layout.fillWidth: true
                Layout.rightMargin: 12
                Layout.topMargin: 8
                Layout.bottomMargin: 8
                spacing: 8
                Repeater {
                    model: dialog.form ? dialog.form.photoNames : []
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
                objectName: "createOrderButton"
                filled: true
                text: "Criar"
                onClicked: dialog.form.submit()
            }
        }
    }
}
