/*
 * Exercises the registry's customer, equipment and service dialogs from end to end against a
 * scripted user interface and a fake backend. A test loads the session lists, registers the
 * backend's replies, queues dialog steps with ui.then, and only then awaits the registry call,
 * which opens the dialog and consumes the steps in order. The checks then look at both sides: what
 * the dialog showed, and which requests, messages and session records were left behind. Because
 * the steps are queued beforehand, replies and steps have to be in place before the await, and
 * whatever a step captures by reference has to live until the await returns.
 */
#include "registry_fixture.h"

using namespace kd;
using namespace kd::test;

namespace {

// Customer 1 has a null email and customer 2 has empty strings, so both kinds of missing text are
// present. The ids 1 and 2 are the owners used by someEquipment.
const char* twoCustomers = R"([
    {"id": 1, "name": "Maria Silva", "document": "123.456.789-09", "phone": "(11) 98765-4321",
     "email": null, "address": "Rua das Flores, 10"},
    {"id": 2, "name": "João Souza", "document": "", "phone": "21 3333-4444", "email": "joao@x.com", "address": ""}
])";

// Records 10 and 12 belong to customer 1, so that customer's details show two rows. The serial
// number comes as text, as null and as blanks only. Record 13 belongs to customer 77, who is not
// in twoCustomers, which gives the case of an owner the selector cannot show.
const char* someEquipment = R"([
    {"id": 10, "customer_id": 1, "kind": "Notebook", "brand": "Dell", "model": "Inspiron", "serial_number": "SN-1",
     "notes": "tela"},
    {"id": 11, "customer_id": 2, "kind": "Impressora", "brand": "HP", "model": "LaserJet", "serial_number": null},
    {"id": 12, "customer_id": 1, "kind": "Celular", "brand": "Moto", "model": "G8", "serial_number": "  "},
    {"id": 13, "customer_id": 77, "kind": "Tablet", "brand": "Apple", "model": "iPad", "serial_number": "T"}
])";

// Twelve orders of customer 1 (numbers 1..12) and one of customer 2, in session order.
std::string ordersOfMaria() {
    Json orders = Json::array();
    for (int n = 1; n <= 12; ++n) {
        // Ids run from 101 to 112 while numbers run from 1 to 12, so a mix-up of the two would
        // show in the badges. Only order 1 names its equipment; the others carry null.
        Json order{{"id", 100 + n},
                   {"number", n},
                   {"customer_id", 1},
                   {"status", "Aberta"},
                   {"equipment", n == 1 ? Json("Notebook Dell") : Json(nullptr)},
                   {"complaint", "Não liga"}};
        // A complaint of blanks only has to be displayed as a dash, like a missing one.
        if (n == 2)
            order["complaint"] = "   ";
        // The literal text "NULL" also counts as no complaint and is displayed as a dash.
        if (n == 3)
            order["complaint"] = "NULL";
        orders.push_back(order);
        // The other customer's order lands at index 4, among the first eight entries. Cutting the
        // list to eight before filtering by customer would therefore leave seven rows, not the
        // eight expected, #1 to #8.
        if (n == 4)
            orders.push_back(Json{{"id", 500}, {"number", 99}, {"customer_id", 2}, {"status", "Entregue"}});
    }
    return orders.dump();
}

// Position i here matches field i of the customer dialogs, so the loops below pair typed[i] with
// customerKeys[i]. Comparing it with keysOf is a vector comparison, so the order of the keys
// counts as well.
const std::vector<std::string> customerKeys{"name", "document", "phone", "email", "address"};

// The texts of every field of a dialog with a `fields` list.
QStringList texts(DialogForm& form) {
    // Going through the Qt property lets one helper serve forms of different classes. A form
    // without a "fields" property yields an invalid QVariant, whose list is empty, so the result
    // would be empty too.
    QStringList out;
    for (const QVariant& field : form.property("fields").toList())
        out << field.value<FormField*>()->text();
    return out;
}

// --- customer details ---------------------------------------------------------------------------

