/*
 * Plays a scripted user against the new-order form with canned server answers, then checks what
 * the form showed and which requests went out. A test loads the lists, sets the answers and queues
 * form steps, dates and images on the scripted user; the queued steps run only while addOrder() is
 * awaited, so they have to be in place before it. Some steps replace a canned answer halfway, so
 * that a later reload sees different data. A script has to end by submitting or closing the form.
 * The two tests of picker contents use no script and build the picker directly over the session's
 * lists.
 */
#include "app/main_screen.h"
#include "orders_fixture.h"
#include "registry/registry_fixture.h"

#include "app/tabs.h"

using namespace kd;
using namespace kd::test;

namespace {

// Customer 1 has every detail filled in. Customer 2 covers the blank variants, spaces, null and
// empty strings, which the form has to show as nothing.
const char* pickerCustomers = R"([
    {"id": 1, "name": "Maria Silva", "document": "123.456.789-09", "phone": "(11) 98765-4321", "email": "m@x.com",
     "address": "Rua A"},
    {"id": 2, "name": "João Souza", "document": "  ", "phone": null, "email": "", "address": ""}
])";

// Customer 1 owns 10 and 12, so row 1 of that customer's picker is record 12, not 11. Record 12
// has nothing but blanks in its descriptive fields and can be found only by its notes; the spaces
// around " SN-1 " must not reach the screen.
const char* equipment = R"([
    {"id": 10, "customer_id": 1, "kind": "Notebook", "brand": "Dell", "model": "Inspiron", "serial_number": " SN-1 ",
     "notes": "tela"},
    {"id": 11, "customer_id": 2, "kind": "Impressora", "brand": "HP", "model": "LaserJet", "serial_number": ""},
    {"id": 12, "customer_id": 1, "kind": " ", "brand": null, "model": "", "serial_number": null, "notes": "caixa azul"}
])";

// Names run on from the given start: images(5, 8) gives foto8.jpg to foto12.jpg. The size 3
// matches the bytes "abc", and a count of 0 gives the empty list that stands for a cancelled pick.
std::vector<PickedFile> images(int count, int from = 1) {
    std::vector<PickedFile> files;
    for (int i = from; i < from + count; ++i)
        files.push_back({QStringLiteral("foto%1.jpg").arg(i), 3, QByteArrayLiteral("abc")});
    return files;
}

class NewOrderTest : public RegistryTest {
protected:
    // Reading orders, customers and equipment is what makes a reload three requests long, a number
    // the tests count on.
    Json startingProfile() const override {
        return registryProfile({"orders.create", "orders.view_own", "customers.view", "customers.manage",
                                "equipment.view", "equipment.manage"});
    }
    // The base class goes first because the registry is dereferenced here, and the orders
    // controller comes before the new-order one, which takes it by reference.
    void addControllers() override {
        RegistryTest::addControllers();
        orders = new OrdersController(*session);
        newOrder = addNewOrderController(*session, *registry, *orders);
    }

    // Also used at the top of loops to put both lists back to their starting content, since a case
    // may have replaced them. It leaves the request log empty, which FormTextsBeforeAnyChoice
    // relies on.
    void serveAll() { loadLists({.customers = pickerCustomers, .equipment = equipment}); }

    // The row counts within the search result, so the search has to be set first; with an empty
    // one the picker lists nobody. Searching "maria" and taking row 0 gives customer 1. Both
    // arguments are captured by value because the step runs long after this function has returned.
    static ScriptedUi::Step pickCustomer(const QString& search, int row) {
        return edit<CustomerPickerForm>([search, row](CustomerPickerForm& picker) {
            picker.setSearchText(search);
            picker.choose(row);
        });
    }
    // A form with a customer, a due day and "no password": ready for "Criar".
    void fillValidForm() {
        // These are queued steps only, and they leave the form open: the caller still has to add a
        // step that submits or rejects it.
        ui.then(onForm([](NewOrderForm& form) { form.pickCustomer(); }));
        ui.then(pickCustomer(QStringLiteral("maria"), 0));
        // Dates are answered from their own queue and not by a dialog step, so the day has to be
        // waiting before the form asks for it.
        ui.pickedDates.push_back(QDate(2025, 3, 5));
        ui.then(onForm([](NewOrderForm& form) {
            form.pickDueDay();
            form.setNoPassword(true);
        }));
    }

    OrdersController* orders = nullptr;
    NewOrderController* newOrder = nullptr;
};

