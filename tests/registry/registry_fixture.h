#pragma once

#include "app/dialog_form.h"
#include "app/home_screen_state.h"
#include "common/qt_printers.h"
#include "registry/registry_controller.h"
#include "registry/registry_forms.h"
#include "support/async.h"
#include "support/fake_backend.h"
#include "support/scripted_ui.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <memory>
#include <string>
#include <vector>

namespace kd::test {

// A signed-in session over a fake backend, with the registry controller installed.
class RegistryTest : public ::testing::Test {
protected:
    RegistryTest() {
        vault.values.insert(QStringLiteral("session_token"), QStringLiteral("t"));
        session = std::make_unique<HomeScreenState>(
            new ApiClient(BaseUrl{backend.origin(), {}}, vault, preferences), ui);
        await(session->api().restore());
        registry = new RegistryController(*session);
        registry->registerActions();
        signInWith({"customers.view", "customers.manage", "equipment.view", "equipment.manage",
                    "services.view", "services.manage", "orders.view_all"});
    }

    // An employee of the work-order module holding exactly these permissions.
    void signInWith(const std::vector<std::string>& permissions, const std::string& role = "employee") {
        Json profile{{"username", "ana"},
                     {"role", role},
                     {"modules", Json::array({"work_orders"})},
                     {"permissions", permissions}};
        session->applyProfile(profile);
    }

    // The backend's lists; every other list answers empty. Loads them into the session.
    void serve(const std::string& customers, const std::string& equipment = "[]",
               const std::string& services = "[]", const std::string& orders = "[]") {
        backend.json("GET", "/customers", customers);
        backend.json("GET", "/equipment", equipment);
        backend.json("GET", "/services", services);
        backend.json("GET", "/work-orders", orders);
        await(session->load());
        ASSERT_FALSE(session->loadError().has_value()) << session->loadErrorText().toStdString();
        backend.clearRequests();
    }

    // "METHOD path" of every request since the last serve(), in order.
    std::vector<std::string> requestLines() const {
        std::vector<std::string> out;
        for (const auto& r : backend.requests())
            out.push_back(r.method + " " + r.path);
        return out;
    }

    // The body of the only request to a route, parsed with its key order kept.
    Json bodyOf(const std::string& method, const std::string& path) const {
        const auto sent = backend.requestsTo(method, path);
        EXPECT_EQ(sent.size(), 1u) << method << " " << path;
        return sent.empty() ? Json() : Json::parse(sent.front().body);
    }

    static std::vector<std::string> keysOf(const Json& object) {
        std::vector<std::string> keys;
        for (auto it = object.begin(); it != object.end(); ++it)
            keys.push_back(it.key());
        return keys;
    }

    // A step that edits the open dialog through its form class.
    template <typename Form, typename Edit> static ScriptedUi::Step edit(Edit change) {
        return [change](DialogForm& dialog) {
            auto* form = qobject_cast<Form*>(&dialog);
            ASSERT_NE(form, nullptr) << "another dialog is open: " << dialog.view().toStdString();
            change(*form);
        };
    }
    template <typename Form> static ScriptedUi::Step type(int field, QString text) {
        return edit<Form>([field, text](Form& form) {
            ASSERT_LT(field, form.fields().size());
            form.fields()[field]->setText(text);
        });
    }

    FakeBackend backend;
    MemoryVault vault;
    MemoryPreferenceStore preferences;
    ScriptedUi ui;
    std::unique_ptr<HomeScreenState> session;
    RegistryController* registry = nullptr;
};

// The values a list model shows, one role key per row.
inline QStringList shownTexts(const RecordListModel& model, const char* key) {
    QStringList out;
    for (int row = 0; row < model.count(); ++row)
        out << model.data(model.index(row), RecordListModel::ItemRole)
                   .toMap()
                   .value(QString::fromLatin1(key))
                   .toString();
    return out;
}

} // namespace kd::test
