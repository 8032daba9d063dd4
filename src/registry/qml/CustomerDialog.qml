pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import KovraDunel

// Customer details: the five fields (read-only without the manage right), the customer's equipment
// and first orders; a tap on an order closes this dialog and opens the order.
AppDialog {
    id: dialog
    required property CustomerForm form
    dialogForm: form
    objectName: "customerDialog"
    defaultButton: saveButton
    FormScrollView {
        id: scroll
        anchors.fill: parent
        implicitWidth: 560
        implicitHeight: 620
        contentWidth: availableWidth
        clip: true
        ColumnLayout {
            width: scroll.availableWidth
            spacing: 0
            Repeater {
                model: dialog.form.fields
                delegate: OutlinedField {
                    required property FormField modelData
                    Layout.fillWidth: true
                    surfaceColor: dialog.surfaceColor
                    label: modelData.label
                    text: modelData.text
                    enabled: modelData.enabled
                    onEdited: text => modelData.text = text
                    onAccepted: dialog.pressDefault()
                }
            }

            Label {
                text: "Equipamentos cadastrados"
                font.bold: true
                font.pixelSize: 16
                color: Theme.textOnSurface
                Layout.topMargin: 20
                Layout.bottomMargin: 4
            }
            Repeater {
                model: dialog.form.equipmentRows
                delegate: RowLayout {
                    id: equipmentRow
                    required property var modelData // a twoLineRow (Qt 6.4 QML takes no C++ value type as a property type)
                    Layout.fillWidth: true
                    Layout.topMargin: 4
                    Layout.bottomMargin: 4
                    spacing: 16
                    Icon { name: "devices_other"; Layout.leftMargin: 8 }
                    ColumnLayout {
                        spacing: 0
                        Layout.fillWidth: true
                        Label {
                            text: equipmentRow.modelData.title
                            font.pixelSize: 15
                            color: Theme.textOnSurface
                            elide: Text.ElideRight
                            Layout.fillWidth: true
                        }
                        Label {
                            text: equipmentRow.modelData.subtitle
                            font.pixelSize: 13
                            color: Theme.textOnSurfaceVariant
                            elide: Text.ElideRight
                            Layout.fillWidth: true
                        }
                    }
                }
            }
            Label {
                objectName: "noEquipmentText"
                visible: dialog.form.equipmentRows.length === 0
                text: "Nenhum equipamento vinculado."
                color: Theme.textOnSurfaceVariant
                Layout.topMargin: 4
            }

            Label {
                text: "Ordens de serviço"
                font.bold: true
                font.pixelSize: 16
                color: Theme.textOnSurface
                Layout.topMargin: 20
                Layout.bottomMargin: 4
            }
            Repeater {
                model: dialog.form.orderRows
                delegate: Rectangle {
                    id: orderItem
                    required property var modelData // a customerOrderRow (Qt 6.4 QML takes no C++ value type as a property type)
                    required property int index
                    Layout.fillWidth: true
                    implicitHeight: orderRow.implicitHeight + 12
                    radius: 8
                    color: orderArea.containsMouse ? Theme.surfaceContainerHighest : "transparent"
                    MouseArea {
                        id: orderArea
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: dialog.form.openOrder(orderItem.index)
                    }
                    RowLayout {
                        id: orderRow
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        anchors.leftMargin: 4
                        spacing: 12
                        Rectangle {
                            implicitWidth: Math.max(40, badge.implicitWidth + 12)
                            implicitHeight: 40
                            radius: 20
                            color: Theme.primaryContainer
                            Label {
                                id: badge
                                anchors.centerIn: parent
                                text: orderItem.modelData.badge
                                font.pixelSize: 12
                                font.weight: Font.Medium
                                color: Theme.textOnPrimaryContainer
                            }
                        }
                        ColumnLayout {
                            spacing: 0
                            Layout.fillWidth: true
                            Label {
                                text: orderItem.modelData.title
                                font.pixelSize: 15
                                color: Theme.textOnSurface
                                elide: Text.ElideRight
                                Layout.fillWidth: true
                            }
                            Label {
                                text: orderItem.modelData.subtitle
                                font.pixelSize: 13
                                color: Theme.textOnSurfaceVariant
                                wrapMode: Text.Wrap
                                maximumLineCount: 2
                                elide: Text.ElideRight
                                Layout.fillWidth: true
                            }
                        }
                    }
                }
            }
            Label {
                objectName: "noOrdersText"
                visible: dialog.form.orderRows.length === 0
                text: "Nenhuma ordem de serviço cadastrada."
                color: Theme.textOnSurfaceVariant
                Layout.topMargin: 4
                Layout.bottomMargin: 8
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
                text: "Fechar"
                onClicked: dialog.form.reject()
            }
            RegistryButton {
                id: saveButton
                objectName: "saveCustomerButton"
                visible: dialog.form.canManage
                filled: true
                iconName: "save"
                text: "Salvar alterações"
                onClicked: dialog.form.submit()
            }
        }
    }
}
