pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import KovraDunel

// "Selecionar cliente": type to find a customer among the first 30 matches.
AppDialog {
    id: dialog
    required property CustomerPickerForm form
    dialogForm: form
    objectName: "customerPickerDialog"
    onOpened: search.forceActiveFocus()
    Item {
        anchors.fill: parent
        implicitWidth: 480
        implicitHeight: 410
        ColumnLayout {
            anchors.fill: parent
            spacing: 0
            SearchField {
                id: search
                objectName: "customerSearch"
                Layout.fillWidth: true
                surfaceColor: dialog.surfaceColor
                label: "Pesquisar cliente"
                text: dialog.form.searchText
                onEdited: text => dialog.form.searchText = text
                // ↓ and ↑ mark a row of the results; Enter chooses it (or the only row the search left).
                onAccepted: dialog.form.chooseCurrent()
                Keys.onDownPressed: dialog.form.moveCurrent(1)
                Keys.onUpPressed: dialog.form.moveCurrent(-1)
            }
            Label {
                text: "Nome, CPF/CNPJ ou telefone"
                font.pixelSize: 12
                color: Theme.textOnSurfaceVariant
                Layout.leftMargin: 16
                Layout.topMargin: 4
            }
            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.topMargin: 8
                ListView {
                    id: list
                    anchors.fill: parent
                    clip: true
                    model: dialog.form.rows
                    visible: count > 0
                    currentIndex: dialog.form.currentRow
                    highlightFollowsCurrentItem: false
                    onCurrentIndexChanged: if (currentIndex >= 0) positionViewAtIndex(currentIndex, ListView.Contain)
                    ScrollBar.vertical: ScrollBar {}
                    delegate: PickerRow {
                        required property var modelData // a twoLineRow (Qt 6.4 QML takes no C++ value type as a property type)
                        required property int index
                        width: ListView.view.width
                        iconName: "person"
                        avatar: true
                        title: modelData.title
                        subtitle: modelData.subtitle
                        marked: index === dialog.form.currentRow
                        onChosen: dialog.form.choose(index)
                    }
                }
                Label {
                    objectName: "pickerEmptyText"
                    anchors.centerIn: parent
                    visible: text.length > 0
                    width: Math.min(parent.width - 32, implicitWidth)
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    color: Theme.textOnSurfaceVariant
                    text: dialog.form.emptyText
                }
            }
        }
    }
    footer: Item {
        implicitHeight: 72
        RegistryButton {
            anchors.right: parent.right
            anchors.rightMargin: 24
            anchors.verticalCenter: parent.verticalCenter
            text: "Cancelar"
            onClicked: dialog.form.reject()
        }
    }
}
