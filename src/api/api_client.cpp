#include "api/api_client.h"

#include "common/br_format.h"
#include "common/errors.h"
#include "common/json_reader.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

namespace kd {

namespace {

QByteArray charsetOf(const QByteArray& contentType) {
    const auto parts = contentType.split(';');
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray part = parts[i].trimmed();
        const auto eq = part.indexOf('=');
        if (eq < 0 || part.left(eq).trimmed().toLower() != "charset")
            continue;
        QByteArray value = part.mid(eq + 1).trimmed();
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        return value.toLower();
    }
    return {};
}

// The ordinary DOM builder, except that it stops at arrays and objects nested deeper than
// maxAnswerDepth: copying, printing and searching a record walk it recursively, so an answer must
// never be deep enough to exhaust the stack.
class DepthBoundedBuilder : public nlohmann::detail::json_sax_dom_parser<Json> {
public:
    explicit DepthBoundedBuilder(Json& root) : json_sax_dom_parser(root, false) {}
    bool start_object(std::size_t elements) { return enter() && json_sax_dom_parser::start_object(elements); }
    bool start_array(std::size_t elements) { return enter() && json_sax_dom_parser::start_array(elements); }
    bool end_object() {
        --m_depth;
        return json_sax_dom_parser::end_object();
    }
    bool end_array() {
        --m_depth;
        return json_sax_dom_parser::end_array();
    }
    bool tooDeep() const { return m_tooDeep; }

private:
    bool enter() {
        if (++m_depth <= maxAnswerDepth)
            return true;
        m_tooDeep = true;
        return false;
    }
    int m_depth = 0;
    bool m_tooDeep = false;
};

static_assert(fastReadMaxDepth <= static_cast<size_t>(maxAnswerDepth),
              "the fast reader must leave every answer deeper than the limit to depthBoundedRead");

// What the fast reader leaves undecided (invalid or unusual text, deep nesting): nlohmann's parser
// with the depth limit. Throws for an answer nested too deep; a discarded value for invalid JSON.
Json depthBoundedRead(std::string_view text) {
    Json value;
    DepthBoundedBuilder builder(value);
    if (Json::sax_parse(text, &builder))
        return value;
    if (builder.tooDeep())
        fail(QStringLiteral("Resposta inválida da API: o JSON tem níveis de aninhamento demais."));
    return Json(Json::value_t::discarded);
}

} // namespace

bool isTransportError(int code) {
    // Qt's codes below 200 are failures of the connection (refused, closed before the whole body
    // arrived, timed out, TLS) or of a proxy. The others stand for HTTP statuses (400 is even a
    // "protocol" code), which carry a status and a body of their own.
    return code > QNetworkReply::NoError && code < QNetworkReply::ContentAccessDenied;
}

QString transportErrorText(int code, const QString& qtText) {
    // Qt's Portuguese catalogue has no text for some of the most common failures; the shop must
    // still read what happened.
    const auto untranslated = [&qtText](const char* english) {
        return qtText.contains(QLatin1String(english), Qt::CaseInsensitive);
    };
    switch (code) {
    case QNetworkReply::ConnectionRefusedError:
        if (untranslated("refused"))
            return QStringLiteral("Conexão recusada pelo servidor.");
        break;
    case QNetworkReply::HostNotFoundError:
        if (untranslated("not found"))
            return QStringLiteral("Servidor não encontrado.");
        break;
    case QNetworkReply::TimeoutError:
        if (untranslated("timed out") || untranslated("timeout"))
            return QStringLiteral("Tempo de conexão esgotado.");
        break;
    case QNetworkReply::SslHandshakeFailedError:
        if (untranslated("handshake") || untranslated("SSL") || untranslated("TLS"))
            return QStringLiteral("Falha na conexão segura (TLS) com o servidor.");
        break;
    case QNetworkReply::RemoteHostClosedError:
        if (qtText.isEmpty() || untranslated("closed"))
            return QStringLiteral("O servidor encerrou a conexão antes de responder por completo.");
        break;
    default:
        break;
    }
    return qtText;
}

