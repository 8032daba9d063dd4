/*
 * Runs each GET on one network manager and returns a complete answer or throws. A deadline aborts
 * a slow reply, which also ends the wait, so the outcomes are told apart only afterwards.
 */
#include "update/update_transport.h"

#include "api/api_client.h"
#include "common/errors.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

namespace kd {

NetworkTransport::NetworkTransport(UpdateClock& clock)
    : m_clock(clock), m_network(std::make_unique<QNetworkAccessManager>()) {}

NetworkTransport::~NetworkTransport() = default;

QCoro::Task<HttpAnswer> NetworkTransport::get(QUrl url, std::chrono::milliseconds limit) {
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QPointer<QNetworkReply> reply(m_network->get(request));
    bool expired = false;
    // The callback writes to a local of this coroutine, so the timer must not outlive it.
    auto deadline = m_clock.deadline(limit, [reply, &expired] {
        expired = true;
        if (reply)
            reply->abort();
    });
    co_await reply.data();
    // Stops the limit once the reply is finished, so it cannot mark a complete answer as expired.
    deadline.reset();
    if (!reply)
        fail(QStringLiteral("A conexão foi encerrada."));
    reply->deleteLater();
    // Tested before the transport error, because an aborted reply reports an error too and would
    // hide the timeout text.
    if (expired)
        throw Error(QStringLiteral("Tempo esgotado: o servidor não respondeu por completo em %1 segundos.")
                        .arg(std::chrono::duration_cast<std::chrono::seconds>(limit).count()));

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid() || isTransportError(reply->error()))
        throw Error(transportErrorText(reply->error(), reply->errorString()));
    HttpAnswer answer;
    answer.status = status.toInt();
    answer.contentType = reply->rawHeader(QByteArrayLiteral("Content-Type"));
    answer.body = reply->readAll();
    // With 1000 bytes announced and 600 received, the answer counts as a broken connection;
    // without a length header nothing is compared.
    if (const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        length.isValid() && answer.body.size() < length.toLongLong())
        throw Error(transportErrorText(QNetworkReply::RemoteHostClosedError, QString()));
    co_return answer;
}

} // namespace kd
