import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A simple dialog of options; a tap chooses one and closes. Escape or a click outside dismisses.
AppDialog {
    id: dialog
    objectName: "choiceDialog"
    contentItem: ColumnLayout {
        implicitWidth: 360
        spacing: 0
        Repeater {
            model: dialog.form ? dialog.form.options : []
            delegate: ItemDelegate {
                required property string modelData
                required property int index
                objectName: "choice_" + index
                Layout.fillWidth: true
                text: modelData
                onClicked: dialog.form.choose(index)
            }
        }
    }
}