TEST_F(NewOrderTest, WithoutTheRightNothingOpens) {
    serveAll();
    session->applyProfile(registryProfile({"orders.view_own", "customers.view"}));
    session->screen().setSelectedTab(OrdersTab);
    EXPECT_EQ(session->screen().actionText(), QString());
    // Called directly, past the missing button, the controller refuses on its own: one message and
    // no dialog.
    await(newOrder->addOrder());
    EXPECT_EQ(ui.messages, QStringList{"Seu perfil não permite criar OS."});
    EXPECT_TRUE(ui.dialogsShown.isEmpty());
    // The right to create is enough by itself to bring the button back on the tab already
    // selected.
    session->applyProfile(registryProfile({"orders.create"}));
    EXPECT_EQ(session->screen().actionText(), QStringLiteral("Nova ordem"));
}

// "Criar" checks the customer, then the due day, then the password, keeping the form open and its
// contents at each refusal.
TEST_F(NewOrderTest, CreateChecksInOrderWhileTheFormStaysOpen) {
    serveAll();
    backend.json("POST", "/work-orders", R"({"id": 70})");
    backend.json("POST", "/work-orders/70/photos", "{}");
    ui.pickedImages.push_back(images(2));
    ui.then(onForm([](NewOrderForm& form) {
        form.complaint()->setText(QStringLiteral("Não liga"));
        // Spaces only, so the last check has something that is not empty and must still be
        // refused.
        form.password()->setText(QStringLiteral("   "));
        form.pickPhotos();
    }));
    // Each entry supplies what the refusal before it asked for, and the form keeps it. With
    // nothing set the customer is missing; after customer 1 is chosen the due day is next; after
    // the day is set only the blank password is left.
    const struct {
        std::function<void(NewOrderForm&)> before;
        const char* message;
    } checks[] = {
        {[](NewOrderForm&) {}, "Cadastre ou selecione um cliente para criar a OS."},
        {[](NewOrderForm& form) { form.chooseCustomer(1); },
         "Defina manualmente a data prevista de entrega."},
        {[](NewOrderForm& form) { form.setDueDay(QDate(2025, 3, 5)); },
         "Informe a senha ou marque que o equipamento não possui senha."}, // blanks only are refused
    };
    for (const auto& check : checks) {
        // The entry can be captured by reference because the step runs inside addOrder() below,
        // while the array is still alive.
        ui.then(onForm([&check, this](NewOrderForm& form) {
            ui.messages.clear();
            check.before(form);
            form.submit();
            EXPECT_TRUE(form.isOpen());
            EXPECT_EQ(form.failure(), QString::fromUtf8(check.message));
            // A refusal is told through the form's own failure text and not as a separate message.
            EXPECT_TRUE(ui.messages.isEmpty());
            EXPECT_EQ(form.complaint()->text(), QStringLiteral("Não liga"));
            EXPECT_EQ(form.password()->text(), QStringLiteral("   "));
            EXPECT_EQ(form.photoNames(), (QStringList{"foto1.jpg", "foto2.jpg"}));
        }));
    }
    ui.then(onForm([](NewOrderForm& form) {
        // Blanks count only when there is nothing else: this password passes and is sent exactly
        // as typed, with its outer and inner spaces.
        form.password()->setText(QStringLiteral(" 12 34 "));
        form.submit();
    }));
    await(newOrder->addOrder());
    EXPECT_TRUE(ui.scriptDone());
    EXPECT_EQ(bodyOf("POST", "/work-orders")["equipment_password"], " 12 34 ");
    EXPECT_EQ(backend.requestsTo("POST", "/work-orders/70/photos").size(), 2u);
}

