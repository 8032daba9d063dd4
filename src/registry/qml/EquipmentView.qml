import QtQuick
import KovraDunel

// The Equipamentos tab: equipment that matches the search by its own or its owner's values.
SearchableList {
    objectName: "equipmentView"
    label: "Tipo, marca, modelo, cliente, CPF/CNPJ ou telefone"
    searchText: Registry.equipmentSearch.text
    model: Registry.equipmentView
    onSearchEdited: text => Registry.equipmentSearch.text = text
    delegate: RegistryCard {
        id: equipmentCard
        objectName: "equipmentCard"
        required title
        required subtitle
        required property int index
        width: ListView.view.width
        iconName: "devices_other"
        onOpened: Registry.openEquipment(index)
        IconButton {
            objectName: "editEquipmentButton"
            visible: Registry.canManageEquipment
            iconName: "edit"
            tip: "Editar equipamento"
            onClicked: Registry.openEquipment(equipmentCard.index)
        }
    }
}
