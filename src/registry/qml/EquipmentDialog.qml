pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import KovraDunel

// Equipment details or new equipment: the owner (a drop-down, or a read-only box when the caller
// chose the customer) and the text fields.
AppDialog {
    id: dialog
    required property EquipmentForm form
    dialogForm: form
    objectName: "equipmentDialog"
    defaultButton: saveButton
    FormScrollView {
        id: scroll
        anchors.fill: parent
        implicitWidth: dialog.form.creating ? 440 : 460
        implicitHeight: Math.min(column.implicitHeight, 520)
        contentWidth: availableWidth
        clip: true
        ColumnLayout {
            id: column
            width: scroll.availableWidth
            spacing: 0
            Label {
                visible: !dialog.form.customerLocked
                text: "Cliente"
                font.pixelSize: 12
                color: Theme.textOnSurfaceVariant
                Layout.topMargin: 8
                Layout.leftMargin: 4
            }
            ComboBox {
                objectName: "customerSelector"
                visible: !dialog.form.customerLocked
                enabled: dialog.form.canManage
                model: dialog.form.customerNames
                currentIndex: dialog.form.customerIndex
                displayText: currentIndex < 0 ? "" : currentText
                onActivated: index => dialog.form.customerIndex = index
                Layout.fillWidth: true
            }
            OutlinedField {
                objectName: "lockedCustomer"
                visible: dialog.form.customerLocked
                label: "Cliente"
                text: dialog.form.lockedCustomerName
                enabled: false
                surfaceColor: dialog.surfaceColor
                Layout.fillWidth: true
            }
            Repeater {
                model: dialog.form.fields
                delegate: OutlinedField {
                    required property FormField modelData
                    Layout.fillWidth: true
                    surfaceColor: dialog.surfaceColor
                    label: modelData.label
                    text: modelData.text
                    enabled: modelData.enabled
                    lines: modelData.lines
                    onEdited: text => modelData.text = text
                    onAccepted: dialog.pressDefault()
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
                text: dialog.form.dismissText
                onClicked: dialog.form.reject()
            }
            RegistryButton {
                id: saveButton
                objectName: "saveEquipmentButton"
                visible: dialog.form.canManage
                filled: true
                text: dialog.form.confirmText
                onClicked: dialog.form.submit()
            }
        }
    }
}
