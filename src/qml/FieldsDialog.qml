import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A dialog of plain fields with "Cancelar" and "Salvar". Escape or a click outside cancels.
AppDialog {
    id: dialog
    contentItem: ScrollView {
        implicitWidth: 440
        implicitHeight: Math.min(column.implicitHeight, 480)
        contentWidth: 440
        ColumnLayout {
            id: column
            width: 440
            spacing: 0
            Repeater {
                model: dialog.form ? dialog.form.fields : []
                delegate: OutlinedField {
                    required property var modelData
                    Layout.fillWidth: true
                    surfaceColor: dialog.surfaceColor
                    label: modelData.label
                    text: modelData.text
                    enabled: modelData.enabled
                    lines: modelData.lines
                    obscureText: modelData.obscureText
                    keyboard: modelData.keyboard
                    onEdited: modelData.text = text
                }
            }
        }
    }
    footer: DialogButtonBox {
        background: Item {}
        Button {
            text: "Cancelar"
            flat: true
            onClicked: dialog.form.reject()
        }
        Button {
            text: "Salvar"
            flat: true
            onClicked: dialog.form.submit()
        }
    }
}
