import QtQuick
import KovraDunel

// The Clientes tab: the customers that match the search, each opening its details.
SearchableList {
    objectName: "customersView"
    label: "Nome, CPF/CNPJ, endereço ou telefone"
    searchText: Registry.customerSearch.text
    model: Registry.customersView
    onSearchEdited: text => Registry.customerSearch.text = text
    delegate: RegistryCard {
        id: customerCard
        objectName: "customerCard"
        required property string name
        required subtitle
        required property int index
        width: ListView.view.width
        iconName: "person"
        title: name
        onOpened: Registry.openCustomer(index)
        IconButton {
            objectName: "editCustomerButton"
            visible: Registry.canManageCustomers
            iconName: "edit"
            tip: "Editar cliente"
            onClicked: Registry.openCustomer(customerCard.index)
        }
    }
}
