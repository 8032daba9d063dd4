import QtQuick
import QtQuick.Controls

// The Clientes tab: the customers that match the search, each opening its details.
SearchableList {
    objectName: "customersView"
    label: "Nome, CPF/CNPJ, endereço ou telefone"
    searchText: session.customerSearchText
    model: registry.customersView
    onSearchEdited: text => session.customerSearchText = text
    delegate: RegistryCard {
        objectName: "customerCard"
        required property var item
        required property int sourceIndex
        width: ListView.view.width
        iconName: "person"
        title: item.name
        subtitle: item.subtitle
        onOpened: registry.openCustomer(sourceIndex)
        IconButton {
            objectName: "editCustomerButton"
            visible: registry.canManageCustomers
            iconName: "edit"
            tip: "Editar cliente"
            onClicked: registry.openCustomer(sourceIndex)
        }
    }
}
