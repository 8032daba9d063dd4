#pragma once

#include <QString>

namespace kd {

// The backend origin the client talks to, or the reason it refuses the configured one.
struct BaseUrl {
    QString origin; // scheme and host (and port), no trailing slash; empty when refused
    QString error;  // Portuguese text shown on screen when the address is refused
};

// `configured` comes from KOVRA_API_URL when set and not empty, else the address compiled in.
// https:// is accepted for any host; http:// only for loopback hosts, so a bearer token never
// crosses a network in clear.
BaseUrl resolveBaseUrl(const QString& compiled, const QString& environment);

bool isLoopbackHost(const QString& host);

} // namespace kd
