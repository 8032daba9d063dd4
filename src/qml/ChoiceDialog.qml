import QtQuick
import QtQuick.Controls

// A simple dialog of options; a tap chooses one and closes. Escape or a click outside dismisses.
AppDialog {
    id: dialog
    objectName: "choiceDialog"
    contentItem: Item {
        implicitWidth: 360
        implicitHeight: options.implicitHeight
        Column {
        id: options
        Repeater {
            model: dialog.form ? dialog.form.options : []
            delegate: ItemDelegate {
                required property string modelData
                required property int index
                objectName: "choice_" + index
                width: 360
                text: modelData
                onClicked: dialog.form.choose(index)
            }
        }
        }
    }
}