TEST_F(RegistryTest, CustomerDetailsListEquipmentAndTheFirstEightOrders) {
    loadLists({.orders = ordersOfMaria(), .customers = twoCustomers, .equipment = someEquipment});
    // This step is only queued here; it runs once showCustomer below has opened the dialog.
    ui.then(edit<CustomerForm>([](CustomerForm& form) {
        EXPECT_EQ(form.title(), QStringLiteral("Cliente: Maria Silva"));
        // The local name texts hides the helper function of the same name inside this lambda.
        QStringList labels, texts;
        for (auto* field : form.fields()) {
            labels << field->label();
            texts << field->text();
            EXPECT_TRUE(field->enabled());
        }
        EXPECT_EQ(labels, (QStringList{"Nome", "CPF/CNPJ", "Telefone", "E-mail", "Endereço"}));
        // The fourth text is empty because the customer's email is null: a null is shown as an
        // empty field, not as a word.
        EXPECT_EQ(texts, (QStringList{"Maria Silva", "123.456.789-09", "(11) 98765-4321", "",
                                      "Rua das Flores, 10"}));

        // The size is asserted because the lines below index the rows. A failed ASSERT returns
        // from this lambda only, so the queued press still follows.
        ASSERT_EQ(form.equipmentRows().size(), 2);
        // The title joins kind, brand and model with spaces.
        EXPECT_EQ(rowValue(form.equipmentRows()[0], "title").toString(),
                  QStringLiteral("Notebook Dell Inspiron"));
        EXPECT_EQ(rowValue(form.equipmentRows()[0], "subtitle").toString(),
                  QStringLiteral("Série: SN-1"));
        // Row 1 is record 12, whose serial number is two blanks; it is shown as a dash, not as an
        // empty value.
        EXPECT_EQ(rowValue(form.equipmentRows()[1], "subtitle").toString(), QStringLiteral("Série: —"));

        // Twelve orders belong to this customer and the dialog shows the first eight.
        ASSERT_EQ(form.orderRows().size(), 8);
        QStringList badges;
        for (const auto& row : form.orderRows())
            badges << rowValue(row, "badge").toString();
        EXPECT_EQ(badges, (QStringList{"#1", "#2", "#3", "#4", "#5", "#6", "#7", "#8"}));
        EXPECT_EQ(rowValue(form.orderRows()[0], "title").toString(),
                  QStringLiteral("Aberta • Notebook Dell"));
        // Order 2 has null equipment, so a dash stands after the status.
        EXPECT_EQ(rowValue(form.orderRows()[1], "title").toString(), QStringLiteral("Aberta • —"));
        EXPECT_EQ(rowValue(form.orderRows()[0], "subtitle").toString(), QStringLiteral("Não liga"));
        // Rows 1 and 2 are the blank complaint and the "NULL" complaint; both end up as a dash.
        EXPECT_EQ(rowValue(form.orderRows()[1], "subtitle").toString(), QStringLiteral("—"));
        EXPECT_EQ(rowValue(form.orderRows()[2], "subtitle").toString(), QStringLiteral("—"));
    }));
    // Dismissing the dialog is what lets the awaited showCustomer finish.
    ui.then(press(false));
    await(registry->showCustomer(session->customers()[0]));

    // A customer without equipment or orders.
    loadLists({.orders = ordersOfMaria(),
               .customers = R"([{"id": 3, "name": "Sem nada"}])",
               .equipment = someEquipment});
    ui.then(edit<CustomerForm>([](CustomerForm& form) {
        EXPECT_TRUE(form.equipmentRows().isEmpty());
        EXPECT_TRUE(form.orderRows().isEmpty());
        // mid(1) skips the name, the only text this customer has. The other four keys are absent
        // from the record altogether, and absent keys read as empty fields.
        for (auto* field : form.fields().mid(1))
            EXPECT_EQ(field->text(), QString());
    }));
    ui.then(press(false));
    await(registry->showCustomer(session->customers()[0]));
    // The dialog is filled from lists the session already holds, so opening and dismissing it
    // costs no request.
    EXPECT_TRUE(backend.requests().empty());
}

