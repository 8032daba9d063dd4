/*
 * Builds the client over a fake backend and brings it to the state a test starts from. Answers are
 * registered first, then a session is built and awaited, and last the recorded requests are
 * cleared so that a test sees only its own. The vault, the preferences and the scripted screen
 * outlive a session, which is how a restart of the program is imitated. The remaining helpers turn
 * the recorded requests into values that are easy to compare.
 */
#include "support/session_fixture.h"

namespace kd::test {

Json profileOf(const std::string& role, int userId, const std::string& username,
               const std::vector<std::string>& permissions, const std::vector<std::string>& modules) {
    return Json{{"company_name", "Oficina Demo"},
                {"username", username},
                {"user_id", userId},
                {"role", role},
                {"modules", modules},
                {"permissions", permissions}};
}

Json ownerProfile() {
    Json profile = profileOf("owner", 1, "dono", {}, {"work_orders", "inventory", "nfe_cupom"});
    profile["require_product_price"] = false;
    return profile;
}

Json technicianProfile(const std::vector<std::string>& permissions) {
    return profileOf("technician", 7, "tecnico", permissions);
}

Json employeeProfile(const std::vector<std::string>& permissions) {
    return profileOf("employee", 3, "atendente", permissions);
}

// The order matters: namingTheirPaths() and serveLists() pair these paths with the fields of Lists
// by position, so a new path needs its field in the same place.
const std::vector<std::string> listPaths{"/work-orders", "/customers", "/equipment",
                                         "/products",    "/services",  "/nfe/imports"};

Lists Lists::namingTheirPaths() {
    const auto naming = [](const std::string& path) { return R"([{"id": 1, "from": ")" + path + R"("}])"; };
    return Lists{naming(listPaths[0]), naming(listPaths[1]), naming(listPaths[2]),
                 naming(listPaths[3]), naming(listPaths[4]), naming(listPaths[5])};
}

Lists Lists::allAnswering(const std::string& answer) {
    return Lists{answer, answer, answer, answer, answer, answer};
}

ClientStack::~ClientStack() = default;

void ClientStack::startSession(const BaseUrl& url) {
    // The old session goes first, so it is gone before a new one uses the same vault, preferences
    // and screen.
    session.reset();
    session = std::make_unique<HomeScreenState>(new ApiClient(url, vault, preferences), ui);
    addControllers();
}

void ClientStack::signInAs(const QString& user, const QString& password) {
    await(session->initialize());
    session->signInForm().setUserText(user);
    session->signInForm().setPasswordText(password);
    await(session->signIn());
}

void ClientStack::storeToken() {
    // Writes straight to the vault without any sign-in, so it belongs before the initialize() that
    // is meant to find the token.
    vault.values.insert(QString::fromLatin1(ApiClient::tokenKey), storedToken);
}

// Returns the first match as a pointer into the list, which holds only while the list lives
// unchanged.
const Json* ClientStack::recordWith(const RecordList& list, const char* key, const Json& value) {
    for (const auto& record : list) {
        // contains() is asked first because operator[] on a const object requires the key to
        // exist.
        if (record.contains(key) && record[key] == value)
            return &record;
    }
    return nullptr;
}

// The backend is a member of this class and the session sits in the ClientStack base, so without
// the reset the backend would be destroyed first.
SessionFixture::~SessionFixture() {
    // The session goes before the backend it talks to.
    session.reset();
}

void SessionFixture::startSession() {
    startSession(BaseUrl{backend.origin(), {}});
}

void SessionFixture::serveLists(const Lists& lists) {
    const std::string* answers[] = {&lists.orders,   &lists.customers, &lists.equipment,
                                    &lists.products, &lists.services,  &lists.nfeImports};
    for (size_t i = 0; i < listPaths.size(); ++i)
        backend.json("GET", listPaths[i], *answers[i]);
}

void SessionFixture::loadLists(const Lists& lists) {
    serveLists(lists);
    await(session->load());
    // A failed ASSERT returns from this helper only: the test itself goes on, with the requests
    // not cleared.
    ASSERT_FALSE(session->loadError().has_value()) << session->loadErrorText().toStdString();
    backend.clearRequests();
}

// The session made by SetUp() is replaced here, after the answers and the token are in place, so
// that initialize() runs like a start with a kept token.
void SessionFixture::signIn(const Json& profile, const Lists& lists) {
    backend.json("GET", "/auth/me", profile.dump());
    serveLists(lists);
    storeToken();
    startSession();
    await(session->initialize());
    ASSERT_TRUE(session->profileLoaded()) << session->loadErrorText().toStdString();
    ASSERT_FALSE(session->loadError().has_value()) << session->loadErrorText().toStdString();
    backend.clearRequests();
}

std::vector<std::string> SessionFixture::requestLines() const {
    std::vector<std::string> lines;
    for (const auto& r : backend.requests())
        lines.push_back(r.method + " " + r.path + (r.body.empty() ? "" : " " + r.body));
    return lines;
}

std::vector<std::string> SessionFixture::requestRoutes() const {
    std::vector<std::string> routes;
    for (const auto& r : backend.requests())
        routes.push_back(r.method + " " + r.path);
    return routes;
}

// Any count other than one fails the test without stopping it. With no request the result is a
// null Json, with several it is the first body.
Json SessionFixture::bodyOf(const std::string& method, const std::string& path) const {
    const auto sent = backend.requestsTo(method, path);
    EXPECT_EQ(sent.size(), 1u) << method << " " << path;
    return sent.empty() ? Json() : Json::parse(sent.front().body);
}

std::vector<std::string> SessionFixture::keysOf(const Json& object) {
    std::vector<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it)
        keys.push_back(it.key());
    return keys;
}

} // namespace kd::test
