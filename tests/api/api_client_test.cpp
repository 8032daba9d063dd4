/*
 * Tests the API client against servers on the local machine: what a request puts on the wire, how
 * an answer is decoded, and which text a failure carries. Most tests register a reply with a fake
 * backend, send one request and compare the result or the failure text. Two further groups call
 * parseAnswer and transportErrorText directly, and one server drops its connections to show a body
 * cut short. Failure texts follow a pattern: those drawn from an answer start with "Exception: ",
 * those of the transport or the vault don't. The last tests cover the token and user name kept in
 * the vault and preference store.
 */
#include "api/api_client.h"
#include "common/qt_printers.h"
#include "support/async.h"
#include "support/fake_backend.h"

#include <gtest/gtest.h>

#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>

using namespace kd;
using namespace kd::test;

namespace {

// A fresh backend, stores and client for each test. The order of the members matters: `api` reads
// the backend's origin and uses both stores, so it is built last and destroyed first.
class ApiClientTest : public ::testing::Test {
protected:
    FakeBackend backend;
    MemoryVault vault;
    MemoryPreferenceStore preferences;
    ApiClient api{BaseUrl{backend.origin(), {}}, vault, preferences};

    // For calls that should succeed. Tests that expect a failure pass the task to failureOf, which
    // hands back its text.
    Json call(const QString& path, const QString& method = QStringLiteral("GET"),
              std::optional<Json> body = std::nullopt) {
        return await(api.request(path, method, std::move(body)));
    }
};

// Runs one request per case and checks it as the server received it. POST and PATCH without a body
// still send "{}", while GET and DELETE send nothing. The body with "b" before "a" shows that keys
// keep the order they were given in and that "ç" is not escaped.
TEST_F(ApiClientTest, EveryMethodCarriesJsonTypeAndBearerToken) {
    await(api.saveToken(QStringLiteral("tok-123")));
    struct Case {
        const char* method;
        std::optional<Json> body;
        const char* wireMethod;
        const char* wireBody;
    };
    const Case cases[] = {
        {"GET", std::nullopt, "GET", ""},
        {"POST", std::nullopt, "POST", "{}"},
        {"POST", Json{{"b", 1}, {"a", "ç"}}, "POST", R"({"b":1,"a":"ç"})"},
        {"PATCH", Json{{"status", "Aberta"}}, "PATCH", R"({"status":"Aberta"})"},
        {"PATCH", std::nullopt, "PATCH", "{}"},
        {"DELETE", std::nullopt, "DELETE", ""},
        {"get", std::nullopt, "GET", ""}, // anything that is not exactly a known method is a GET
    };
    backend.on("GET", "/x", FakeReply{200, "[]"});
    backend.on("POST", "/x", FakeReply{200, "{}"});
    backend.on("PATCH", "/x", FakeReply{200, "{}"});
    // A 204 without a body must count as success here, or call would fail before the request is
    // examined.
    backend.on("DELETE", "/x", FakeReply{204, ""});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        // Forgets the previous case's request, so that exactly one is expected below and sent[0]
        // belongs to this case.
        backend.clearRequests();
        call(QStringLiteral("/x"), QString::fromLatin1(c.method), c.body);
        const auto sent = backend.requests();
        // ASSERT and not EXPECT, because the next lines index the first element and must not run
        // on an empty list.
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].method, c.wireMethod);
        EXPECT_EQ(sent[0].header("Content-Type"), "application/json");
        EXPECT_EQ(sent[0].header("Authorization"), "Bearer tok-123");
        EXPECT_EQ(sent[0].body, c.wireBody);
    }
}

// No token is saved first, so the client has none to send; the request itself must still go out.
TEST_F(ApiClientTest, NoAuthorizationWithoutToken) {
    backend.json("GET", "/auth/me", "{}");
    call(QStringLiteral("/auth/me"));
    EXPECT_EQ(backend.requests().at(0).header("Authorization"), "");
    EXPECT_EQ(backend.requests().at(0).target, "/auth/me");
}

