/*
 * Creates, edits and deactivates services through the controller's dialogs and checks what is sent
 * to the backend and what the user is told. A test loads the catalogue, sets the backend's reply
 * and queues the dialog steps, and only then awaits the controller call, which plays those steps.
 * Afterwards it compares the request body or routes and the messages. The table-driven tests share
 * one fixture between cases, so messages and requests of the previous case have to be cleared
 * before the next.
 */
#include "registry_fixture.h"

using namespace kd;
using namespace kd::test;

namespace {

// The second record has null description, category and price and no "active" key, so it shows what
// the edit form puts in place of missing values.
const char* catalogue = R"([
    {"id": 5, "name": "Formatação", "description": "Backup", "category": "Software", "unit_price": "80.00",
     "active": true},
    {"id": 6, "name": "Limpeza", "description": null, "category": null, "unit_price": null}
])";

// Compared as a whole list, so a missing, additional or differently placed key in the body fails
// the test.
const std::vector<std::string> serviceKeys{"name", "description", "category", "unit_price", "active"};

TEST_F(RegistryTest, NewServicePriceAndNameCases) {
    struct Case {
        QString name, price;
        // The price is sent as text with a point and two decimals, whatever way it was typed.
        std::optional<std::string> sentPrice; // none: refused with `told`
        QString told = QStringLiteral("Informe o nome e um preço válido.");
    };
    // A point is read by what follows it: "7.5" and "150.00" are decimals, but "R$ 2.000" is two
    // thousand. A comma starts the decimals, so "9,999" has three and is refused. "-0" loses its
    // sign while "-5" is refused. The name needs two characters after trimming: "Fo" passes, "  F
    // " does not.
    const Case cases[] = {
        {"Formatação", "80", "80.00"},
        {"Formatação", "12,5", "12.50"},
        {"Formatação", " 7.5 ", "7.50"},
        {"Formatação", "0", "0.00"},
        {"Formatação", "-0", "0.00"},
        {"  Troca de tela  ", "150.00", "150.00"},
        {"Fo", "1", "1.00"},
        {"Formatação", "1.234,50", "1234.50"},
        {"Formatação", "R$ 2.000", "2000.00"},
        {"Formatação", "-5", std::nullopt},
        {"Formatação", "abc", std::nullopt,
         "Preço unitário: Não entendi “abc” como número: use só algarismos, com vírgula antes dos centavos "
         "ou decimais (ex.: 1.234,50)."},
        {"Formatação", "", std::nullopt, "Preço unitário: Nenhum número foi informado."},
        {"Formatação", "9,999", std::nullopt,
         "Preço unitário: “9,999” tem casas decimais demais: use no máximo 2 casas."},
        {"F", "80", std::nullopt},
        {"  F  ", "80", std::nullopt},
    };
    loadLists({.services = catalogue});
    backend.json("POST", "/services", "{}");
    for (const auto& c : cases) {
        SCOPED_TRACE((c.name + QStringLiteral(" / ") + c.price).toStdString());
        // Without this, the request of an accepted case would still be in the log when a later
        // refused case expects it to be empty.
        backend.clearRequests();
        ui.messages.clear();
        ui.then(edit<ServiceForm>([&c](ServiceForm& form) {
            EXPECT_EQ(form.title(), QStringLiteral("Novo serviço"));
            EXPECT_FALSE(form.editing()); // no "Serviço ativo" switch
            // Fields are addressed by position: 0 name, 1 description, 2 category, 3 price. The
            // category is left untouched here and is therefore sent as an empty text.
            EXPECT_EQ(form.fields()[3]->text(), QStringLiteral("0,00"));
            EXPECT_EQ(form.fields()[3]->keyboard(), QStringLiteral("number"));
            form.fields()[0]->setText(c.name);
            form.fields()[1]->setText(QStringLiteral(" Descrição "));
            form.fields()[3]->setText(c.price);
            form.submit();
            // A valid input is sent with the dialog open; a refused one keeps it open with every text
            // as typed, sending nothing.
            EXPECT_TRUE(form.isOpen());
            // submit has either started the request or refused the input by the time it returns,
            // so saving tells the two outcomes apart at once.
            EXPECT_EQ(form.saving(), c.sentPrice.has_value());
            if (!form.saving()) {
                EXPECT_EQ(form.failure(), c.told);
                EXPECT_EQ(form.fields()[0]->text(), c.name);
                EXPECT_EQ(form.fields()[3]->text(), c.price);
                // A refused form stays open, so it has to be closed here for the awaited call to
                // finish.
                form.reject();
            }
        }));
        await(registry->editService());
        if (c.sentPrice) {
            const Json body = bodyOf("POST", "/services");
            EXPECT_EQ(keysOf(body), serviceKeys);
            EXPECT_EQ(body["name"], c.name.trimmed().toStdString());
            EXPECT_EQ(body["description"], "Descrição");
            EXPECT_EQ(body["category"], "");
            EXPECT_EQ(body["unit_price"], *c.sentPrice);
            // The form for a new service has no switch, yet the key is still sent, as true.
            EXPECT_EQ(body["active"], true);
            EXPECT_EQ(ui.messages, QStringList{"Serviço cadastrado."});
        } else {
            EXPECT_TRUE(backend.requests().empty());
            EXPECT_TRUE(ui.messages.isEmpty());
        }
    }
}

