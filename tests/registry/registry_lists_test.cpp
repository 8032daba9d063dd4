/*
 * Loads fixed customer, equipment and service records into a signed-in session and checks what the
 * registry lists, buttons and dialogs then show. The search tests type into the controller's
 * search fields and compare the rows left, in order, through shownTexts. The permission tests swap
 * the profile on the running session and look at rights, tab actions, refusals and read-only
 * dialogs. Dialog steps are queued with ui.then before the awaited controller call that runs them.
 * The JSON tables are shared, so changing one record shifts the expectations of several tests.
 */
#include "app/main_screen.h"
#include "registry_fixture.h"

#include "app/tabs.h"
#include "registry/registry_text.h"

using namespace kd;
using namespace kd::test;

namespace {

// Record 3 holds the awkward values: a null document, an empty phone and an e-mail of blanks only.
// CardTexts relies on them to tell an absent value from a blank one.
const char* customers = R"([
    {"id": 1, "name": "Maria Silva", "document": "123.456.789-09", "phone": "(11) 98765-4321",
     "email": "maria@exemplo.com", "address": "Rua das Flores, 10"},
    {"id": 2, "name": "João Souza", "document": "98.765.432/0001-10", "phone": "(21) 3333-4444",
     "email": null, "address": "Av. Brasil, 500"},
    {"id": 3, "name": "Silva Ferragens", "document": null, "phone": "", "email": "   ", "address": null}
])";

// Equipment 12 names customer 99, who is in no customer list here, so it stands for a record whose
// owner cannot be resolved.
const char* equipment = R"([
    {"id": 10, "customer_id": 1, "kind": "Notebook", "brand": "Dell", "model": "Inspiron 15",
     "serial_number": "SN-123", "notes": "tela trincada"},
    {"id": 11, "customer_id": 2, "kind": "Impressora", "brand": "HP", "model": "LaserJet",
     "serial_number": "HP-77", "notes": null},
    {"id": 12, "customer_id": 99, "kind": "Celular", "brand": "Samsung", "model": "A52",
     "serial_number": null, "notes": ""}
])";

// Service 6 is inactive by an explicit false, service 7 by having no "active" key at all. Service
// 6 also has a null category and an empty description, which its card replaces with dashes.
const char* services = R"([
    {"id": 5, "name": "Formatação", "description": "Backup e reinstalação", "category": "Software",
     "unit_price": "80.00", "active": true},
    {"id": 6, "name": "Troca de tela", "description": "", "category": null, "unit_price": "250.00",
     "active": false},
    {"id": 7, "name": "Limpeza", "description": "Interna", "category": "Hardware", "unit_price": "50.00"}
])";

// The titles in shown must follow list order, since QStringList equality is order-sensitive.
struct SearchCase {
    const char* query;
    QStringList shown;
};

