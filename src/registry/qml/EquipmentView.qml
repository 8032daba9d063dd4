import QtQuick
import QtQuick.Controls

// The Equipamentos tab: equipment that matches the search by its own or its owner's values.
SearchableList {
    objectName: "equipmentView"
    label: "Tipo, marca, modelo, cliente, CPF/CNPJ ou telefone"
    searchText: session.equipmentSearchText
    model: registry.equipmentView
    onSearchEdited: text => session.equipmentSearchText = text
    delegate: RegistryCard {
        objectName: "equipmentCard"
        required property var item
        required property int sourceIndex
        width: ListView.view.width
        iconName: "devices_other"
        title: item.title
        subtitle: item.subtitle
        onOpened: registry.openEquipment(sourceIndex)
        IconButton {
            objectName: "editEquipmentButton"
            visible: registry.canManageEquipment
            iconName: "edit"
            tip: "Editar equipamento"
            onClicked: registry.openEquipment(sourceIndex)
        }
    }
}