TEST_F(RegistryTest, SavingACustomerSendsTheFiveTextsAsTypedThenReloads) {
    struct Case {
        const char* label;
        QStringList typed;
    };
    // The first case proves that outer blanks are not trimmed, for example "  Maria S. " is sent
    // with them. The second proves that emptied fields are sent as empty strings, not dropped or
    // turned into null.
    const Case cases[] = {
        {"edited with blanks kept", {"  Maria S. ", "123", " (11) 9999 ", "m@x.com", "Rua A"}},
        {"every field emptied", {"", "", "", "", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        loadLists({.customers = twoCustomers});
        // The messages are compared as a whole list at the end of the case, so none may remain
        // from the case before.
        ui.messages.clear();
        backend.json("PATCH", "/customers/1", "{}");
        // Five separate steps are queued, one per field, all consumed by the same dialog before
        // the confirming press.
        for (int i = 0; i < 5; ++i)
            ui.then(type<CustomerForm>(i, c.typed[i]));
        ui.then(press(true));
        await(registry->showCustomer(session->customers()[0]));
        const Json body = bodyOf("PATCH", "/customers/1");
        EXPECT_EQ(keysOf(body), customerKeys);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(body[customerKeys[i]], c.typed[i].toStdString());
        // The PATCH has to come first: lists fetched before the save would bring back the old
        // record.
        EXPECT_EQ(requestRoutes().front(), "PATCH /customers/1");
        EXPECT_EQ(requestRoutes().size(), 5u); // the reload of the four lists follows the save
        EXPECT_EQ(ui.messages, QStringList{"Cadastro do cliente atualizado."});
    }
}

TEST_F(RegistryTest, TappingAnOrderDropsTheEditsAndOpensTheOrder) {
    loadLists({.orders = ordersOfMaria(), .customers = twoCustomers});
    std::vector<Json> opened;
    registry->setOrderOpener([&opened](Json order) { opened.push_back(std::move(order)); });
    // An edit is made first so that there is something to lose when the order is opened.
    ui.then(type<CustomerForm>(0, QStringLiteral("Nome editado")));
    // The argument is a row index counted from zero, so 2 is the order with number 3. No press is
    // queued after it: ending the dialog is left to openOrder.
    ui.then(edit<CustomerForm>([](CustomerForm& form) { form.openOrder(2); }));
    await(registry->showCustomer(session->customers()[0]));
    // An empty request log shows that the edited name was dropped and not saved on the way out.
    EXPECT_TRUE(backend.requests().empty());
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0]["number"], 3);
    EXPECT_TRUE(ui.messages.isEmpty());
}

// --- new customer -------------------------------------------------------------------------------

TEST_F(RegistryTest, NewCustomerPostsTheFiveTextsThenReloadsWithoutAMessage) {
    loadLists({.customers = twoCustomers});
    backend.json("POST", "/customers", R"({"id": 3})");
    const QStringList typed{"Ana ", "", "11 1234-5678", "", " Rua B"};
    ui.then([](DialogForm& form) {
        EXPECT_EQ(form.title(), QStringLiteral("Novo cliente"));
        // This dialog is reached through its base class. qobject_cast gives null for any other
        // class, and the assertion stops the step before the pointer is used.
        auto* fields = qobject_cast<FieldsForm*>(&form);
        ASSERT_NE(fields, nullptr);
        QStringList labels;
        // Label and text are joined so that one comparison checks both the order of the fields and
        // that each starts empty.
        for (auto* field : fields->fields())
            labels << field->label() + QLatin1Char('=') + field->text();
        EXPECT_EQ(labels, (QStringList{"Nome=", "CPF/CNPJ=", "Telefone=", "E-mail=", "Endereço="}));
    });
    for (int i = 0; i < 5; ++i)
        ui.then(typeInto(i, typed[i]));
    ui.then(press(true));
    await(registry->addCustomer());
    const Json body = bodyOf("POST", "/customers");
    EXPECT_EQ(keysOf(body), customerKeys);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(body[customerKeys[i]], typed[i].toStdString());
    EXPECT_EQ(requestRoutes().size(), 5u); // the POST and the four lists of the reload
    EXPECT_TRUE(ui.messages.isEmpty());
}

