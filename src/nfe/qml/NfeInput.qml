import QtQuick
import KovraDunel

// One compact input of a new product in the NF-e review: shows what its NfeField holds (text, label,
// message under it) and reports each edit to it.
OutlinedField {
    id: box
    required property NfeField entry
    objectName: "nfeField_" + entry.name
    dense: true
    label: entry.label
    text: entry.text
    errorText: entry.errorText
    keyboard: entry.keyboard
    onEdited: typed => box.entry.text = typed
}
