pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import KovraDunel

// A dialog of plain fields with "Cancelar" and the filled "Salvar". Escape or a click outside cancels;
// Enter in a one-line field saves.
AppDialog {
    id: dialog
    required property FieldsForm form
    dialogForm: form
    objectName: "fieldsDialog"
    defaultButton: saveButton
    FormScrollView {
        id: scroll
        anchors.fill: parent
        implicitWidth: 440
        implicitHeight: Math.min(column.implicitHeight, 480)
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
                    enabled: modelData.enabled
                    lines: modelData.lines
                    obscureText: modelData.obscureText
                    keyboard: modelData.keyboard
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
                text: "Cancelar"
                onClicked: dialog.form.reject()
            }
            RegistryButton {
                id: saveButton
                objectName: "fieldsSaveButton"
                filled: true
                text: "Salvar"
                onClicked: dialog.form.submit()
            }
        }
    }
}
