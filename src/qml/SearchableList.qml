import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A search field over a lazily drawn list, or the text for an empty list.
ColumnLayout {
    id: root
    property string label
    property string searchText
    // The rows: a RecordListModel in the tabs, any model a view takes elsewhere.
    property var model
    property int count: list.count
    property Component delegate
    // What an empty list says while no search is typed.
    property string emptyText: "Ainda não há registros."
    signal searchEdited(string text)
    spacing: 0

    SearchField {
        Layout.fillWidth: true
        Layout.leftMargin: 12
        Layout.rightMargin: 12
        Layout.topMargin: 12
        label: root.label
        text: root.searchText
        onEdited: text => root.searchEdited(text)
    }

    Item {
        Layout.fillWidth: true
        Layout.fillHeight: true
        ListView {
            id: list
            objectName: "recordList"
            anchors.fill: parent
            anchors.margins: 12
            clip: true
            spacing: 8
            // Room under the last card for the floating action button, however the end is reached.
            footer: Item { width: 1; height: 88 }
            model: root.model
            delegate: root.delegate
            visible: count > 0
            ScrollBar.vertical: ScrollBar {}
        }
        Label {
            objectName: "emptyListText"
            anchors.centerIn: parent
            visible: list.count === 0
            width: Math.min(parent.width - 48, implicitWidth)
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            color: Theme.textOnSurfaceVariant
            text: root.searchText.length > 0 ? "Nenhum resultado para “" + root.searchText + "”."
                                             : root.emptyText
        }
    }
}