TEST_F(NewOrderTest, BodyKeysInOrderThenPhotosThenReload) {
    serveAll();
    backend.json("POST", "/work-orders", R"({"id": 71, "number": 5})");
    backend.json("POST", "/work-orders/71/photos", "{}");
    ui.pickedImages.push_back(images(2));
    fillValidForm();
    ui.then(onForm([](NewOrderForm& form) {
        // fillValidForm() ticked the box, so it is cleared before a password is typed.
        form.setNoPassword(false);
        form.password()->setText(QStringLiteral(" 1234 "));
        form.complaint()->setText(QStringLiteral("  Tela quebrada "));
        form.accompaniedItems()->setText(QStringLiteral("Carregador"));
        form.pickEquipment();
    }));
    // Row 0 of Maria's equipment is record 10, the id expected in the body.
    ui.then(edit<EquipmentPickerForm>([](EquipmentPickerForm& picker) { picker.choose(0); }));
    ui.then(onForm([](NewOrderForm& form) {
        EXPECT_EQ(form.equipmentText(), QStringLiteral("Notebook Dell Inspiron"));
        form.pickPhotos();
        form.submit();
    }));
    await(newOrder->addOrder());
    const Json body = bodyOf("POST", "/work-orders");
    EXPECT_EQ(keysOf(body), (std::vector<std::string>{"customer_id", "equipment_id", "complaint", "due_date",
                                                      "accompanied_items", "equipment_password",
                                                      "equipment_has_no_password"}));
    // Free text is not trimmed on its way out: the complaint and the password keep their outer
    // spaces.
    EXPECT_EQ(body, Json::parse(R"({"customer_id": 1, "equipment_id": 10, "complaint": "  Tela quebrada ",
        "due_date": "2025-03-05", "accompanied_items": "Carregador", "equipment_password": " 1234 ",
        "equipment_has_no_password": false})"));
    // The order has to be sent first, because the photo path needs the id 71 from its answer; then
    // comes one request for each photo. The size is asserted before the first three lines are
    // copied, as the copy would otherwise run past the end.
    const auto lines = requestRoutes();
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 3),
              (std::vector<std::string>{"POST /work-orders", "POST /work-orders/71/photos",
                                        "POST /work-orders/71/photos"}));
    EXPECT_EQ(lines.size(), 3u + 3u); // then the reload of the three lists this profile reads
    // Index 1 is the second upload, so this shows that the photos go out in the order they were
    // picked.
    EXPECT_EQ(Json::parse(backend.requestsTo("POST", "/work-orders/71/photos")[1].body)["filename"],
              "foto2.jpg");
    EXPECT_TRUE(ui.messages.isEmpty());
}

TEST_F(NewOrderTest, NoPasswordBoxEmptiesTheFieldAndSendsNull) {
    serveAll();
    backend.json("POST", "/work-orders", R"({"id": 72})");
    fillValidForm();
    ui.then(onForm([](NewOrderForm& form) {
        // Goes through the box both ways: ticking it discards "segredo", and clearing it again
        // does not bring the text back.
        form.setNoPassword(false);
        form.password()->setText(QStringLiteral("segredo"));
        form.setNoPassword(true);
        EXPECT_EQ(form.password()->text(), QString());
        form.setNoPassword(false);
        EXPECT_EQ(form.password()->text(), QString()); // unchecked again: an empty field
        form.setNoPassword(true);
        form.submit();
    }));
    await(newOrder->addOrder());
    const Json body = bodyOf("POST", "/work-orders");
    // No password is sent as null together with the flag, not as an empty string.
    EXPECT_TRUE(body["equipment_password"].is_null());
    EXPECT_EQ(body["equipment_has_no_password"], true);
    // Equipment was neither chosen nor declined here. That does not block the creation, and the
    // key is still present with null.
    EXPECT_TRUE(body["equipment_id"].is_null());
}

TEST_F(NewOrderTest, EquipmentChoiceTextsAndResetOnCustomerChange) {
    serveAll();
    backend.json("POST", "/work-orders", R"({"id": 73})");
    fillValidForm();
    ui.then(onForm([](NewOrderForm& form) {
        EXPECT_EQ(form.customerName(), QStringLiteral("Maria Silva"));
        EXPECT_EQ(form.customerPhone(), QStringLiteral("(11) 98765-4321"));
        EXPECT_EQ(form.customerButtonText(), QStringLiteral("Trocar cliente"));
        // Equipment has three states with a text of their own: undecided, as here, declined, and
        // chosen. The steps below go through all of them.
        EXPECT_EQ(form.equipmentText(), QStringLiteral("Escolha um equipamento ou deixe sem vínculo"));
        EXPECT_EQ(form.equipmentButtonText(), QStringLiteral("Selecionar equipamento"));
        form.pickEquipment();
    }));
    ui.then(
        edit<EquipmentPickerForm>([](EquipmentPickerForm& picker) { picker.continueWithoutEquipment(); }));
    ui.then(onForm([](NewOrderForm& form) {
        EXPECT_EQ(form.equipmentText(), QStringLiteral("Sem equipamento vinculado"));
        form.pickEquipment();
    }));
    // Row 1 is record 12, because record 11 belongs to the other customer and is not listed.
    ui.then(edit<EquipmentPickerForm>([](EquipmentPickerForm& picker) { picker.choose(1); }));
    ui.then(onForm([](NewOrderForm& form) {
        EXPECT_EQ(form.chosenEquipmentId(), std::optional<Json>(12));
        EXPECT_EQ(form.equipmentText(), QString()); // only blank values: nothing to show
        // The button goes by the chosen id and not by the text, so it offers a change although the
        // text is empty.
        EXPECT_EQ(form.equipmentButtonText(), QStringLiteral("Trocar equipamento"));
        form.pickEquipment();
    }));
    ui.then(
        edit<EquipmentPickerForm>([](EquipmentPickerForm& picker) { picker.continueWithoutEquipment(); }));
    // Another customer: the confirmed "no equipment" is reset too.
    ui.then(onForm([](NewOrderForm& form) { form.pickCustomer(); }));
    ui.then(pickCustomer(QStringLiteral("joão"), 0));
    ui.then(onForm([](NewOrderForm& form) {
        EXPECT_EQ(form.chosenCustomerId(), std::optional<Json>(2));
        // The refusal of equipment was given for Maria, so it must not carry over to João; the
        // form is undecided again.
        EXPECT_FALSE(form.noEquipmentConfirmed());
        // João's phone is null in the list and shows as an empty text.
        EXPECT_EQ(form.customerPhone(), QString());
        EXPECT_EQ(form.equipmentText(), QStringLiteral("Escolha um equipamento ou deixe sem vínculo"));
        form.pickEquipment();
    }));
    ui.then(
        edit<EquipmentPickerForm>([](EquipmentPickerForm& picker) { picker.continueWithoutEquipment(); }));
    // Accepts the form through its button, with the same effect as calling submit() in a step.
    ui.then(press(true));
    await(newOrder->addOrder());
    const Json body = bodyOf("POST", "/work-orders");
    EXPECT_EQ(body["customer_id"], 2);
    EXPECT_TRUE(body["equipment_id"].is_null());
}

