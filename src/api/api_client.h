#pragma once

#include "api/base_url.h"
#include "api/stores.h"
#include "common/json.h"
#include "common/record_list.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

class QIODevice;

#include <optional>
#include <string>
#include <string_view>

class QNetworkAccessManager;

namespace kd {

// The one door to the backend: JSON over HTTP(S) with a bearer token, plus the two values that
// outlive a restart (the session token in the OS vault, the last user name in the preferences).
class ApiClient : public QObject {
    Q_OBJECT
public:
    static constexpr auto tokenKey = "session_token";
    static constexpr auto usernameKey = "login_username";

    // `baseUrl.error` set: every request fails with that text.
    ApiClient(BaseUrl baseUrl, CredentialVault& vault, PreferenceStore& preferences,
              QObject* parent = nullptr);

    // The decoded JSON answer; null when the answer has no body. Failures throw kd::Error: a refusal
    // of the backend as "Exception: " + its detail (or "Erro HTTP " + status), a transport failure
    // with Qt's own text.
    QCoro::Task<Json> request(QString path, QString method = QStringLiteral("GET"),
                              std::optional<Json> body = std::nullopt);

    // A list answer, asked for on condition: with the tag of the list the client holds, the backend
    // may answer that the list is unchanged instead of sending it again.
    struct ListAnswer {
        bool unchanged = false;            // the list named by the tag sent is still current
        std::optional<RecordList> records; // a list answer, read straight into records
        Json value;                        // any other answer, decoded (null when `records` holds it)
        std::string tag;                   // the tag of the answer's list; empty when the backend sent none
    };
    // GET `path` as request() does, with "If-None-Match" when `tag` is not empty. A 304 answer to a
    // tag sent is `unchanged`; to a request without a tag it is a failure like any other status.
    QCoro::Task<ListAnswer> requestList(QString path, std::string tag);

    QCoro::Task<void> restore();
    QCoro::Task<void> saveToken(QString token);
    QCoro::Task<void> saveUsername(QString name);
    QCoro::Task<void> clearToken();

    const std::optional<QString>& sessionToken() const { return m_sessionToken; }
    const QString& savedUsername() const { return m_savedUsername; }
    const QString& baseUrl() const { return m_baseUrl.origin; }
    const QString& configError() const { return m_baseUrl.error; }

    // Sends every later request through `network` (e.g. a transport that answers from memory when
    // measuring a load); the caller keeps it alive as long as this client.
    void setNetwork(QNetworkAccessManager* network) { m_network = network; }

signals:
    void sessionTokenChanged();

private:
    struct Exchange {
        int status = 0;
        QByteArray body;
        QByteArray contentType;
        QByteArray tag;
    };
    // Sends one request and reads the whole answer; transport failures throw.
    QCoro::Task<Exchange> exchange(QString path, QString method, std::optional<Json> body,
                                   QByteArray ifNoneMatch);
    // The parsed value of a 2xx answer; any other status throws with the backend's detail.
    static Json valueOf(const Exchange& answer);

    void setToken(std::optional<QString> token);

    BaseUrl m_baseUrl;
    CredentialVault& m_vault;
    PreferenceStore& m_preferences;
    QNetworkAccessManager* m_network;
    std::optional<QString> m_sessionToken;
    QString m_savedUsername;
};

// Decodes an answer body by the charset its Content-Type names, into UTF-8 for the JSON reader:
// "application/json" without a charset is UTF-8; a missing header or an unknown charset is Latin-1.
// Strict: bytes invalid in that charset throw kd::Error.
std::string decodeBody(const QByteArray& body, const QByteArray& contentType);
// Whether decodeBody takes a body of this Content-Type as UTF-8 as it stands.
bool isUtf8Body(const QByteArray& contentType);
// What is left of a reply's body, with readPadding bytes of room after it for the JSON reader.
QByteArray readPaddedBody(QIODevice& reply);

// Arrays and objects nested deeper than this in an answer refuse it (the backend's records nest a
// few levels).
inline constexpr int maxAnswerDepth = 64;

// The JSON value of an answer body (null when empty); kd::Error when it does not decode or parse, or
// nests deeper than maxAnswerDepth.
Json parseAnswer(const QByteArray& body, const QByteArray& contentType);

// Whether a QNetworkReply error code is a failure of the connection or the protocol (as opposed to
// an HTTP refusal, which has a status and a body).
bool isTransportError(int code);
// The text shown for a transport failure: Qt's own (translated) text, or a Portuguese one where
// Qt's catalogue left the common failures in English.
QString transportErrorText(int code, const QString& qtText);

// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF).
bool isValidUtf8(std::string_view bytes);

} // namespace kd