// The escaped colons must arrive as %3A: neither decoded to ":" nor escaped a second time to
// %253A.
TEST_F(ApiClientTest, QueryStringTravelsAsWritten) {
    backend.json("GET", "/reports/work-orders", "[]");
    call(QStringLiteral("/reports/work-orders?status=Aberta&start=2025-01-01T03%3A00%3A00.000Z"));
    EXPECT_EQ(backend.requests().at(0).target,
              "/reports/work-orders?status=Aberta&start=2025-01-01T03%3A00%3A00.000Z");
}

// The charset named in the header decides. Without one, application/json is read as UTF-8 and
// other types, or no type at all, as Latin-1.
TEST_F(ApiClientTest, DecodesByTheAnswersCharset) {
    struct Case {
        const char* contentType; // nullptr: no header
        std::string bytes;
        std::optional<std::string> text; // expected "v" value, or none when decoding must fail
    };
    // Byte E7 is "ç" in Latin-1 but an incomplete sequence in UTF-8 and outside ASCII, so the same
    // bytes pass or fail by header alone. C0 AF is a two-byte spelling of "/" and ED A0 80 would
    // be the surrogate U+D800; strict UTF-8 forbids both.
    const Case cases[] = {
        {"application/json", "{\"v\":\"a\xc3\xa7\xc3\xa3o\"}", "ação"},
        {"application/json; charset=utf-8", "{\"v\":\"\xc3\xa7\"}", "ç"},
        {"application/json; charset=\"UTF-8\"", "{\"v\":\"\xc3\xa7\"}", "ç"},
        {"application/json", "{\"v\":\"\xe7\"}", std::nullopt},                    // Latin-1 byte in UTF-8
        {"application/json; charset=utf-8", "{\"v\":\"\xc0\xaf\"}", std::nullopt}, // overlong form
        {"application/json; charset=utf-8", "{\"v\":\"\xed\xa0\x80\"}", std::nullopt}, // surrogate
        {"application/json; charset=iso-8859-1", "{\"v\":\"\xe7\"}", "ç"},
        {"text/plain", "{\"v\":\"\xe7\"}", "ç"}, // no charset: Latin-1
        {nullptr, "{\"v\":\"\xe7\"}", "ç"},
        {"application/json; charset=klingon", "{\"v\":\"\xe7\"}", "ç"}, // unknown: Latin-1
        {"application/json; charset=us-ascii", "{\"v\":\"\xe7\"}", std::nullopt},
    };
    for (const auto& c : cases) {
        // A null pointer can't serve as trace text, so the case without a header gets a label of
        // its own.
        SCOPED_TRACE(c.contentType ? c.contentType : "(none)");
        FakeReply reply{200, c.bytes};
        if (c.contentType)
            reply.contentType = c.contentType;
        else
            reply.noContentType = true;
        backend.on("GET", "/decode", reply);
        if (c.text) {
            EXPECT_EQ(call(QStringLiteral("/decode"))["v"].get<std::string>(), *c.text);
        } else {
            const auto failure = failureOf(api.request(QStringLiteral("/decode")));
            ASSERT_TRUE(failure.has_value());
            // The prefix shows that the failure came from reading the answer and not from the
            // connection.
            EXPECT_TRUE(failure->startsWith(QLatin1String("Exception: "))) << failure->toStdString();
        }
    }
}

