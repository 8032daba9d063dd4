import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import KovraDunel

// The Serviços tab: the catalogue that matches the search, with edit and deactivate buttons.
ColumnLayout {
    id: root
    objectName: "servicesView"
    spacing: 0

    SearchField {
        Layout.fillWidth: true
        Layout.leftMargin: 12
        Layout.rightMargin: 12
        Layout.topMargin: 12
        label: "Serviço, descrição ou categoria"
        text: Registry.serviceSearch.text
        onEdited: text => Registry.serviceSearch.text = text
    }

    Item {
        Layout.fillWidth: true
        Layout.fillHeight: true
        ListView {
            id: list
            objectName: "serviceList"
            anchors.fill: parent
            anchors.margins: 12
            clip: true
            spacing: 8
            // Room under the last card for the floating action button.
            footer: Item { width: 1; height: 88 }
            model: Registry.servicesView
            visible: count > 0
            ScrollBar.vertical: ScrollBar {}
            delegate: RegistryCard {
                id: serviceCard
                objectName: "serviceCard"
                required title
                required property string firstLine
                required property string description
                required property string status
                required property bool active
                required property int index
                width: ListView.view.width
                iconName: "build"
                subtitle: firstLine
                noteText: description
                noteEnd: " • " + status
                onOpened: Registry.openService(index)
                IconButton {
                    objectName: "editServiceButton"
                    visible: Registry.canManageServices
                    iconName: "edit"
                    tip: "Editar serviço"
                    onClicked: Registry.openService(serviceCard.index)
                }
                IconButton {
                    objectName: "deactivateServiceButton"
                    visible: Registry.canManageServices && serviceCard.active
                    iconName: "visibility_off"
                    tip: "Desativar serviço"
                    onClicked: Registry.startDeactivateService(serviceCard.index)
                }
            }
        }
        Label {
            objectName: "emptyListText"
            anchors.centerIn: parent
            visible: list.count === 0
            width: Math.min(parent.width - 48, implicitWidth)
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            color: Theme.textOnSurfaceVariant
            text: Registry.servicesEmptyText
        }
    }
}