bool isValidUtf8(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int extra = 0;
        char32_t cp = 0;
        char32_t min = 0;
        if ((c & 0xE0) == 0xC0) {
            extra = 1, cp = c & 0x1F, min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2, cp = c & 0x0F, min = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3, cp = c & 0x07, min = 0x10000;
        } else {
            return false;
        }
        if (end - p <= extra)
            return false;
        for (int i = 1; i <= extra; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        p += extra + 1;
    }
    return true;
}

bool isUtf8Body(const QByteArray& contentType) {
    const QByteArray charset = charsetOf(contentType);
    const QByteArray mime = contentType.split(';').value(0).trimmed().toLower();
    return charset == "utf-8" || charset == "utf8" || (charset.isEmpty() && mime == "application/json");
}

QByteArray readPaddedBody(QIODevice& reply) {
    QByteArray body;
    const qint64 size = reply.bytesAvailable();
    body.reserve(size + readPadding);
    body.resize(std::max<qint64>(reply.read(body.data(), size), 0));
    if (reply.bytesAvailable() > 0) {
        body += reply.readAll();
        body.reserve(body.size() + readPadding);
    }
    return body;
}

std::string decodeBody(const QByteArray& body, const QByteArray& contentType) {
    const QByteArray charset = charsetOf(contentType);
    // Room after the text for the JSON reader, which then reads it in place.
    std::string bytes = paddedString(static_cast<size_t>(body.size()));
    if (isUtf8Body(contentType)) {
        bytes.assign(body.constData(), static_cast<size_t>(body.size()));
        if (!isValidUtf8(bytes))
            fail(QStringLiteral("Resposta inválida da API: o texto não está em UTF-8."));
        return bytes;
    }
    if (charset == "us-ascii" || charset == "ascii") {
        bytes.assign(body.constData(), static_cast<size_t>(body.size()));
        for (const char c : bytes) {
            if (static_cast<unsigned char>(c) > 0x7f)
                fail(QStringLiteral("Resposta inválida da API: o texto não está em ASCII."));
        }
        return bytes;
    }
    const QByteArray utf8 = QString::fromLatin1(body).toUtf8();
    bytes = paddedString(static_cast<size_t>(utf8.size()));
    bytes.assign(utf8.constData(), static_cast<size_t>(utf8.size()));
    return bytes;
}

Json parseAnswer(const QByteArray& body, const QByteArray& contentType) {
    const std::string text = decodeBody(body, contentType);
    if (text.empty())
        return nullptr;
    const Json value = text.capacity() >= text.size() + readPadding ? readPaddedJson(text, depthBoundedRead)
                                                                    : readJson(text, depthBoundedRead);
    if (value.is_discarded())
        fail(QStringLiteral("Resposta inválida da API: não é JSON."));
    return value;
}

ApiClient::ApiClient(BaseUrl baseUrl, CredentialVault& vault, PreferenceStore& preferences, QObject* parent)
    : QObject(parent), m_baseUrl(std::move(baseUrl)), m_vault(vault), m_preferences(preferences),
      m_network(new QNetworkAccessManager(this)) {}

void ApiClient::setToken(std::optional<QString> token) {
    if (m_sessionToken == token)
        return;
    m_sessionToken = std::move(token);
    emit sessionTokenChanged();
}

QCoro::Task<ApiClient::Exchange> ApiClient::exchange(QString path, QString method, std::optional<Json> body,
                                                     QByteArray ifNoneMatch) {
    if (!m_baseUrl.error.isEmpty())
        fail(m_baseUrl.error);

    QNetworkRequest request(QUrl(m_baseUrl.origin + path));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    if (m_sessionToken)
        request.setRawHeader("Authorization", "Bearer " + m_sessionToken->toUtf8());
    if (!ifNoneMatch.isEmpty())
        request.setRawHeader("If-None-Match", ifNoneMatch);

    const auto payload = [&body] {
        return QByteArray::fromStdString(body ? body->dump() : std::string("{}"));
    };

    QNetworkReply* raw = nullptr;
    if (method == QLatin1String("POST"))
        raw = m_network->post(request, payload());
    else if (method == QLatin1String("PATCH"))
        raw = m_network->sendCustomRequest(request, "PATCH", payload());
    else if (method == QLatin1String("DELETE"))
        raw = m_network->deleteResource(request);
    else
        raw = m_network->get(request);

    QPointer<QNetworkReply> reply(raw);
    co_await raw;
    if (!reply)
        fail(QStringLiteral("A conexão com a API foi encerrada."));
    reply->deleteLater();

    // A transport failure, also one after the status line arrived (the connection dropped while the
    // body was read), ends the call with the HTTP client's own text, never as a decoding error.
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid() || isTransportError(reply->error()))
        throw Error(transportErrorText(reply->error(), reply->errorString()));
    Exchange answer;
    answer.body = readPaddedBody(*reply);
    // With an error status Qt reports the status, not the connection that closed mid-body.
    if (const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        length.isValid() && answer.body.size() < length.toLongLong())
        throw Error(transportErrorText(QNetworkReply::RemoteHostClosedError, QString()));
    answer.status = status.toInt();
    answer.contentType = reply->rawHeader(QByteArrayLiteral("Content-Type"));
    answer.tag = reply->rawHeader(QByteArrayLiteral("ETag"));
    co_return answer;
}