// Statuses from 200 to 299 give the decoded body, the others an error, including 302, whose own
// body is read for the text. The text is the answer's "detail", or "Erro HTTP" with the status
// when there is none.
TEST_F(ApiClientTest, StatusDecidesResultOrErrorText) {
    struct Case {
        int status;
        std::string body;
        std::optional<std::string> result; // JSON dump of the result, or none when it must fail
        QString error;
    };
    // The edge cases are an empty 204, which gives null; 2.0, which must not shrink to 2; a null
    // detail, which counts as missing; a list as detail, which is written out as text; and an
    // array that holds the word "detail", which is no member of that name.
    const Case cases[] = {
        {200, R"([1,2.0,"x"])", R"([1,2.0,"x"])", {}},
        {201, R"({"id":7})", R"({"id":7})", {}},
        {204, "", "null", {}},
        {299, R"("ok")", R"("ok")", {}},
        {401, R"({"detail":"Usuário ou senha inválidos."})", std::nullopt,
         QStringLiteral("Exception: Usuário ou senha inválidos.")},
        {500, "", std::nullopt, QStringLiteral("Exception: Erro HTTP 500")},
        {400, R"({"detail":null})", std::nullopt, QStringLiteral("Exception: Erro HTTP 400")},
        {404, R"({"message":"x"})", std::nullopt, QStringLiteral("Exception: Erro HTTP 404")},
        {422, R"({"detail":[{"msg":"campo"}]})", std::nullopt, QStringLiteral("Exception: [{msg: campo}]")},
        {403, R"(["detail"])", std::nullopt, QStringLiteral("Exception: Erro HTTP 403")},
        {302, R"({"detail":"Redirecionado"})", std::nullopt, QStringLiteral("Exception: Redirecionado")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        backend.on("GET", "/s", FakeReply{c.status, c.body});
        // Results are compared as dumped text, which tells 2.0 from 2 where a comparison of values
        // would not.
        if (c.result) {
            EXPECT_EQ(call(QStringLiteral("/s")).dump(), *c.result);
        } else {
            EXPECT_EQ(failureOf(api.request(QStringLiteral("/s"))).value_or(QString()), c.error);
        }
    }
}

// Covers the conditional list request: a tag sent as If-None-Match, and an answer that is either a
// new list or "unchanged".
TEST_F(ApiClientTest, ListRequestsSendTheirTagAndTell304FromAList) {
    await(api.saveToken(QStringLiteral("tok")));
    struct Case {
        std::string tagSent;
        FakeReply reply;
        bool unchanged;
        std::string value; // JSON dump of the value when the list came
        std::string tag;   // the tag kept with the answer
        QString error;     // when the call must fail
    };
    // The tag column is what the caller should send next time: the answer's ETag if it has one,
    // the sent tag after a bare 304, and "" after a 200 without ETag. In the [-0, ...] case -0
    // comes out as 0 and the last of two equal keys wins.
    const Case cases[] = {
        {"", FakeReply{200, R"([{"id":1}])"}, false, R"([{"id":1}])", "", {}},
        // Lists the fast reading leaves to nlohmann's still come as records; other answers as values.
        {"", FakeReply{200, R"([-0, {"a":1,"a":2}])"}, false, R"([0,{"a":2}])", "", {}},
        {"", FakeReply{200, R"({"id":1})"}, false, R"({"id":1})", "", {}},
        {"",
         FakeReply{200, R"([{"id":1}])", "application/json", false, false, {{"ETag", R"("v1")"}}},
         false,
         R"([{"id":1}])",
         R"("v1")",
         {}},
        {R"("v1")",
         FakeReply{304, "", "application/json", false, false, {{"ETag", R"("v1")"}}},
         true,
         "null",
         R"("v1")",
         {}},
        // A 304 without ETag of its own still names the list of the tag sent.
        {R"(W/"v1")", FakeReply{304, ""}, true, "null", R"(W/"v1")", {}},
        {R"("v1")",
         FakeReply{200, R"([{"id":2}])", "application/json", false, false, {{"ETag", R"("v2")"}}},
         false,
         R"([{"id":2}])",
         R"("v2")",
         {}},
        // Nothing was named: a 304 is no answer to that.
        {"", FakeReply{304, ""}, false, "", "", QStringLiteral("Exception: Erro HTTP 304")},
        {R"("v1")",
         FakeReply{500, R"({"detail":"Falhou"})", "application/json", false, false, {{"ETag", "x"}}}, false,
         "", "", QStringLiteral("Exception: Falhou")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tagSent + " -> " + std::to_string(c.reply.status));
        backend.clearRequests();
        backend.on("GET", "/lista", c.reply);
        // The failing cases are a 304 when no tag was sent and a 500, whose detail is reported
        // even though a tag was sent and an ETag came back.
        if (!c.error.isEmpty()) {
            EXPECT_EQ(failureOf(api.requestList(QStringLiteral("/lista"), c.tagSent)).value_or(QString()),
                      c.error);
        } else {
            const auto answer = await(api.requestList(QStringLiteral("/lista"), c.tagSent));
            EXPECT_EQ(answer.unchanged, c.unchanged);
            // A list answer comes as records, anything else as the decoded value.
            Json shown = answer.value;
            // A list arrives in `records` and leaves `value` null. It is turned back into Json so
            // that both forms are compared through one dump; an unchanged answer has neither and
            // shows as "null".
            if (answer.records) {
                EXPECT_TRUE(answer.value.is_null());
                shown = Json(answer.records->toVector());
            }
            EXPECT_EQ(shown.dump(), c.value);
            EXPECT_EQ(answer.tag, c.tag);
        }
        // Checked after both branches, so the failing cases must have sent their request correctly
        // too.
        const auto sent = backend.requests();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].method, "GET");
        EXPECT_EQ(sent[0].header("Authorization"), "Bearer tok");
        // Counts the header because comparing its text with "" might not tell a missing header
        // from an empty one. Without a tag it must be absent.
        EXPECT_EQ(sent[0].headers.count("if-none-match"), c.tagSent.empty() ? 0u : 1u);
        EXPECT_EQ(sent[0].header("If-None-Match"), c.tagSent);
    }
}