TEST_F(RegistryTest, NewCustomerCancelledOrRefused) {
    loadLists({.customers = twoCustomers});
    ui.then(typeInto(0, QStringLiteral("Ana")));
    ui.then(press(false));
    await(registry->addCustomer());
    // The typed name is discarded on cancel, and no POST goes out.
    EXPECT_TRUE(backend.requests().empty());

    // The refusal shows in the dialog, which keeps the texts; a second "Salvar" sends them again.
    backend.json("POST", "/customers", R"({"detail": "Nome obrigatório."})", 422);
    // The document is typed only before the first attempt. Finding it in the second request proves
    // the refused dialog kept its texts.
    ui.then(typeInto(1, QStringLiteral("123")));
    ui.then(press(true));
    ui.then(showsFailure(QStringLiteral("Exception: Nome obrigatório.")));
    ui.then(typeInto(0, QStringLiteral("Ana Lima")));
    ui.then(press(true));
    // The same registered 422 reply answers the second attempt too, so the dialog is still open
    // and needs the cancelling press below to end.
    ui.then(showsFailure(QStringLiteral("Exception: Nome obrigatório.")));
    ui.then(press(false));
    await(registry->addCustomer());
    // Two POSTs and nothing else: a refused save does not reload the lists.
    EXPECT_EQ(requestRoutes(), (std::vector<std::string>{"POST /customers", "POST /customers"}));
    // Both requests share one route, so the second attempt is picked by its position in the log.
    EXPECT_EQ(Json::parse(backend.requests()[1].body)["name"], "Ana Lima");
    EXPECT_EQ(Json::parse(backend.requests()[1].body)["document"], "123");
    EXPECT_TRUE(ui.messages.isEmpty());
    // Checks placed inside steps count only if the steps ran; this confirms that the whole queue
    // was consumed.
    EXPECT_TRUE(ui.scriptDone());
}

// --- equipment details --------------------------------------------------------------------------

TEST_F(RegistryTest, EquipmentDetailsSaveTheChosenCustomerAndTheFiveTexts) {
    struct Case {
        const char* label;
        int record;       // position in the session's equipment
        int pickCustomer; // -1: leave the selector alone
        int shownIndex;   // the selector's position when the dialog opens
        Json sentCustomer;
    };
    // In the third case, record 3 belongs to customer 77. The selector finds no match and sits at
    // -1, yet saving without touching it has to send 77 again and not lose the owner.
    const Case cases[] = {
        {"owner kept", 0, -1, 0, 1},
        {"owner changed", 0, 1, 0, 2},
        {"owner not among the customers", 3, -1, -1, 77},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        loadLists({.customers = twoCustomers, .equipment = someEquipment});
        ui.messages.clear();
        // A copy is taken because saving reloads the session's lists, while the record is still
        // needed afterwards to compare the body.
        const Json record = session->equipment()[static_cast<size_t>(c.record)];
        const std::string path = "/equipment/" + record["id"].dump();
        backend.json("PATCH", path, "{}");
        ui.then(edit<EquipmentForm>([&c](EquipmentForm& form) {
            EXPECT_EQ(form.title(), QStringLiteral("Equipamento"));
            EXPECT_EQ(form.customerNames(), (QStringList{"Maria Silva", "João Souza"}));
            EXPECT_EQ(form.customerIndex(), c.shownIndex);
            EXPECT_EQ(form.confirmText(), QStringLiteral("Salvar alterações"));
            QStringList labels;
            for (auto* field : form.fields())
                labels << field->label();
            EXPECT_EQ(labels, (QStringList{"Tipo de equipamento", "Marca", "Modelo", "Número de série",
                                           "Observações"}));
            EXPECT_EQ(form.fields()[4]->lines(), 3);
            if (c.pickCustomer >= 0)
                form.setCustomerIndex(c.pickCustomer);
            // Only the notes are typed here, with outer blanks that have to survive into the
            // request.
            form.fields()[4]->setText(QStringLiteral(" nova nota "));
        }));
        ui.then(press(true));
        await(registry->showEquipment(record));
        const Json body = bodyOf("PATCH", path);
        EXPECT_EQ(keysOf(body), (std::vector<std::string>{"customer_id", "kind", "brand", "model",
                                                          "serial_number", "notes"}));
        EXPECT_EQ(body["customer_id"], c.sentCustomer);
        // A field nobody touched goes back with the value it had in the record.
        EXPECT_EQ(body["kind"], record["kind"]);
        EXPECT_EQ(body["notes"], " nova nota ");
        EXPECT_EQ(ui.messages, QStringList{"Equipamento atualizado."});
        // More than one request means a reload followed the PATCH; the exact number is not fixed
        // here.
        EXPECT_GT(requestRoutes().size(), 1u);
    }
}

