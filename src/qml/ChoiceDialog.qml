pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import KovraDunel

// A simple dialog of options; a tap chooses one and closes. Escape or a click outside dismisses.
AppDialog {
    id: dialog
    required property ChoiceForm form
    dialogForm: form
    objectName: "choiceDialog"
    // A list that scrolls once the options outgrow the window.
    ListView {
        id: options
        objectName: "choiceList"
        anchors.fill: parent
        implicitWidth: 360
        implicitHeight: contentHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: dialog.form.options
        ScrollBar.vertical: ScrollBar { policy: options.contentHeight > options.height ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded }
        delegate: ItemDelegate {
            required property string modelData
            required property int index
            objectName: "choice_" + index
            width: ListView.view.width
            text: modelData
            onClicked: dialog.form.choose(index)
        }
    }
}