// An HTML page fails as "não é JSON" under 200 and 500 alike, so the status doesn't replace that
// message. An empty 500 body differs: it gives "Erro HTTP 500", as the status table above shows.
TEST_F(ApiClientTest, BodyThatIsNotJsonFailsWhateverTheStatus) {
    for (const int status : {200, 500}) {
        backend.on("GET", "/bad", FakeReply{status, "<html>oops</html>", "text/html"});
        const auto failure = failureOf(api.request(QStringLiteral("/bad")));
        ASSERT_TRUE(failure.has_value());
        EXPECT_TRUE(failure->contains(QStringLiteral("não é JSON"))) << failure->toStdString();
    }
}

TEST(ParseAnswer, NestingIsBoundedWhateverTheAnswersSize) {
    // Builds `depth` openings, a 1 and as many closings: nested(2, "[", "]") is [[1]].
    const auto nested = [](int depth, const char* open, const char* close) {
        std::string text;
        for (int i = 0; i < depth; ++i)
            text += open;
        text += "1";
        for (int i = 0; i < depth; ++i)
            text += close;
        return QByteArray::fromStdString(text);
    };
    const QString tooDeep =
        QStringLiteral("Exception: Resposta inválida da API: o JSON tem níveis de aninhamento demais.");
    struct Case {
        QByteArray body;
        bool accepted;
    };
    // The limit itself is still accepted and one level more is refused, for arrays and objects
    // alike. The last case opens two levels per step, so 500,000 steps make a million levels.
    const Case cases[] = {
        {nested(maxAnswerDepth, "[", "]"), true},
        {nested(maxAnswerDepth, "{\"a\":", "}"), true},
        {nested(maxAnswerDepth + 1, "[", "]"), false},
        {nested(maxAnswerDepth + 1, "{\"a\":", "}"), false},
        // Deep enough to exhaust the stack of any recursive walk of the value.
        {nested(500000, "[", "]"), false},
        {nested(500000, "[{\"a\":", "}]"), false},
    };
    for (const auto& c : cases) {
        // Cuts the label to 40 bytes, since the largest bodies run to megabytes.
        SCOPED_TRACE(c.body.left(40).toStdString());
        if (c.accepted) {
            const Json value = parseAnswer(c.body, "application/json");
            // The bodies have no blanks, so an intact value dumps to exactly the text it was read
            // from.
            EXPECT_EQ(value.dump(), c.body.toStdString());
        } else {
            try {
                parseAnswer(c.body, "application/json");
                // Reached when parseAnswer returns normally; without it a body wrongly accepted
                // would pass the test unnoticed.
                ADD_FAILURE() << "accepted";
            } catch (const Error& e) {
                EXPECT_EQ(e.text(), tooDeep);
            }
        }
    }
    // Nesting that closes again does not add up: many shallow records are fine.
    std::string wide = "[";
    // Each record opens four levels and closes them again. With the outer array the text never
    // goes deeper than 5, though it holds 4001 openings in all, so a count that didn't go down on
    // closing would grow with the length.
    for (int i = 0; i < 1000; ++i)
        wide += i == 0 ? "[[{\"a\":[1]}]]" : ",[[{\"a\":[1]}]]";
    wide += "]";
    EXPECT_EQ(parseAnswer(QByteArray::fromStdString(wide), "application/json").size(), 1000u);
}