TEST_F(NewOrderTest, FormTextsBeforeAnyChoice) {
    serveAll();
    ui.then(onForm([](NewOrderForm& form) {
        EXPECT_EQ(form.title(), QStringLiteral("Nova ordem de serviço"));
        EXPECT_EQ(form.customerName(), QStringLiteral("Obrigatório para criar a OS"));
        EXPECT_EQ(form.customerButtonText(), QStringLiteral("Selecionar cliente"));
        // Editing needs a chosen customer, adding one does not.
        EXPECT_FALSE(form.canEditCustomer());
        EXPECT_TRUE(form.canAddCustomer());
        EXPECT_EQ(form.equipmentText(), QStringLiteral("Selecione o cliente primeiro"));
        // The equipment picker lists one customer's records, so it stays out of reach until there
        // is a customer.
        EXPECT_FALSE(form.equipmentButtonEnabled());
        EXPECT_EQ(form.dueButtonText(), QStringLiteral("Definir prazo de entrega *"));
        EXPECT_EQ(form.photosButtonText(), QStringLiteral("Adicionar imagens (0/10)"));
        EXPECT_EQ(form.complaint()->label(), QStringLiteral("Problema relatado"));
        EXPECT_EQ(form.complaint()->lines(), 3);
        EXPECT_EQ(form.accompaniedItems()->label(), QStringLiteral("Acompanha (itens recebidos junto)"));
        EXPECT_EQ(form.accompaniedItems()->lines(), 2);
        EXPECT_EQ(form.password()->label(), QStringLiteral("Senha do equipamento *"));
        EXPECT_FALSE(form.password()->obscureText());
    }));
    // Cancels the form. Opening it and leaving again must not send a single request.
    ui.then(press(false));
    await(newOrder->addOrder());
    EXPECT_TRUE(backend.requests().empty());
}

