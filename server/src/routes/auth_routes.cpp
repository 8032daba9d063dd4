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

// One attempt of a key while it is being checked; refused with 429 while the key must wait.
class Attempt {
public:
    Attempt(LoginThrottle& t, std::string key, LoginThrottle::Clock::time_point now)
        : t_(t), key_(std::move(key)) {
        if (int64_t wait = t_.begin(key_, now); wait > 0)
            fail(429, "Muitas tentativas de acesso. Aguarde " + std::to_string(wait) +
                          " segundo(s) e tente novamente.");
    }
    ~Attempt() { t_.finish(key_, LoginThrottle::Clock::now(), outcome_); }
    Attempt(const Attempt&) = delete;
    Attempt& operator=(const Attempt&) = delete;

    void failed() { outcome_ = LoginThrottle::Outcome::Failed; }
    void succeeded() { outcome_ = LoginThrottle::Outcome::Succeeded; }

private:
    LoginThrottle& t_;
    std::string key_;
    LoginThrottle::Outcome outcome_ = LoginThrottle::Outcome::Neither;
};

void login(Call& c) {
    Json body = c.body();
    BodyReader in(body);
    std::string username = asciiLower(trim(in.text(field::username, kShortText)));
    std::string password = in.text(field::password, 1024);

    // Failures slow down one name from one address: a stranger's wrong passwords elsewhere never lock
    // the owner out at the shop. One address trying many names, and one name tried from many
    // addresses together, have limits of their own, higher than a name's at one address.
    auto now = LoginThrottle::Clock::now();
    Attempt address(c.addressThrottle, "a:" + c.http.remote_addr, now);
    Attempt everywhere(c.nameThrottle, "n:" + username, now);
    Attempt name(c.userThrottle, "u:" + username + "@" + c.http.remote_addr, now);

    auto user = c.store.userByName(username);
    bool ok = false;
    if (user)
        ok = verifyPassword(user->passwordHash, password) && user->active;
    else
        burnPasswordCheck(password);
    if (!ok) {
        // The wait counts from the refusal, not from the start of the slow hash check.
        address.failed();
        everywhere.failed();
        name.failed();
        fail(401, "Usuário ou senha inválidos.");
    }
    name.succeeded();

    std::string token = newToken();
    c.store.addSession(user->companyId, user->id, tokenHash(token), nowSeconds() + kSessionSeconds);
    auto company = c.store.company(user->companyId);
    Json answer = profileJson(*company, *user);
    answer["access_token"] = token;
    answer["token_type"] = "bearer";
    c.json(200, answer);
    c.res.issuedToken = token;
}

void me(Call& c) {
    auto company = c.store.company(c.companyId());
    c.json(200, profileJson(*company, c.me()));
}

} // namespace

void registerAuthRoutes(Router& r) {
    r.post("/auth/login", login, false).hashesPasswords();
    r.get("/auth/me", me);
}

} // namespace kovra::server