// Nobody answers on the port, so the text comes from the transport: not empty, without the
// "Exception: " prefix, and not Qt's English wording.
TEST(ApiClientTransport, ConnectionFailureCarriesQtText) {
    MemoryVault vault;
    MemoryPreferenceStore preferences;
    int port = 0;
    { // a port that was free a moment ago and now has nobody listening
        FakeBackend closed;
        // The port is what follows the last colon of the origin. It has to be read before the
        // block ends, because the backend is destroyed there and stops listening.
        port = closed.origin().section(QLatin1Char(':'), -1).toInt();
    }
    ApiClient api{BaseUrl{QStringLiteral("http://127.0.0.1:%1").arg(port), {}}, vault, preferences};
    const auto failure = failureOf(api.request(QStringLiteral("/auth/me")));
    ASSERT_TRUE(failure.has_value());
    EXPECT_FALSE(failure->isEmpty());
    EXPECT_FALSE(failure->startsWith(QLatin1String("Exception: "))) << failure->toStdString();
    // The shop reads it in Portuguese.
    EXPECT_FALSE(failure->contains(QLatin1String("refused"), Qt::CaseInsensitive)) << failure->toStdString();
}

// A server that sends a status line and headers promising a body, then drops the connection after
// part of it.
class DroppingServer {
public:
    explicit DroppingServer(QByteArray head, QByteArray partialBody) {
        // No port is given, so the system picks a free one; origin() reads it after listening has
        // begun.
        server.listen(QHostAddress::LocalHost);
        // The handlers run from the event loop after the constructor has returned, so head and
        // body are captured by value.
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this, head, partialBody] {
            QTcpSocket* socket = server.nextPendingConnection();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, head, partialBody] {
                socket->readAll();
                socket->write(head + partialBody);
                socket->flush();
                // disconnectFromHost lets pending data go out before it closes, so the client
                // receives the partial body and then the end of the connection.
                socket->disconnectFromHost();
            });
        });
    }
    QString origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()); }

private:
    QTcpServer server;
};

// The client must report a broken connection, not judge the fragment it received. Parsing the
// fragment would blame the server's JSON, and trusting the status would hide the loss.
TEST(ApiClientTransport, ConnectionDroppedWhileTheBodyIsReadFailsWithTheTransportText) {
    MemoryVault vault;
    MemoryPreferenceStore preferences;
    struct Case {
        const char* label;
        QByteArray head;
        QByteArray partial;
    };
    // Each head promises more than is sent: 17 of 100 bytes, 0 of 100, and 16 of 80. The second
    // case is the one that could pass for a success with an empty body, the third for an ordinary
    // 422 with its detail.
    const Case cases[] = {
        {"2xx, part of the body",
         "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100\r\n\r\n",
         R"([{"id": 1}, {"id")"},
        {"2xx, no byte of the body yet",
         "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100\r\n\r\n", ""},
        {"error status, part of the detail",
         "HTTP/1.1 422 Unprocessable Entity\r\nContent-Type: application/json\r\nContent-Length: 80\r\n\r\n",
         R"({"detail": "Nome)"},
    };
    for (const auto& c : cases) {
        // Names the case in failure messages, as two of the three share the same status line.
        SCOPED_TRACE(c.label);
        DroppingServer server(c.head, c.partial);
        ApiClient api{BaseUrl{server.origin(), {}}, vault, preferences};
        const auto failure = failureOf(api.request(QStringLiteral("/work-orders")));
        ASSERT_TRUE(failure.has_value()) << "reported as success";
        EXPECT_FALSE(failure->contains(QLatin1String("não é JSON"))) << failure->toStdString();
        EXPECT_FALSE(failure->startsWith(QLatin1String("Exception: "))) << failure->toStdString();
        EXPECT_FALSE(failure->isEmpty());
    }
}