TEST_F(NewOrderTest, CustomerPickerSearchesAndShowsTheFirstThirty) {
    Json many = Json::array();
    // Only customer 1 gets a phone and a document, so a search by digits has one possible hit and
    // the others show how a blank subtitle looks.
    for (int i = 1; i <= 40; ++i)
        many.push_back({{"id", i},
                        {"name", "Cliente " + std::to_string(i)},
                        {"phone", i == 1 ? "11 5555-0001" : ""},
                        {"document", i == 1 ? "111.222.333-44" : "  "}});
    loadLists({.customers = many.dump()});
    struct Case {
        const char* search;
        int rows;
        QString first, firstSubtitle, empty;
    };
    // Blank searches list nobody and show a prompt, which differs from the text for a search
    // without hits. "cliente" matches all 40 and is cut to 30. The bare digits find
    // "111.222.333-44", so punctuation does not count, and spaces around the search are ignored.
    const Case cases[] = {
        {"", 0, {}, {}, QStringLiteral("Digite para localizar o cliente.")},
        {"   ", 0, {}, {}, QStringLiteral("Digite para localizar o cliente.")},
        {"cliente", 30, QStringLiteral("Cliente 1"), QStringLiteral("11 5555-0001 • 111.222.333-44"), {}},
        {"11122233344", 1, QStringLiteral("Cliente 1"), QStringLiteral("11 5555-0001 • 111.222.333-44"), {}},
        {" cliente 40 ",
         1,
         QStringLiteral("Cliente 40"),
         QString(),
         {}}, // blank phone and document: no subtitle
        {"ninguém", 0, {}, {}, QStringLiteral("Nenhum cliente encontrado.")},
    };
    CustomerPickerForm picker(session->customers());
    EXPECT_EQ(picker.title(), QStringLiteral("Selecionar cliente"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.search);
        picker.setSearchText(QString::fromUtf8(c.search));
        // Fatal on purpose: the checks below read row 0, which exists only if the count is right.
        ASSERT_EQ(picker.rows().size(), c.rows);
        EXPECT_EQ(picker.emptyText(), c.empty);
        if (c.rows > 0) {
            EXPECT_EQ(rowValue(picker.rows()[0], "title").toString(), c.first);
            EXPECT_EQ(rowValue(picker.rows()[0], "subtitle").toString(), c.firstSubtitle);
        }
    }
    // Customer 1 matches "4" through its document, then come 4, 14, 24, 34 and 40.
    picker.setSearchText(QStringLiteral("cliente 4"));
    // Words are looked for separately and across fields, which is why customer 1 counts: "cliente"
    // is in the name and "4" in the document.
    EXPECT_EQ(picker.rows().size(), 6);
    // The picker was built directly and never shown, so it is marked open by hand; otherwise
    // finding it closed after the choice would prove nothing.
    picker.markOpen();
    picker.choose(1);
    EXPECT_EQ(picker.chosenId(), std::optional<Json>(4));
    EXPECT_FALSE(picker.isOpen());
}

TEST_F(NewOrderTest, EquipmentPickerListsTheCustomersEquipment) {
    serveAll();
    // The arguments are the whole equipment list, the customer whose records are listed, and
    // whether registering is offered.
    EquipmentPickerForm picker(session->equipment(), 1, true);
    EXPECT_EQ(picker.title(), QStringLiteral("Selecionar equipamento"));
    struct Case {
        const char* search;
        QStringList titles;
        QStringList subtitles;
    };
    // Unlike the customer picker, this one lists everything when the search is empty. Record 12
    // has no kind, brand or model and gets a fallback title. "sn1" finds " SN-1 " because case,
    // punctuation and outer spaces do not count.
    const Case cases[] = {
        {"", {"Notebook Dell Inspiron", "Equipamento sem descrição"}, {"Série: SN-1", ""}},
        {"azul", {"Equipamento sem descrição"}, {""}}, // notes are searched
        {"sn1", {"Notebook Dell Inspiron"}, {"Série: SN-1"}},
        {"laserjet", {}, {}}, // another customer's
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.search);
        picker.setSearchText(QString::fromUtf8(c.search));
        QStringList titles, subtitles;
        for (const auto& row : picker.rows()) {
            titles << rowValue(row, "title").toString();
            subtitles << rowValue(row, "subtitle").toString();
        }
        EXPECT_EQ(titles, c.titles);
        EXPECT_EQ(subtitles, c.subtitles);
    }
    EXPECT_TRUE(picker.canRegister());
    EquipmentPickerForm readOnly(session->equipment(), 2, false);
    EXPECT_FALSE(readOnly.canRegister());
    readOnly.markOpen();
    readOnly.registerForCustomer(); // no button, no answer
    EXPECT_TRUE(readOnly.isOpen());
    // Cancelled is also what the picker reports when it has not been answered at all.
    EXPECT_EQ(readOnly.answer(), EquipmentPickerForm::Answer::Cancelled);
}

