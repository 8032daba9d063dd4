import QtQuick
import KovraDunel

// One field of the product editor: shows what its ProductField holds (text, starred label, error)
// and reports each edit to it.
OutlinedField {
    id: box
    required property ProductField productField
    objectName: "productField_" + productField.key
    label: productField.label
    text: productField.text
    errorText: productField.errorText
    keyboard: productField.keyboard
    onEdited: typed => box.productField.text = typed
}