// Calls transportErrorText with an error code and Qt's text for it, without a network.
TEST(ApiClientTransport, CommonFailuresReadInPortuguese) {
    struct Case {
        QNetworkReply::NetworkError code;
        const char* qtText;
        bool replaced;
    };
    // Code and text both count. ConnectionRefusedError appears twice: the English text is
    // replaced, the Portuguese one kept. The last code has no replacement, so its English text
    // comes back unchanged.
    const Case cases[] = {
        {QNetworkReply::ConnectionRefusedError, "Connection refused", true},
        {QNetworkReply::HostNotFoundError, "Host api.exemplo.com.br not found", true},
        {QNetworkReply::TimeoutError, "Socket operation timed out", true},
        {QNetworkReply::SslHandshakeFailedError, "SSL handshake failed", true},
        {QNetworkReply::RemoteHostClosedError, "Remote host closed the connection", true},
        {QNetworkReply::ConnectionRefusedError, "Conexão recusada", false}, // Qt's own translation stays
        {QNetworkReply::NetworkSessionFailedError, "Network session error.", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.qtText);
        const QString text = transportErrorText(c.code, QString::fromUtf8(c.qtText));
        if (c.replaced) {
            // Just requires a different, non-empty text, so the Portuguese wording can change
            // without touching this test.
            EXPECT_NE(text, QString::fromUtf8(c.qtText));
            EXPECT_FALSE(text.isEmpty());
        } else {
            EXPECT_EQ(text, QString::fromUtf8(c.qtText));
        }
    }
}

// BaseUrl's second member holds the reason an address was refused. The client can still be built
// with it, and the reason comes out, prefixed, when a request is made.
TEST(ApiClientConfig, RefusedAddressFailsEveryRequest) {
    MemoryVault vault;
    MemoryPreferenceStore preferences;
    ApiClient api{BaseUrl{{}, QStringLiteral("Endereço da API recusado")}, vault, preferences};
    EXPECT_EQ(failureOf(api.request(QStringLiteral("/auth/me"))),
              std::optional<QString>(QStringLiteral("Exception: Endereço da API recusado")));
}

// The blanks around the name, a tab included, are trimmed on saving. The key names are checked as
// well, because values stored under other names would not be found again after an upgrade.
TEST_F(ApiClientTest, StoredValuesSurviveARestart) {
    await(api.saveUsername(QStringLiteral("  maria \t")));
    await(api.saveToken(QStringLiteral("secret-token")));
    EXPECT_EQ(preferences.values.value(QStringLiteral("login_username")), QStringLiteral("maria"));
    EXPECT_EQ(vault.values.value(QStringLiteral("session_token")), QStringLiteral("secret-token"));

    // A second client over the same two stores plays the restarted application: it shares no
    // memory with the first, so what it knows must come from restore.
    ApiClient restarted{BaseUrl{backend.origin(), {}}, vault, preferences};
    await(restarted.restore());
    EXPECT_EQ(restarted.sessionToken(), std::optional<QString>(QStringLiteral("secret-token")));
    EXPECT_EQ(restarted.savedUsername(), QStringLiteral("maria"));

    // Clearing the token removes it from memory and from the vault, but leaves the user name for
    // the next login.
    await(restarted.clearToken());
    EXPECT_FALSE(restarted.sessionToken().has_value());
    EXPECT_FALSE(vault.values.contains(QStringLiteral("session_token")));
    EXPECT_EQ(preferences.values.value(QStringLiteral("login_username")), QStringLiteral("maria"));
}

// Empty stores are the normal state of a first start: restore must succeed and give no token and
// an empty name.
TEST_F(ApiClientTest, RestoreWithNothingStored) {
    await(api.restore());
    EXPECT_FALSE(api.sessionToken().has_value());
    EXPECT_EQ(api.savedUsername(), QString());
}

// A token the vault could not keep must not stay in memory either, or the session would seem
// saved. Restore reports the vault's failure too and doesn't pass it off as "no token"; both texts
// arrive without a prefix.
TEST_F(ApiClientTest, UnavailableVaultFailsWithItsErrorAndKeepsNoToken) {
    vault.failure = QStringLiteral("No such interface org.freedesktop.Secret");
    EXPECT_EQ(failureOf(api.saveToken(QStringLiteral("t"))), std::optional<QString>(vault.failure));
    EXPECT_FALSE(api.sessionToken().has_value());
    EXPECT_EQ(failureOf(api.restore()), std::optional<QString>(vault.failure));
}

} // namespace