TEST_F(NewOrderTest, EquipmentRegisteredFromTheFormIsChosenWithoutReload) {
    serveAll();
    backend.json("POST", "/equipment", R"({"id": 90})");
    backend.json("POST", "/work-orders", R"({"id": 74})");
    fillValidForm();
    ui.then(onForm([](NewOrderForm& form) { form.pickEquipment(); }));
    ui.then(edit<EquipmentPickerForm>([](EquipmentPickerForm& picker) { picker.registerForCustomer(); }));
    ui.then(edit<EquipmentForm>([](EquipmentForm& form) {
        EXPECT_TRUE(form.customerLocked());
        EXPECT_EQ(form.lockedCustomerName(), QStringLiteral("Maria Silva"));
        form.fields()[0]->setText(QStringLiteral("Tablet"));
        form.fields()[1]->setText(QStringLiteral("Samsung"));
    }));
    ui.then(press(true));
    ui.then(settle());
    ui.then(onForm([this](NewOrderForm& form) {
        // The id comes from the server's answer and the text from what was typed, since the answer
        // holds nothing but the id.
        EXPECT_EQ(form.chosenEquipmentId(), std::optional<Json>(90));
        EXPECT_EQ(form.equipmentText(), QStringLiteral("Tablet Samsung"));
        // Checked inside the step, before submitting, because the order and the reload after it
        // add to the same log. A single request here proves that nothing was reloaded.
        EXPECT_EQ(requestRoutes(), std::vector<std::string>{"POST /equipment"});
        form.submit();
    }));
    await(newOrder->addOrder());
    EXPECT_EQ(bodyOf("POST", "/equipment")["customer_id"], 1);
    EXPECT_EQ(bodyOf("POST", "/work-orders")["equipment_id"], 90);
}

// The form chooses the record the registry answers it created: not the last new id of the reloaded list
// (a customer registered meanwhile elsewhere), nor a namesake.
TEST_F(NewOrderTest, CustomerRegisteredFromTheFormIsChosenAfterTheReload) {
    struct Case {
        const char* label;
        const char* typed;
        const char* created;
        std::string listAfter;
        std::optional<Json> chosen;
    };
    // Customer 1 is chosen beforehand. In the first case 5 and 6 are both new and 6 is taken; in
    // the second 1, 7 and 8 share a name and 7 is taken, neither the first nor the last. Without
    // an id in the answer the earlier choice, 1, stays.
    const Case cases[] = {
        {"the new record is found", "Novíssima", R"({"id": 6, "name": "Novíssima"})",
         R"([{"id": 1, "name": "Maria Silva"}, {"id": 2, "name": "João Souza"},
             {"id": 5, "name": "Nova"}, {"id": 6, "name": "Novíssima"}])",
         Json(6)},
        {"a namesake, and another customer registered meanwhile", "Maria Silva",
         R"({"id": 7, "name": "Maria Silva"})",
         R"([{"id": 1, "name": "Maria Silva"}, {"id": 2, "name": "João Souza"},
             {"id": 7, "name": "Maria Silva"}, {"id": 8, "name": "Maria Silva"}])",
         Json(7)},
        {"an answer without an id", "Novíssima", "{}",
         R"([{"id": 1, "name": "Maria Silva"}, {"id": 2, "name": "João Souza"}])", Json(1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        serveAll();
        backend.json("POST", "/customers", c.created);
        fillValidForm();
        ui.then(onForm([this, &c](NewOrderForm& form) {
            // Sets the equipment decision first, so the later step can tell a reset from a choice
            // that was kept.
            form.confirmNoEquipment();
            // Replaced only now, with the original list already loaded: the reload that follows
            // the registration is the one that gets the new list.
            backend.json("GET", "/customers", c.listAfter);
            form.registerCustomer();
        }));
        ui.then(typeInto(0, QString::fromUtf8(c.typed)));
        ui.then(press(true));
        ui.then(settle());
        ui.then(onForm([&c](NewOrderForm& form) {
            EXPECT_EQ(form.chosenCustomerId(), c.chosen);
            // A new customer resets the equipment choice; an unchanged one keeps it.
            EXPECT_EQ(form.noEquipmentConfirmed(), c.chosen == Json(1));
            // Closes the form without an order. What matters was checked before this, and no
            // answer for creating orders is set up.
            form.reject();
        }));
        await(newOrder->addOrder());
        EXPECT_TRUE(ui.scriptDone());
    }
}

