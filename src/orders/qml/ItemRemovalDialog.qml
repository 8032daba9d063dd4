import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import KovraDunel

// "Remover peça da OS?" / "Remover serviço da OS?": "Remover" is filled in the error colour.
AppDialog {
    id: dialog
    required property ItemRemovalForm form
    dialogForm: form
    objectName: "itemRemovalDialog"
    defaultButton: removeButton
    // No field takes the keys here: Enter presses "Remover" from anywhere in the dialog.
    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: dialog.opened
        onActivated: dialog.pressDefault()
    }
    Item {
        anchors.fill: parent
        implicitWidth: 420
        implicitHeight: message.implicitHeight
        Label {
            id: message
            objectName: "itemRemovalText"
            width: parent.width
            text: dialog.form.text
            wrapMode: Text.Wrap
            color: Theme.textOnSurfaceVariant
            font.pixelSize: 14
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
            Button {
                id: removeButton
                objectName: "removeItemButton"
                text: "Remover"
                implicitHeight: 48
                leftPadding: 24
                rightPadding: 24
                contentItem: Label {
                    text: removeButton.text
                    color: Theme.textOnError
                    font.pixelSize: 14
                    font.weight: Font.Medium
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                background: Item {
                    implicitHeight: 48
                    Rectangle {
                        objectName: "removeItemButtonFill"
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width
                        height: 40
                        radius: 20
                        color: removeButton.down ? Qt.darker(Theme.error, 1.15)
                              : removeButton.hovered ? Qt.darker(Theme.error, 1.07) : Theme.error
                    }
                }
                onClicked: dialog.form.submit()
            }
        }
    }
}
