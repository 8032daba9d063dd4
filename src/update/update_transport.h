#pragma once

#include "update/update_clock.h"

#include <QByteArray>
#include <QCoroTask>
#include <QUrl>

#include <chrono>

class QNetworkAccessManager;

namespace kd {

// An answer as received: its status, its Content-Type header and its body bytes.
struct HttpAnswer {
    int status = 0;
    QByteArray contentType;
    QByteArray body;
};

// Plain GETs of the self-update: no authorisation and no header of ours, the whole answer within a
// time limit. Failures (no connection, TLS, the limit passed) throw kd::Error with their own text.
class UpdateTransport {
public:
    virtual ~UpdateTransport() = default;
    virtual QCoro::Task<HttpAnswer> get(QUrl url, std::chrono::milliseconds limit) = 0;
};

// The real transport over Qt Network. Redirections are not followed: an answer must come from the
// address that was checked.
class NetworkTransport final : public UpdateTransport {
public:
    explicit NetworkTransport(UpdateClock& clock);
    ~NetworkTransport() override;
    QCoro::Task<HttpAnswer> get(QUrl url, std::chrono::milliseconds limit) override;

private:
    UpdateClock& m_clock;
    std::unique_ptr<QNetworkAccessManager> m_network;
};

} // namespace kd