// A picker that answers after the user signed out changes nothing in the form it was opened from.
TEST_F(NewOrderTest, PickersAnsweringAfterSignOutChangeNothing) {
    struct Case {
        const char* label;
        std::function<void(NewOrderForm&)> open;
        ScriptedUi::Step answer; // signs out, then answers the picker
        std::function<bool(const NewOrderForm&)> changed;
    };
    // In both cases the user is signed out while the picker is open, and then a row is chosen that
    // would count in a live session.
    const Case cases[] = {
        {"customer picker", [](NewOrderForm& form) { form.pickCustomer(); },
         edit<CustomerPickerForm>([this](CustomerPickerForm& picker) {
             session->signOut();
             picker.setSearchText(QStringLiteral("maria"));
             picker.choose(0);
         }),
         [](const NewOrderForm& form) { return form.chosenCustomerId().has_value(); }},
        {"equipment picker",
         [](NewOrderForm& form) {
             // Chosen directly, so the equipment picker is the only dialog that opens on top of
             // the form.
             form.chooseCustomer(1);
             form.pickEquipment();
         },
         edit<EquipmentPickerForm>([this](EquipmentPickerForm& picker) {
             session->signOut();
             picker.choose(0);
         }),
         [](const NewOrderForm& form) { return form.chosenEquipmentId().has_value(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The case before ended signed out, so each one begins with a new sign-in.
        signIn(startingProfile());
        serveAll();
        ui.then(onForm(c.open));
        ui.then(c.answer);
        ui.then(settle());
        ui.then(onForm([&c](NewOrderForm& form) {
            // For the equipment case only the equipment is looked at: the customer was chosen
            // before the sign-out.
            EXPECT_FALSE(c.changed(form));
            form.reject();
        }));
        await(newOrder->addOrder());
        EXPECT_TRUE(ui.scriptDone());
        EXPECT_TRUE(ui.messages.isEmpty());
    }
}

TEST_F(NewOrderTest, EditedEquipmentMovedToAnotherCustomerIsDropped) {
    struct Case {
        const char* label;
        const char* listAfter;
        bool kept;
    };
    // The form's customer is 1 throughout. Equipment 10 stays chosen only if the reloaded list
    // still has it under that customer; with another owner, or missing from the list, it is
    // dropped.
    const Case cases[] = {
        {"still the customer's", R"([{"id": 10, "customer_id": 1, "kind": "Notebook"}])", true},
        {"moved", R"([{"id": 10, "customer_id": 2, "kind": "Notebook"}])", false},
        {"gone", R"([])", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        serveAll();
        backend.json("PATCH", "/equipment/10", "{}");
        fillValidForm();
        ui.then(onForm([](NewOrderForm& form) {
            form.chooseEquipment(10);
            EXPECT_TRUE(form.canEditEquipment());
            form.editEquipment();
        }));
        // Takes the dialog by its base type and checks which one it is. A failed assertion leaves
        // only this step, not the whole test. The list is swapped while the dialog is open, so the
        // reload after saving sees the change.
        ui.then([this, &c](DialogForm& dialog) {
            ASSERT_EQ(dialog.view(), QStringLiteral("EquipmentDialog"));
            backend.json("GET", "/equipment", c.listAfter);
            dialog.submit();
        });
        ui.then(settle());
        ui.then(onForm([&c](NewOrderForm& form) {
            EXPECT_EQ(form.chosenEquipmentId().has_value(), c.kept);
            form.reject();
        }));
        await(newOrder->addOrder());
        EXPECT_TRUE(ui.scriptDone());
    }
}

TEST_F(NewOrderTest, DueDayPickerStartsTodayAndSendsTheCalendarDate) {
    serveAll();
    backend.json("POST", "/work-orders", R"({"id": 75})");
    // One answer for each of the three times the form asks, used in this order.
    ui.pickedDates.push_back(std::nullopt);        // cancelled: no change
    ui.pickedDates.push_back(QDate(2025, 3, 5));   // then a day
    ui.pickedDates.push_back(QDate(2025, 12, 31)); // asked again: the picker opens on today anyway
    ui.then(onForm([](NewOrderForm& form) {
        form.pickDueDay();
        EXPECT_FALSE(form.dueDay().has_value());
        form.pickDueDay();
        EXPECT_EQ(form.dueButtonText(), QStringLiteral("Entrega prevista: 05/03/2025"));
        form.pickDueDay();
        form.chooseCustomer(1);
        form.setNoPassword(true);
        form.submit();
    }));
    await(newOrder->addOrder());
    ASSERT_EQ(ui.dateRequests.size(), 3u);
    for (const auto& request : ui.dateRequests) {
        EXPECT_EQ(request.initial, QDate::currentDate());
        EXPECT_EQ(request.first, QDate(2020, 1, 1));
        EXPECT_EQ(request.last, QDate(2100, 1, 1));
        EXPECT_EQ(request.helpText, QStringLiteral("Prazo previsto para entrega"));
    }
    // The last pick replaces the one before. The button writes days as 05/03/2025, while the body
    // uses year, month, day.
    EXPECT_EQ(bodyOf("POST", "/work-orders")["due_date"], "2025-12-31");
}

TEST_F(NewOrderTest, PhotosUpToTen) {
    struct Case {
        const char* label;
        std::vector<int> picks; // sizes of successive picks
        int kept;
        QStringList messages;
    };
    // The message depends on what is already there: twelve into an empty form is cut to ten with
    // one text, while five on top of seven, or one on top of ten, gives the other. A cancelled
    // pick adds nothing and says nothing.
    const Case cases[] = {
        {"twelve at once", {12}, 10, {"Você pode adicionar até 10 foto(s) nesta OS."}},
        {"seven then five", {7, 5}, 10, {"A OS aceita no máximo 10 fotos."}},
        {"ten then one", {10, 1}, 10, {"A OS aceita no máximo 10 fotos."}},
        {"three then cancelled", {3, 0}, 3, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        serveAll();
        ui.messages.clear();
        // Numbering continues over the picks, so the names show which files were kept: after 7 the
        // next pick starts at foto8.jpg.
        int from = 1;
        for (const int size : c.picks) {
            ui.pickedImages.push_back(images(size, from));
            from += size;
        }
        ui.then(onForm([&c](NewOrderForm& form) {
            for (size_t i = 0; i < c.picks.size(); ++i)
                form.pickPhotos();
            EXPECT_EQ(static_cast<int>(form.chosenPhotos().size()), c.kept);
            EXPECT_EQ(form.photosButtonText(), QStringLiteral("Adicionar imagens (%1/10)").arg(c.kept));
            // The second pick brings foto8 to foto12 and only three places are free, so its first
            // three are kept and the last two dropped.
            if (c.picks.size() == 2 && c.picks[0] == 7)
                EXPECT_EQ(form.photoNames().mid(7), (QStringList{"foto8.jpg", "foto9.jpg", "foto10.jpg"}));
            // Taking one photo away lowers the count by exactly one, even when the form was full.
            form.removePhoto(0);
            EXPECT_EQ(static_cast<int>(form.chosenPhotos().size()), c.kept - 1);
            form.reject();
        }));
        await(newOrder->addOrder());
        EXPECT_EQ(ui.messages, c.messages);
    }
}

TEST_F(NewOrderTest, FailuresOfCreationAndOfThePhotos) {
    struct Case {
        const char* label;
        int createStatus;
        const char* createBody;
        int photoStatus;
        QStringList messages;
        bool reloads;
        size_t uploads;
    };
    // The line runs between creation and photos. A refused order leaves nothing to reload; once
    // the order exists, a photo failure is reported apart and the lists are still reloaded, so
    // that the new order shows.
    const Case cases[] = {
        {"order refused",
         422,
         R"({"detail": "Prazo inválido."})",
         200,
         {"Exception: Prazo inválido."},
         false,
         0},
        {"photo refused",
         200,
         R"({"id": 76})",
         413,
         {"A OS foi criada, mas houve falha ao enviar as fotos: Exception: Foto grande."},
         true,
         1},
        // Without an integer id the photos have nowhere to go: nothing is sent to ".../null/photos".
        {"created order without id",
         200,
         R"({"id": null, "number": 9})",
         200,
         {"A OS foi criada, mas houve falha ao enviar as fotos: Exception: Resposta inválida da API: a OS "
          "criada "
          "não tem um id inteiro."},
         true,
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        serveAll();
        ui.messages.clear();
        // The request counts below are for one case, so what earlier cases sent has to go.
        backend.clearRequests();
        backend.json("POST", "/work-orders", c.createBody, c.createStatus);
        backend.json("POST", "/work-orders/76/photos", R"({"detail": "Foto grande."})", c.photoStatus);
        ui.pickedImages.push_back(images(2));
        fillValidForm();
        ui.then(onForm([](NewOrderForm& form) {
            form.pickPhotos();
            form.submit();
        }));
        // A refused creation shows in the form, which keeps everything typed and its photos.
        const bool refused = c.createStatus != 200;
        if (refused) {
            // The form is still open after a refusal, so these cases need further steps, the last
            // of which closes it. In the others it has closed by itself and extra steps would
            // never be used.
            ui.then(showsFailure(c.messages.front()));
            ui.then(onForm([](NewOrderForm& form) {
                EXPECT_EQ(form.chosenPhotos().size(), 2u);
                form.reject();
            }));
        }
        await(newOrder->addOrder());
        EXPECT_TRUE(ui.scriptDone());
        // When the order is refused, the expected text was already checked in the form, and no
        // separate message may appear.
        EXPECT_EQ(ui.messages, refused ? QStringList{} : c.messages);
        // One list stands for the whole reload: customers are fetched once or not at all.
        EXPECT_EQ(backend.requestsTo("GET", "/customers").size(), c.reloads ? 1u : 0u);
        // The upload stops at the first failure.
        EXPECT_EQ(backend.requestsTo("POST", "/work-orders/76/photos").size(), c.uploads);
        EXPECT_TRUE(backend.requestsTo("POST", "/work-orders/null/photos").empty());
    }
}

} // namespace
