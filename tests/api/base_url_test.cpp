/*
 * Runs a table of compiled-in and environment addresses through the resolver and compares the
 * origin it returns. A non-blank environment address takes the place of the compiled one, even
 * when it is itself refused, so there is no falling back.
 */
#include "api/base_url.h"

#include <gtest/gtest.h>

using namespace kd;

TEST(BaseUrl, OnlyHttpsOrLoopbackHttpIsAccepted) {
    struct Case {
        const char* compiled;
        const char* environment;
        const char* origin; // empty: refused
    };
    // Spaces around the address, a final slash and capital letters are normalized away, but a path
    // or a user part refuses it.
    const Case cases[] = {
        {"https://api.oficina.com.br", "", "https://api.oficina.com.br"},
        {"https://api.oficina.com.br/", "", "https://api.oficina.com.br"},
        {"https://api.oficina.com.br", "http://127.0.0.1:8000", "http://127.0.0.1:8000"},
        {"https://x", "  http://localhost:8000  ", "http://localhost:8000"},
        {"https://x", "http://127.5.6.7:80", "http://127.5.6.7:80"},
        {"https://x", "http://[::1]:8000", "http://[::1]:8000"},
        {"https://x", "HTTPS://Api.Example.com:8443", "https://api.example.com:8443"},
        {"https://x", "http://192.168.0.10:8000", ""},
        {"https://x", "http://localhost.evil.com", ""},
        {"https://x", "http://127.0.0.1.nip.io", ""},
        {"https://x", "ftp://127.0.0.1", ""},
        {"https://x", "https://api.example.com/v1", ""},
        {"https://x", "https://user:pw@api.example.com", ""},
        {"https://x", "not a url", ""},
        {"http://10.0.0.1", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.compiled) + " | " + c.environment);
        const auto url = resolveBaseUrl(QString::fromUtf8(c.compiled), QString::fromUtf8(c.environment));
        EXPECT_EQ(url.origin, QString::fromUtf8(c.origin));
        // An origin and an error exclude each other: exactly one is filled.
        EXPECT_EQ(url.error.isEmpty(), !url.origin.isEmpty());
    }
}
