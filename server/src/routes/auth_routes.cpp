#include "auth/passwords.h"
#include "auth/rate_limit.h"
#include "auth/tokens.h"
#include "routes/common.h"

namespace kovra::server {

namespace {

// The sign-in view's fields.
namespace field {
constexpr Field username{"username", "Usuário"};
constexpr Field password{"password", "Senha"};
} // namespace field

void refuseWhileThrottled(LoginThrottle& t, const std::string& key, LoginThrottle::Clock::time_point now) {
    if (int64_t wait = t.waitSeconds(key, now); wait > 0)
        fail(429, "Muitas tentativas de acesso. Aguarde " + std::to_string(wait) +
                      " segundo(s) e tente novamente.");
}

void login(Call& c) {
    Json body = c.body();
    BodyReader in(body);
    std::string username = asciiLower(trim(in.text(field::username, kShortText)));
    std::string password = in.text(field::password, 1024);

    auto now = LoginThrottle::Clock::now();
    const std::string userKey = "u:" + username;
    const std::string addressKey = "a:" + c.http.remote_addr;
    refuseWhileThrottled(c.addressThrottle, addressKey, now);
    refuseWhileThrottled(c.userThrottle, userKey, now);

    auto user = c.store.userByName(username);
    bool ok = false;
    if (user)
        ok = verifyPassword(user->passwordHash, password) && user->active;
    else
        burnPasswordCheck(password);
    if (!ok) {
        // The wait counts from the refusal, not from the start of the slow hash check.
        auto failedAt = LoginThrottle::Clock::now();
        c.userThrottle.failure(userKey, failedAt);
        c.addressThrottle.failure(addressKey, failedAt);
        fail(401, "Usuário ou senha inválidos.");
    }
    c.userThrottle.success(userKey);

    std::string token = newToken();
    c.store.addSession(user->companyId, user->id, tokenHash(token), nowSeconds() + kSessionSeconds);
    auto company = c.store.company(user->companyId);
    Json answer = profileJson(*company, *user);
    answer["access_token"] = token;
    answer["token_type"] = "bearer";
    c.json(200, answer);
}

void me(Call& c) {
    auto company = c.store.company(c.companyId());
    c.json(200, profileJson(*company, c.me()));
}

} // namespace

void registerAuthRoutes(Router& r) {
    r.post("/auth/login", login, false);
    r.get("/auth/me", me);
}

} // namespace kovra::server