// All five steps act on the same open dialog: a one-letter name is refused, then corrected and
// confirmed again. The price keeps its opening "0,00", which is valid.
TEST_F(RegistryTest, CorrectingARefusedServiceSavesIt) {
    loadLists({.services = catalogue});
    backend.json("POST", "/services", "{}");
    ui.then(type<ServiceForm>(0, QStringLiteral("X")));
    ui.then(press(true));
    ui.then(showsFailure(QStringLiteral("Informe o nome e um preço válido.")));
    ui.then(type<ServiceForm>(0, QStringLiteral("Xerox")));
    ui.then(press(true));
    await(registry->editService());
    EXPECT_EQ(bodyOf("POST", "/services")["name"], "Xerox");
    EXPECT_EQ(ui.messages, QStringList{"Serviço cadastrado."});
    EXPECT_TRUE(ui.scriptDone());
}

TEST_F(RegistryTest, EditingAServiceStartsFromTheRecordAndSendsTheSwitch) {
    // record is a position in the catalogue, not an id. An empty setSwitch leaves the switch as
    // the dialog opened it.
    struct Case {
        const char* label;
        int record;
        bool switchAtOpen;
        std::optional<bool> setSwitch;
        QStringList texts;
        bool sentActive;
        std::string sentPrice;
    };
    // The price opens as the user types it and is sent back in the backend's form.
    const Case cases[] = {
        {"active, kept", 0, true, std::nullopt, {"Formatação", "Backup", "Software", "80,00"}, true, "80.00"},
        {"active, switched off", 0, true, false, {"Formatação", "Backup", "Software", "80,00"}, false, "80.00"},
        {"without active: the switch starts on", 1, true, std::nullopt, {"Limpeza", "", "", "0,00"}, true, "0.00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        loadLists({.services = catalogue});
        ui.messages.clear();
        // A copy, so the record stays valid when the reload after saving replaces the session's
        // lists.
        const Json record = session->services()[static_cast<size_t>(c.record)];
        // dump writes the numeric id without quotes, giving for example /services/5.
        const std::string path = "/services/" + record["id"].dump();
        backend.json("PATCH", path, "{}");
        ui.then(edit<ServiceForm>([&c](ServiceForm& form) {
            EXPECT_EQ(form.title(), QStringLiteral("Editar serviço"));
            EXPECT_TRUE(form.editing());
            EXPECT_EQ(form.active(), c.switchAtOpen);
            QStringList texts;
            for (auto* field : form.fields())
                texts << field->text();
            EXPECT_EQ(texts, c.texts);
            if (c.setSwitch)
                form.setActive(*c.setSwitch);
        }));
        ui.then(press(true));
        await(registry->editService(record));
        const Json body = bodyOf("PATCH", path);
        EXPECT_EQ(keysOf(body), serviceKeys);
        // For the record without "active" the untouched switch sends true, although its card in
        // the list counts it as inactive.
        EXPECT_EQ(body["active"], c.sentActive);
        EXPECT_EQ(body["unit_price"], c.sentPrice);
        EXPECT_EQ(ui.messages, QStringList{"Serviço atualizado."});
        // One PATCH and four GETs. The log is not cleared in this loop, so the count holds in
        // later cases only because loadLists leaves it empty.
        EXPECT_EQ(requestRoutes().size(), 5u); // the save and the reload
    }
}

TEST_F(RegistryTest, DeactivationAsksFirst) {
    // In requests the DELETE comes first and the rest may be in any order. messages holds texts
    // expected inside the dialog, not in ui.messages.
    struct Case {
        const char* label;
        bool confirm;
        int status;
        std::vector<std::string> requests;
        QStringList messages;
    };
    const Case cases[] = {
        {"cancelled", false, 200, {}, {}},
        {"confirmed",
         true,
         200,
         {"DELETE /services/5", "GET /work-orders", "GET /customers", "GET /equipment", "GET /services"},
         {}},
        {"refused",
         true,
         403,
         {"DELETE /services/5"},
         {"Não foi possível desativar o serviço: Exception: Seu perfil não permite editar serviços."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        loadLists({.services = catalogue});
        ui.messages.clear();
        // The same body serves every case; its detail reaches the user only with status 403.
        backend.json("DELETE", "/services/5", R"({"detail": "Seu perfil não permite editar serviços."})",
                     c.status);
        ui.then([](DialogForm& form) {
            EXPECT_EQ(form.title(), QStringLiteral("Desativar serviço?"));
            EXPECT_EQ(
                form.property("text").toString(),
                QStringLiteral(
                    "“Formatação” deixará de aparecer para novas OS. O histórico existente será mantido."));
        });
        ui.then(press(c.confirm));
        // A refusal keeps the dialog open with the failure shown, so one more press is needed to
        // dismiss it.
        if (!c.messages.isEmpty()) {
            ui.then(showsFailure(c.messages.front()));
            ui.then(press(false));
        }
        await(registry->deactivateService(session->services()[0]));
        auto lines = requestRoutes();
        // The first route stays in place, which proves that the DELETE precedes the reload. The
        // size check also keeps begin() + 1 within an empty list, as when the user cancels.
        if (lines.size() > 1)
            std::sort(lines.begin() + 1, lines.end()); // the reload's requests run side by side
        auto expected = c.requests;
        if (expected.size() > 1)
            std::sort(expected.begin() + 1, expected.end());
        EXPECT_EQ(lines, expected);
        EXPECT_TRUE(ui.messages.isEmpty()); // a refusal shows in the dialog
        EXPECT_TRUE(ui.scriptDone());
    }
}

} // namespace
