import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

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
        text: session.serviceSearchText
        onEdited: session.serviceSearchText = text
    }

    Item {
        Layout.fillWidth: true
        Layout.fillHeight: true
        ListView {
            id: list
            anchors.fill: parent
            anchors.margins: 12
            clip: true
            spacing: 8
            model: registry.servicesView
            visible: count > 0
            ScrollBar.vertical: ScrollBar {}
            delegate: RegistryCard {
                objectName: "serviceCard"
                required property var item
                required property int sourceIndex
                width: ListView.view.width
                iconName: "build"
                title: item.title
                subtitle: item.firstLine
                noteText: item.description
                noteEnd: " • " + item.status
                onOpened: registry.openService(sourceIndex)
                IconButton {
                    objectName: "editServiceButton"
                    visible: registry.canManageServices
                    iconName: "edit"
                    tip: "Editar serviço"
                    onClicked: registry.openService(sourceIndex)
                }
                IconButton {
                    objectName: "deactivateServiceButton"
                    visible: registry.canManageServices && item.active
                    iconName: "visibility_off"
                    tip: "Desativar serviço"
                    onClicked: registry.startDeactivateService(sourceIndex)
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
            text: registry.servicesEmptyText
        }
    }
}
