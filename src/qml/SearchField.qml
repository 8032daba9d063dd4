import QtQuick

// The search field of a list: a search icon at the start and, while there is text, a clear button.
OutlinedField {
    id: field
    leadingIcon: "search"
    trailing: [
        IconButton {
            visible: field.text.length > 0
            iconName: "close"
            tip: "Limpar"
            implicitWidth: 40
            implicitHeight: 40
            onClicked: field.report("")
        }
    ]
}