// --- new equipment ------------------------------------------------------------------------------

TEST_F(RegistryTest, NewEquipmentWithAndWithoutACustomer) {
    struct Case {
        const char* label;
        // Empty means the dialog offers the selector, starting at the first customer. A value
        // fixes the owner and locks the choice.
        std::optional<qint64> initialCustomer;
        bool locked;
        QString lockedName;
        int pick; // -1: keep the first customer
        Json sentCustomer;
        bool reloads;
    };
    // In the last case, 42 matches no loaded customer: the dialog shows a generic name instead,
    // and 42 is still what gets sent.
    const Case cases[] = {
        {"from the tab, first customer", std::nullopt, false, {}, -1, 1, true},
        {"from the tab, another customer", std::nullopt, false, {}, 1, 2, true},
        {"from the order form", 2, true, QStringLiteral("João Souza"), -1, 2, false},
        {"from the order form, unknown customer", 42, true, QStringLiteral("Cliente selecionado"), -1, 42,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        loadLists({.customers = twoCustomers, .equipment = someEquipment});
        ui.messages.clear();
        // The reply carries customer_id 0, which differs from every customer sent. The check of
        // the new session record below can thus tell which of the two values was used.
        backend.json("POST", "/equipment", R"({"id": 55, "customer_id": 0})");
        ui.then(edit<EquipmentForm>([&c](EquipmentForm& form) {
            EXPECT_EQ(form.title(), QStringLiteral("Novo equipamento"));
            EXPECT_EQ(form.customerLocked(), c.locked);
            EXPECT_EQ(form.lockedCustomerName(), c.lockedName);
            EXPECT_EQ(form.dismissText(), QStringLiteral("Cancelar"));
            EXPECT_EQ(form.confirmText(), QStringLiteral("Salvar"));
            // The new record has four fields, without the notes that the edit dialog has as its
            // fifth. The assertion protects the indexing up to 3 below.
            ASSERT_EQ(form.fields().size(), 4);
            for (auto* field : form.fields())
                EXPECT_EQ(field->text(), QString());
            if (c.pick >= 0)
                form.setCustomerIndex(c.pick);
            form.fields()[0]->setText(QStringLiteral("Notebook "));
            form.fields()[3]->setText(QStringLiteral("ABC"));
        }));
        ui.then(press(true));
        // The result is the id from the backend's reply, which the caller gets in both the
        // reloading and the non-reloading cases.
        const auto id = await(registry->addEquipment(c.initialCustomer));
        EXPECT_EQ(id, std::optional<qint64>(55));
        const Json body = bodyOf("POST", "/equipment");
        EXPECT_EQ(keysOf(body),
                  (std::vector<std::string>{"customer_id", "kind", "brand", "model", "serial_number"}));
        EXPECT_EQ(body["customer_id"], c.sentCustomer);
        EXPECT_EQ(body["kind"], "Notebook ");
        EXPECT_EQ(body["brand"], "");
        if (c.reloads) {
            EXPECT_GT(requestRoutes().size(), 1u);
            // The reload brought the backend's list back, which does not hold the new record.
            EXPECT_EQ(session->equipment().front()["id"], 10);
        } else {
            EXPECT_EQ(requestRoutes(), std::vector<std::string>{"POST /equipment"});
            // The four loaded records plus the new one, which is placed at the front without
            // fetching anything.
            ASSERT_EQ(session->equipment().size(), 5u);
            // Only the id comes from the reply. The owner and texts are those sent, so with
            // customer 2 the record holds 2 and not the reply's 0. An empty "notes" is added
            // although the request had no such key.
            EXPECT_EQ(session->equipment().front(),
                      Json::parse(R"({"id": 55, "customer_id": )" + c.sentCustomer.dump() +
                                  R"(, "kind": "Notebook ", "brand": "", "model": "", "serial_number": "ABC",
                                     "notes": ""})"));
            EXPECT_EQ(registry->equipment()->count(), 5); // the tab shows it at once
        }
        EXPECT_TRUE(ui.messages.isEmpty());
    }
}

TEST_F(RegistryTest, NewEquipmentStopsOrFailsWithNothing) {
    // No customers: refused before any dialog.
    loadLists({.equipment = someEquipment});
    // With no initial customer and an empty customer list there is nobody to own the record, so
    // the call ends with a message and no id.
    EXPECT_EQ(await(registry->addEquipment()), std::nullopt);
    EXPECT_EQ(ui.messages, QStringList{"Cadastre um cliente primeiro."});
    EXPECT_TRUE(ui.dialogsShown.isEmpty());

    loadLists({.customers = twoCustomers, .equipment = someEquipment});
    ui.messages.clear();
    ui.then(press(false));
    // A cancelled dialog gives no id, which is how a caller tells it from a saved one.
    EXPECT_EQ(await(registry->addEquipment(1)), std::nullopt);
    EXPECT_TRUE(backend.requests().empty());

    backend.json("POST", "/equipment", R"({"detail": "Tipo obrigatório."})", 422);
    ui.then(type<EquipmentForm>(2, QStringLiteral("G8")));
    ui.then(press(true));
    ui.then(showsFailure(QStringLiteral("Exception: Tipo obrigatório.")));
    ui.then(press(false));
    EXPECT_EQ(await(registry->addEquipment(1)), std::nullopt);
    EXPECT_TRUE(ui.messages.isEmpty());
    // The refused record was not added to the session: the four loaded ones are all there is.
    EXPECT_EQ(session->equipment().size(), 4u);
    // The one request is the refused POST; neither the cancelled dialog before it nor a reload
    // added another.
    EXPECT_EQ(requestRoutes().size(), 1u);
}

// A record that says nothing about the device is not sent: the message shows while the dialog stays
// open with what was typed, and a type or model then saves it.
TEST_F(RegistryTest, BlankEquipmentIsNotSent) {
    const QString blank = QStringLiteral("Informe ao menos o tipo ou o modelo do equipamento.");
    loadLists({.customers = twoCustomers, .equipment = someEquipment});
    ui.messages.clear();
    backend.json("POST", "/equipment", R"({"id": 56})");
    // Blanks alone do not count as a type, so this is refused like an empty field.
    ui.then(type<EquipmentForm>(0, QStringLiteral("   ")));
    ui.then(press(true));
    // The step runs between the two confirming presses, so it sees the dialog just after the
    // refusal and before a valid attempt.
    ui.then(edit<EquipmentForm>([&blank, this](EquipmentForm& form) {
        EXPECT_TRUE(form.isOpen());
        EXPECT_TRUE(backend.requests().empty());
        EXPECT_EQ(form.failure(), blank);
        EXPECT_TRUE(ui.messages.isEmpty());
        // The blanks are still there: the check ignores them but does not rewrite the field.
        EXPECT_EQ(form.fields()[0]->text(), QStringLiteral("   "));
        // A model alone is enough; the type stays blank and the next press saves.
        form.fields()[2]->setText(QStringLiteral("Inspiron"));
    }));
    ui.then(press(true));
    EXPECT_EQ(await(registry->addEquipment(1)), std::optional<qint64>(56));
    EXPECT_EQ(bodyOf("POST", "/equipment")["model"], "Inspiron");
    EXPECT_TRUE(ui.scriptDone());

    // Emptying every field of a record is refused the same way; closing sends nothing.
    ui.messages.clear();
    // The successful POST above is in the log and would spoil the empty-log check at the end.
    backend.clearRequests();
    ui.then(edit<EquipmentForm>([](EquipmentForm& form) {
        // Indexes 0 to 3 are kind, brand, model and serial number; the notes at index 4 are left
        // as they are.
        for (int i = 0; i < 4; ++i)
            form.fields()[i]->setText(QString());
    }));
    ui.then(press(true));
    ui.then(edit<EquipmentForm>([&blank](EquipmentForm& form) { EXPECT_EQ(form.failure(), blank); }));
    ui.then(press(false));
    // Index 0 is the record just saved, since one created for a fixed customer goes to the front
    // of the session's list.
    await(registry->showEquipment(session->equipment()[0]));
    EXPECT_TRUE(ui.messages.isEmpty());
    EXPECT_TRUE(backend.requests().empty());
}

// --- refused saves -----------------------------------------------------------------------------

// A refused save shows the error whole after the dialog's lead-in inside the dialog, which stays open
// with what was typed; nothing is reloaded.
TEST_F(RegistryTest, RefusedSavesShowTheWholeErrorAndDoNotReload) {
    struct Case {
        const char* label;
        Lists lists;
        std::string path;
        const char* detail;
        // The save is wrapped in a function because its record is looked up in the session, which
        // holds the case's lists only after loadLists has run.
        std::function<QCoro::Task<void>()> save;
        std::function<void(const Json& body)> checkBody;
        QString message;
    };
    const Case cases[] = {
        {"customer",
         {.customers = twoCustomers},
         "/customers/2",
         "Documento já cadastrado.",
         [this] { return registry->showCustomer(session->customers()[1]); },
         [](const Json& body) { EXPECT_EQ(keysOf(body), customerKeys); },
         QStringLiteral("Não foi possível salvar o cliente: Exception: Documento já cadastrado.")},
        {"equipment with null texts",
         {.customers = twoCustomers, .equipment = someEquipment},
         "/equipment/11",
         "Cliente inválido.",
         [this] { return registry->showEquipment(session->equipment()[1]); },
         [](const Json& body) {
             // Null texts are sent empty.
             EXPECT_EQ(body["serial_number"], "");
             // Record 11 has no "notes" key at all, unlike its null serial number, and both are
             // sent as empty strings.
             EXPECT_EQ(body["notes"], "");
         },
         QStringLiteral("Não foi possível salvar o equipamento: Exception: Cliente inválido.")},
        {"service",
         {.services = R"([{"id": 5, "name": "Formatação", "description": "Backup", "category": "Software",
                           "unit_price": "80.00", "active": true}])"},
         "/services/5",
         "Nome já usado.",
         [this] { return registry->editService(session->services()[0]); },
         [](const Json& body) {
             EXPECT_EQ(keysOf(body),
                       (std::vector<std::string>{"name", "description", "category", "unit_price", "active"}));
         },
         QStringLiteral("Não foi possível salvar o serviço: Exception: Nome já usado.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        loadLists(c.lists);
        ui.messages.clear();
        backend.json("PATCH", c.path, Json{{"detail", c.detail}}.dump(), 422);
        // Declared outside the steps because one step fills it and a later one compares against
        // it; it outlives the await that runs both.
        QStringList typedBefore;
        ui.then([&typedBefore](DialogForm& form) {
            // The field is reached by property, so the same step edits the first field of the
            // customer, equipment and service dialogs alike.
            form.property("fields").toList().front().value<FormField*>()->setText(QStringLiteral("Editado"));
            // The snapshot is taken after the edit, so the later comparison also fails if the
            // refusal puts the old text back.
            typedBefore = texts(form);
        });
        ui.then(press(true));
        ui.then(showsFailure(c.message));
        ui.then([&typedBefore](DialogForm& form) { EXPECT_EQ(texts(form), typedBefore); });
        ui.then(press(false));
        await(c.save());
        // The whole log is one PATCH, so no list was fetched again after the refusal.
        EXPECT_EQ(requestRoutes(), std::vector<std::string>{"PATCH " + c.path});
        c.checkBody(bodyOf("PATCH", c.path));
        // The error belongs to the dialog only; a message outside it would report the same failure
        // twice.
        EXPECT_TRUE(ui.messages.isEmpty());
        EXPECT_TRUE(ui.scriptDone());
    }
}

} // namespace
