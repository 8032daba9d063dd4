pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import KovraDunel

// "Adicionar serviço à OS": choose a service of the catalogue, its quantity and unit price. "Adicionar"
// checks both numbers while the dialog stays open.
AppDialog {
    id: dialog
    required property OrderServiceForm form
    dialogForm: form
    objectName: "orderServiceDialog"
    defaultButton: addButton

    Item {
        anchors.fill: parent
        implicitWidth: 560
        implicitHeight: 500
        ColumnLayout {
            anchors.fill: parent
            spacing: 0
            SearchField {
                objectName: "serviceSearch"
                Layout.fillWidth: true
                surfaceColor: dialog.surfaceColor
                label: "Pesquisar serviço"
                text: dialog.form.searchText
                onEdited: text => dialog.form.searchText = text
                onAccepted: dialog.pressDefault()
            }
            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.topMargin: 8
                Label {
                    objectName: "serviceEmptyText"
                    anchors.centerIn: parent
                    visible: services.count === 0
                    text: "Nenhum serviço encontrado."
                    font.pixelSize: 14
                    color: Theme.textOnSurfaceVariant
                }
                ListView {
                    id: services
                    objectName: "serviceList"
                    anchors.fill: parent
                    clip: true
                    model: dialog.form.rows
                    boundsBehavior: Flickable.StopAtBounds
                    ScrollBar.vertical: ScrollBar {}
                    delegate: ItemDelegate {
                        id: serviceRow
                        required property var modelData // a serviceChoiceRow (Qt 6.4 QML takes no C++ value type as a property type)
                        required property int index
                        objectName: "serviceRow_" + index
                        width: ListView.view.width
                        leftPadding: 4
                        rightPadding: 16
                        contentItem: RowLayout {
                            spacing: 4
                            // The mark follows the form's choice; a click on it, or on the row, reports it.
                            RadioButton {
                                objectName: "serviceRadio_" + serviceRow.index
                                focusPolicy: Qt.NoFocus
                                checked: serviceRow.modelData.selected
                                onClicked: dialog.form.selectRow(serviceRow.index)
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 2
                                Label {
                                    Layout.fillWidth: true
                                    text: serviceRow.modelData.title
                                    elide: Text.ElideRight
                                    font.pixelSize: 16
                                    color: Theme.textOnSurface
                                }
                                Label {
                                    Layout.fillWidth: true
                                    text: serviceRow.modelData.subtitle
                                    elide: Text.ElideRight
                                    font.pixelSize: 14
                                    color: Theme.textOnSurfaceVariant
                                }
                            }
                        }
                        onClicked: dialog.form.selectRow(index)
                    }
                }
            }
            RowLayout {
                Layout.fillWidth: true
                Layout.topMargin: 8
                spacing: 12
                OutlinedField {
                    objectName: "serviceQuantityField"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    surfaceColor: dialog.surfaceColor
                    label: "Quantidade"
                    keyboard: "number"
                    text: dialog.form.quantityText
                    onEdited: text => dialog.form.quantityText = text
                    onAccepted: dialog.pressDefault()
                }
                OutlinedField {
                    objectName: "servicePriceField"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    surfaceColor: dialog.surfaceColor
                    label: "Preço unitário (R$)"
                    keyboard: "number"
                    text: dialog.form.priceText
                    onEdited: text => dialog.form.priceText = text
                    onAccepted: dialog.pressDefault()
                }
            }
            Label {
                objectName: "serviceDescription"
                Layout.fillWidth: true
                Layout.topMargin: 8
                horizontalAlignment: Text.AlignLeft
                text: dialog.form.descriptionText
                wrapMode: Text.Wrap
                maximumLineCount: 3
                elide: Text.ElideRight
                font.pixelSize: 12
                color: Theme.textOnSurfaceVariant
            }
        }
    }
    footer: Item {
        implicitHeight: 72
        RowLayout {
            anchors.right: parent.right
            anchors.rightMargin: 24
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            RegistryButton {
                text: "Cancelar"
                onClicked: dialog.form.reject()
            }
            RegistryButton {
                id: addButton
                objectName: "confirmServiceButton"
                filled: true
                text: "Adicionar"
                onClicked: dialog.form.submit()
            }
        }
    }
}
