/*
 * Picks one of two candidate addresses and reduces it to a bare origin, or answers with a refusal
 * text; the checks run in order and the first that fails decides.
 */
#include "api/base_url.h"

#include <QHostAddress>
#include <QUrl>

namespace kd {

bool isLoopbackHost(const QString& host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    QHostAddress address;
    // setAddress parses numeric addresses and looks nothing up, so a host name other than
    // localhost is refused here even if it resolves to this machine.
    if (!address.setAddress(host))
        return false;
    return address.isLoopback();
}

BaseUrl resolveBaseUrl(const QString& compiled, const QString& environment) {
    // An environment value of blanks alone counts as unset.
    const QString text = environment.trimmed().isEmpty() ? compiled.trimmed() : environment.trimmed();
    const QUrl url(text, QUrl::StrictMode);
    const auto refuse = [&](const QString& why) {
        return BaseUrl{{}, QStringLiteral("Endereço da API recusado (%1): %2").arg(text, why)};
    };
    if (!url.isValid() || url.host().isEmpty())
        return refuse(QStringLiteral("não é um endereço válido."));
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("https") && scheme != QLatin1String("http"))
        return refuse(QStringLiteral("use https://."));
    if (scheme == QLatin1String("http") && !isLoopbackHost(url.host()))
        return refuse(QStringLiteral("http:// só é aceito para este computador; use https://."));
    if (!url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment() ||
        (!url.path().isEmpty() && url.path() != QLatin1String("/")))
        return refuse(QStringLiteral("informe apenas o protocolo, o servidor e a porta."));
    QUrl origin;
    origin.setScheme(scheme);
    origin.setHost(url.host());
    // port() is -1 when none was written, and setPort(-1) leaves it out of the text.
    origin.setPort(url.port());
    return BaseUrl{origin.toString(QUrl::FullyEncoded), {}};
}

} // namespace kd