Json ApiClient::valueOf(const Exchange& answer) {
    Json value = parseAnswer(answer.body, answer.contentType);
    if (answer.status >= 200 && answer.status <= 299)
        return value;
    if (value.is_object() && value.contains("detail") && !value["detail"].is_null())
        fail(brazilianRefusal(textForm(value["detail"])));
    fail(QStringLiteral("Erro HTTP %1").arg(answer.status));
}

QCoro::Task<Json> ApiClient::request(QString path, QString method, std::optional<Json> body) {
    Exchange answer = co_await exchange(std::move(path), std::move(method), std::move(body), {});
    co_return valueOf(answer);
}

QCoro::Task<ApiClient::ListAnswer> ApiClient::requestList(QString path, std::string tag) {
    const QByteArray sent = QByteArray::fromStdString(tag);
    Exchange answer = co_await exchange(std::move(path), QStringLiteral("GET"), std::nullopt, sent);
    ListAnswer out;
    if (answer.status == 304 && !sent.isEmpty()) {
        out.unchanged = true;
        out.tag = tag; // the list held is still the one that tag names
        co_return out;
    }
    out.tag = answer.tag.toStdString();
    if (answer.status >= 200 && answer.status <= 299) {
        // A list is read straight into records, UTF-8 in place (the reader checks the encoding as
        // it goes); anything else (or text only nlohmann's reading decides) goes the usual way below,
        // which also names what was wrong.
        std::optional<RecordList> records;
        if (isUtf8Body(answer.contentType) && answer.body.capacity() - answer.body.size() >= readPadding) {
            records = readPaddedRecordList(std::string_view(answer.body.constData(), answer.body.size()));
        } else {
            const std::string text = decodeBody(answer.body, answer.contentType);
            if (text.capacity() >= text.size() + readPadding)
                records = readPaddedRecordList(text);
        }
        if (records) {
            out.records = std::move(records);
            co_return out;
        }
    }
    Json value = valueOf(answer);
    if (value.is_array())
        out.records.emplace(std::move(value));
    else
        out.value = std::move(value);
    co_return out;
}

QCoro::Task<void> ApiClient::restore() {
    const auto username = m_preferences.read(QString::fromLatin1(usernameKey));
    setToken(co_await m_vault.read(QString::fromLatin1(tokenKey)));
    m_savedUsername = username.value_or(QString());
}

QCoro::Task<void> ApiClient::saveToken(QString token) {
    // A token the vault refused is not kept in memory either: the session would otherwise look
    // signed in while the next start would silently sign the user out.
    const auto previous = m_sessionToken;
    setToken(token);
    try {
        co_await m_vault.write(QString::fromLatin1(tokenKey), token);
    } catch (...) {
        setToken(previous);
        throw;
    }
}

QCoro::Task<void> ApiClient::saveUsername(QString name) {
    m_savedUsername = name.trimmed();
    m_preferences.write(QString::fromLatin1(usernameKey), m_savedUsername);
    co_return;
}

QCoro::Task<void> ApiClient::clearToken() {
    setToken(std::nullopt);
    co_await m_vault.remove(QString::fromLatin1(tokenKey));
}

} // namespace kd