// Words may come in any order but all must match: "silva maria" finds Maria Silva and not Silva
// Ferragens. Digits also match across punctuation, as 1198765 does in "(11) 98765-4321". A query
// of punctuation alone, "---", finds nothing; it must not turn into the empty query, which shows
// every customer.
TEST_F(RegistryTest, CustomerSearchOverNameDocumentAddressPhoneAndEmail) {
    loadLists({.customers = customers});
    const SearchCase cases[] = {
        {"", {"Maria Silva", "João Souza", "Silva Ferragens"}},
        {"   ", {"Maria Silva", "João Souza", "Silva Ferragens"}},
        {"12345678909", {"Maria Silva"}}, // CPF typed without punctuation
        {"123.456", {"Maria Silva"}},
        {"11 9876", {"Maria Silva"}}, // area code and first digits
        {"1198765", {"Maria Silva"}}, // the same without the blank
        {"98765432000110", {"João Souza"}},
        {"silva maria", {"Maria Silva"}},
        {"silva", {"Maria Silva", "Silva Ferragens"}},
        {"brasil", {"João Souza"}},
        {"exemplo.com", {"Maria Silva"}},
        {"joao", {}}, // accents are not folded
        {"---", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        registry->customerSearch()->setText(QString::fromUtf8(c.query));
        EXPECT_EQ(shownTexts(*registry->customers(), "name"), c.shown);
    }
}

// Words of one query may be met by different records: in "joão laserjet" the first comes from the
// owner and the second from the equipment, so both have to be searched together. The customers are
// loaded too because the owner's name, phone, document and address exist only there.
TEST_F(RegistryTest, EquipmentSearchAlsoCoversTheOwner) {
    loadLists({.customers = customers, .equipment = equipment});
    const SearchCase cases[] = {
        {"", {"Notebook Dell Inspiron 15", "Impressora HP LaserJet", "Celular Samsung A52"}},
        {"11987654321", {"Notebook Dell Inspiron 15"}}, // owner's phone without punctuation
        {"12345678909", {"Notebook Dell Inspiron 15"}}, // owner's CPF without punctuation
        {"21 3333", {"Impressora HP LaserJet"}},
        {"maria", {"Notebook Dell Inspiron 15"}},
        {"flores", {"Notebook Dell Inspiron 15"}}, // owner's address
        {"maria@exemplo", {}},                     // the owner's e-mail is not searched
        {"dell inspiron", {"Notebook Dell Inspiron 15"}},
        {"trincada", {"Notebook Dell Inspiron 15"}},
        {"hp-77", {"Impressora HP LaserJet"}},
        {"joão laserjet", {"Impressora HP LaserJet"}},
        {"samsung", {"Celular Samsung A52"}},
        {"99", {}}, // an owner id without a customer adds nothing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        registry->equipmentSearch()->setText(QString::fromUtf8(c.query));
        EXPECT_EQ(shownTexts(*registry->equipment(), "title"), c.shown);
    }
}

// The text for an empty list depends on why it is empty: no service loaded at all, or services
// hidden by the query.
TEST_F(RegistryTest, ServiceSearchAndEmptyTexts) {
    loadLists({});
    EXPECT_EQ(registry->servicesEmptyText(), QStringLiteral("Nenhum serviço cadastrado."));
    loadLists({.services = services});
    const SearchCase cases[] = {
        {"", {"Formatação", "Troca de tela", "Limpeza"}},
        {"software", {"Formatação"}},
        {"reinstalação", {"Formatação"}},
        {"hardware limpeza", {"Limpeza"}},
        {"formatacao", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        registry->serviceSearch()->setText(QString::fromUtf8(c.query));
        EXPECT_EQ(shownTexts(*registry->services(), "title"), c.shown);
    }
    // Relies on the last case, "formatacao", still standing in the search field and hiding all
    // three services. A matching query added at the end of the table would break this check.
    EXPECT_EQ(registry->servicesEmptyText(), QStringLiteral("Nenhum serviço encontrado."));
}

// Customer cards drop null and empty parts together with their separator, while equipment and
// service cards keep fixed places and fill some of them with a dash.
TEST_F(RegistryTest, CardTexts) {
    loadLists({.customers = customers, .equipment = equipment, .services = services});
    EXPECT_EQ(shownTexts(*registry->customers(), "subtitle"),
              (QStringList{"123.456.789-09 • (11) 98765-4321 • Rua das Flores, 10 • maria@exemplo.com",
                           "98.765.432/0001-10 • (21) 3333-4444 • Av. Brasil, 500",
                           "   "})); // a value of blanks is not empty; null and "" are left out
    // Equipment 12 has neither a known owner nor a serial number: the owner becomes a dash, but
    // the serial label stays with nothing after it.
    EXPECT_EQ(shownTexts(*registry->equipment(), "subtitle"),
              (QStringList{"Cliente: Maria Silva • Série: SN-123", "Cliente: João Souza • Série: HP-77",
                           "Cliente: — • Série: "}));
    EXPECT_EQ(shownTexts(*registry->services(), "subtitle"),
              (QStringList{"Software • R$ 80,00\nBackup e reinstalação • Ativo", "— • R$ 250,00\n— • Inativo",
                           "Hardware • R$ 50,00\nInterna • Inativo"}));
    // Only an active service offers deactivation; a record without "active" counts as inactive.
    EXPECT_EQ(shownTexts(*registry->services(), "active"), (QStringList{"true", "false", "false"}));
    // A record without a name must give an empty title instead of failing; QString equality treats
    // null and empty strings alike.
    EXPECT_EQ(serviceTitle(Json::parse(R"({"id": 1})")), QString());
}

TEST_F(RegistryTest, ListsFollowReloads) {
    loadLists({.customers = customers, .equipment = equipment});
    // The query is in place before the reload, so the list is already filtered when the new
    // records arrive.
    registry->equipmentSearch()->setText(QStringLiteral("maria"));
    ASSERT_EQ(registry->equipment()->count(), 1);
    // The owner is renamed on the backend: the equipment's search keys are rebuilt with the new name.
    loadLists({.customers = R"([{"id": 1, "name": "Maria Souza"}])", .equipment = equipment});
    // The second load no longer has João Souza, so equipment 11 cannot match through its owner.
    // One hit for "souza" therefore proves that the renamed customer 1 reached the search keys.
    registry->equipmentSearch()->setText(QStringLiteral("souza"));
    EXPECT_EQ(shownTexts(*registry->equipment(), "subtitle"),
              QStringList{"Cliente: Maria Souza • Série: SN-123"});
}

// Each manage right opens only its own list, and the owner role gets all three with an empty
// permission list.
TEST_F(RegistryTest, ManageRightsShowButtonsAndActions) {
    struct Case {
        const char* label;
        std::vector<std::string> permissions;
        std::string role;
        bool customers, equipment, services;
    };
    const Case cases[] = {
        {"view only", {"customers.view", "equipment.view", "services.view"}, "employee", false, false, false},
        {"customers", {"customers.view", "customers.manage"}, "employee", true, false, false},
        {"equipment", {"equipment.view", "equipment.manage"}, "employee", false, true, false},
        {"services", {"services.view", "services.manage"}, "employee", false, false, true},
        {"owner", {}, "owner", true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The controller registered its actions once, in SetUp, so rights and actions have to
        // follow a profile applied later.
        session->applyProfile(registryProfile(c.permissions, c.role));
        EXPECT_EQ(registry->canManageCustomers(), c.customers);
        EXPECT_EQ(registry->canManageEquipment(), c.equipment);
        EXPECT_EQ(registry->canManageServices(), c.services);
        const struct {
            int tab;
            bool shown;
            const char* text;
            const char* icon;
        } actions[] = {{CustomersTab, c.customers, "Novo cliente", "person_add"},
                       {EquipmentTab, c.equipment, "Novo equipamento", "add"},
                       {ServicesTab, c.services, "Novo serviço", "add"}};
        for (const auto& action : actions) {
            session->screen().setSelectedTab(action.tab);
            EXPECT_EQ(session->screen().actionText(), action.shown ? QString::fromUtf8(action.text) : QString());
            // A hidden action is recognised by its empty text; nothing is asserted about its icon.
            if (action.shown)
                EXPECT_EQ(session->screen().actionIcon(), QString::fromLatin1(action.icon));
        }
    }
}

// The right is checked before a dialog opens or a request is sent, so each of the five calls
// leaves just one message, in call order.
TEST_F(RegistryTest, OperationsRefuseWithoutTheManageRight) {
    loadLists({.customers = customers, .equipment = equipment, .services = services});
    session->applyProfile(registryProfile({"customers.view", "equipment.view", "services.view"}));
    await(registry->addCustomer());
    // The empty optional tells the caller that no equipment was created; naming an owner in
    // advance does not get round the check.
    EXPECT_EQ(await(registry->addEquipment()), std::nullopt);
    EXPECT_EQ(await(registry->addEquipment(1)), std::nullopt);
    await(registry->editService(session->services()[0]));
    // Without a record this call would open a new service, yet the refusal uses the same wording
    // as for editing.
    await(registry->editService());
    EXPECT_EQ(ui.messages, (QStringList{"Seu perfil não permite cadastrar clientes.",
                                        "Seu perfil não permite cadastrar equipamentos.",
                                        "Seu perfil não permite cadastrar equipamentos.",
                                        "Seu perfil não permite editar serviços.",
                                        "Seu perfil não permite editar serviços."}));
    EXPECT_TRUE(ui.dialogsShown.isEmpty());
    EXPECT_TRUE(backend.requests().empty());
}

TEST_F(RegistryTest, ReadOnlyDialogsForViewers) {
    loadLists({.customers = customers, .equipment = equipment});
    session->applyProfile(registryProfile({"customers.view", "equipment.view"}));
    // Even a confirming press (there is no such button) saves nothing without the right.
    ui.then(edit<CustomerForm>([](CustomerForm& form) {
        EXPECT_FALSE(form.canManage());
        for (auto* field : form.fields())
            EXPECT_FALSE(field->enabled()) << field->label().toStdString();
        // Tries to leave a changed text in the form, so that the confirming press below would have
        // something to save if the right were not checked.
        form.fields()[0]->setText(QStringLiteral("Outro nome"));
    }));
    ui.then(press(true));
    await(registry->showCustomer(session->customers()[0]));

    ui.then(edit<EquipmentForm>([](EquipmentForm& form) {
        EXPECT_FALSE(form.canManage());
        EXPECT_EQ(form.dismissText(), QStringLiteral("Fechar"));
        EXPECT_EQ(form.fields().size(), 5);
        for (auto* field : form.fields())
            EXPECT_FALSE(field->enabled()) << field->label().toStdString();
        form.setCustomerIndex(1); // the disabled selector does not change
        EXPECT_EQ(form.customerIndex(), 0);
    }));
    ui.then(press(true));
    await(registry->showEquipment(session->equipment()[0]));
    EXPECT_TRUE(backend.requests().empty());
    EXPECT_TRUE(ui.messages.isEmpty());
    // The expectations above sit inside queued steps and would silently not run if a dialog never
    // opened; this check catches that.
    EXPECT_TRUE(ui.scriptDone());
}

} // namespace
