pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import KovraDunel

// "Selecionar equipamento": the chosen customer's equipment, no equipment, or a new one.
AppDialog {
    id: dialog
    required property EquipmentPickerForm form
    dialogForm: form
    objectName: "equipmentPickerDialog"
    onOpened: search.forceActiveFocus()
    Item {
        anchors.fill: parent
        implicitWidth: 480
        implicitHeight: 370
        ColumnLayout {
            anchors.fill: parent
            spacing: 0
            SearchField {
                id: search
                objectName: "equipmentSearch"
                Layout.fillWidth: true
                surfaceColor: dialog.surfaceColor
                label: "Pesquisar equipamento deste cliente"
                text: dialog.form.searchText
                onEdited: text => dialog.form.searchText = text
                // Enter chooses the row when the search left exactly one.
                onAccepted: if (dialog.form.rows.length === 1) dialog.form.choose(0)
            }
            Label {
                text: "Tipo, marca, modelo ou série"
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
                    ScrollBar.vertical: ScrollBar {}
                    delegate: PickerRow {
                        required property var modelData // a twoLineRow (Qt 6.4 QML takes no C++ value type as a property type)
                        required property int index
                        width: ListView.view.width
                        iconName: "devices_other"
                        title: modelData.title
                        subtitle: modelData.subtitle
                        onChosen: dialog.form.choose(index)
                    }
                }
                Label {
                    objectName: "pickerEmptyText"
                    anchors.centerIn: parent
                    visible: list.count === 0
                    width: Math.min(parent.width - 32, implicitWidth)
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    color: Theme.textOnSurfaceVariant
                    text: "Este cliente ainda não tem equipamentos cadastrados."
                }
            }
        }
    }
    footer: Item {
        implicitHeight: actions.implicitHeight + 32
        // Stacked: the three actions never fit side by side in the picker's width.
        ColumnLayout {
            id: actions
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.topMargin: 16
            anchors.rightMargin: 24
            spacing: 4
            RegistryButton {
                objectName: "noEquipmentButton"
                Layout.alignment: Qt.AlignRight
                text: "Continuar sem equipamento"
                onClicked: dialog.form.continueWithoutEquipment()
            }
            RegistryButton {
                objectName: "registerEquipmentButton"
                Layout.alignment: Qt.AlignRight
                visible: dialog.form.canRegister
                outlined: true
                iconName: "add"
                text: "Cadastrar para este cliente"
                onClicked: dialog.form.registerForCustomer()
            }
            RegistryButton {
                Layout.alignment: Qt.AlignRight
                text: "Cancelar"
                onClicked: dialog.form.reject()
            }
        }
    }
}
