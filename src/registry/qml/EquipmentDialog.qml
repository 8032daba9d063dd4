import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// Equipment details or new equipment: the owner (a drop-down, or a read-only box when the caller
// chose the customer) and the text fields.
AppDialog {
    id: dialog
    objectName: "equipmentDialog"
    contentItem: ScrollView {
        id: scroll
        implicitWidth: dialog.form && dialog.form.creating ? 440 : 460
        implicitHeight: Math.min(column.implicitHeight, 520)
        contentWidth: availableWidth
        clip: true
        ColumnLayout {
            id: column
            width: scroll.availableWidth
            spacing: 0
            Label {
                visible: dialog.form ? !dialog.form.customerLocked : false
                text: "Cliente"
                font.pixelSize: 12
                color: Theme.textOnSurfaceVariant
                Layout.topMargin: 8
                Layout.leftMargin: 4
            }
            ComboBox {
                objectName: "customerSelector"
                visible: dialog.form ? !dialog.form.customerLocked : false
                enabled: dialog.form ? dialog.form.canManage : false
                model: dialog.form ? dialog.form.customerNames : []
                currentIndex: dialog.form ? dialog.form.customerIndex : -1
                displayText: currentIndex < 0 ? "" : currentText
                onActivated: index => dialog.form.customerIndex = index
                Layout.fillWidth: true
                Layout.rightMargin: 12
            }
            OutlinedField {
                objectName: "lockedCustomer"
                visible: dialog.form ? dialog.form.customerLocked : false
                label: "Cliente"
                text: dialog.form ? dialog.form.lockedCustomerName : ""
                enabled: false
                surfaceColor: dialog.surfaceColor
                Layout.fillWidth: true
                Layout.rightMargin: 12
            }
            Repeater {
                model: dialog.form ? dialog.form.fields : []
                delegate: OutlinedField {
                    required property var modelData
                    Layout.fillWidth: true
                    Layout.rightMargin: 12
                    surfaceColor: dialog.surfaceColor
                    label: modelData.label
                    text: modelData.text
                    enabled: modelData.enabled
                    lines: modelData.lines
                    onEdited: modelData.text = text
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
                text: dialog.form ? dialog.form.dismissText : ""
                onClicked: dialog.form.reject()
            }
            RegistryButton {
                objectName: "saveEquipmentButton"
                visible: dialog.form ? dialog.form.canManage : false
                filled: true
                text: dialog.form ? dialog.form.confirmText : ""
                onClicked: dialog.form.submit()
            }
        }
    }
}
