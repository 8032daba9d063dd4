#pragma once

#include "api/api_client.h"
#include "app/home_screen_state.h"
#include "app/record_list_model.h"
#include "support/async.h"
#include "support/fake_backend.h"
#include "support/scripted_ui.h"

#include <QMetaProperty>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace kd::test {

// --- profiles as /auth/me answers them ------------------------------------------------------------

// A user of "Oficina Demo" with exactly these permissions.
Json profileOf(const std::string& role, int userId, const std::string& username,
               const std::vector<std::string>& permissions = {},
               const std::vector<std::string>& modules = {"work_orders", "inventory"});
// "dono" (user 1), the owner, with the three modules; the shop asks no product price.
Json ownerProfile();
// "tecnico" (user 7).
Json technicianProfile(const std::vector<std::string>& permissions);
// "atendente" (user 3), an employee.
Json employeeProfile(const std::vector<std::string>& permissions);

// --- the backend's six lists ----------------------------------------------------------------------

// The paths of the six lists, in tab order.
extern const std::vector<std::string> listPaths;

// What each list route answers; a list left out answers an empty array.
struct Lists {
    std::string orders = "[]";
    std::string customers = "[]";
    std::string equipment = "[]";
    std::string products = "[]";
    std::string services = "[]";
    std::string nfeImports = "[]";

    // Every list answers one record naming its path: [{"id": 1, "from": "/customers"}].
    static Lists namingTheirPaths();
    // Every list answers the same.
    static Lists allAnswering(const std::string& answer);
};

// --- the client ------------------------------------------------------------------------------------

// The client as the program builds it, with the screen answered by a script: the token vault and the
// preferences in memory, the session over one backend. Controllers belong to the session.
class ClientStack {
public:
    virtual ~ClientStack();

    // A fresh session over the same vault and preferences, as a restart of the program would build
    // it; the previous session and its controllers are gone.
    void startSession(const BaseUrl& url);
    // The sign-in view filled in and "Entrar" pressed, after a start without a stored token.
    void signInAs(const QString& user, const QString& password);
    // A session token kept by an earlier run.
    void storeToken();

    // The record of a list whose `key` holds `value`, or none.
    static const Json* recordWith(const RecordList& list, const char* key, const Json& value);

    static inline const QString storedToken = QStringLiteral("stored");

    MemoryVault vault;
    MemoryPreferenceStore preferences;
    ScriptedUi ui;
    std::unique_ptr<HomeScreenState> session;

protected:
    // Called for every new session: a subsystem's fixture adds its controllers here.
    virtual void addControllers() {}
};

// --- the fixture ------------------------------------------------------------------------------------

// The client stack over a fake backend. The session exists (without a profile) when a test starts.
class SessionFixture : public ::testing::Test, public ClientStack {
protected:
    ~SessionFixture() override;
    void SetUp() override { startSession(); }

    // A fresh session over the fake backend (or over the given address).
    void startSession();
    using ClientStack::startSession;

    // The six list routes answer `lists`.
    void serveLists(const Lists& lists);
    // The six lists served and loaded into the session; the requests so far are forgotten.
    void loadLists(const Lists& lists);
    // A program start with a stored token: /auth/me answers `profile` and the lists `lists`. The
    // requests of the start are forgotten.
    void signIn(const Json& profile, const Lists& lists = {});

    // "METHOD path body" of every request since the last clearRequests(), in order (no body: no blank).
    std::vector<std::string> requestLines() const;
    // "METHOD path" of the same requests.
    std::vector<std::string> requestRoutes() const;
    // The body of the only request to a route, parsed with its key order kept.
    Json bodyOf(const std::string& method, const std::string& path) const;
    static std::vector<std::string> keysOf(const Json& object);

    FakeBackend backend;
};

// A member of a row of a form's short list (a value type QML reads as modelData), by name; an
// invalid value for a name the row does not have.
inline QVariant rowValue(const QVariant& row, const char* name) {
    const QMetaObject* type = row.metaType().metaObject();
    const int index = type ? type->indexOfProperty(name) : -1;
    EXPECT_GE(index, 0) << "no member " << name << " in " << row.metaType().name();
    return index < 0 ? QVariant() : type->property(index).readOnGadget(row.constData());
}

// The values a list model shows, one display field per row.
inline QStringList shownTexts(const RecordListModel& model, const char* field) {
    QStringList out;
    const int role = model.role(field);
    EXPECT_GE(role, 0) << "no field " << field;
    for (int row = 0; row < model.count(); ++row)
        out << model.data(model.index(row), role).toString();
    return out;
}

} // namespace kd::test
