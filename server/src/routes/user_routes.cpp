/*
 * Lets the company's owner list, create and edit the logins of the staff. The handlers begin with
 * requireOwner, and create and update share readAccess for role, modules and permissions and
 * readPassword for the password. A password reaches the store as a hash, never as the text sent.
 * The owner's own account cannot be changed through update.
 */
#include "auth/passwords.h"
#include "routes/common.h"

#include <algorithm>

namespace kovra::server {

namespace {

const char* const kOwnerOnly =
    "Seu perfil não permite gerenciar os acessos da equipe: somente o administrador.";

// The user's keys as the user editor labels them.
namespace field {
constexpr Field username{"username", "Usuário"};
// Both password fields read the same key; they differ in the label, so that a refusal can name the
// box the user sees.
constexpr Field initialPassword{"password", "Senha inicial"};
constexpr Field newPassword{"password", "Nova senha"};
constexpr Field active{"active", "Acesso ativo"};
constexpr Field role{"role", "Perfil"};
constexpr Field modules{"modules", "Módulos permitidos"};
constexpr Field permissions{"permissions", "Permissões detalhadas"};
} // namespace field

bool contains(const std::vector<std::string>& v, const std::string& x) {
    return std::find(v.begin(), v.end(), x) != v.end();
}

// `unknown` leads the refusal of a code outside `allowed`, which follows it.
std::vector<std::string> readCodes(const BodyReader& in, const Field& f,
                                   const std::vector<std::string>& allowed, const char* unknown) {
    // Codes keep the order of their first appearance and repeats are dropped: "a", "b", "a" gives
    // "a", "b". One unknown code refuses the whole list.
    std::vector<std::string> out;
    for (auto& code : in.textList(f, 64, 64)) {
        if (!contains(allowed, code))
            fail(422, unknown + code + ".");
        if (!contains(out, code))
            out.push_back(code);
    }
    return out;
}

void readAccess(const BodyReader& in, User& u) {
    u.role = in.text(field::role, 20);
    if (!contains(staffRoles(), u.role))
        fail(422, "Perfil inválido; escolha Técnico, Vendedor / atendente, Estoque ou Personalizado.");
    u.modules = readCodes(in, field::modules, moduleCodes(), "Módulo desconhecido: ");
    // At least one module is required, while an empty list of permissions passes here.
    if (u.modules.empty())
        fail(422, "Selecione ao menos um módulo.");
    u.permissions = readCodes(in, field::permissions, permissionCodes(), "Permissão desconhecida: ");
}

std::string readPassword(const BodyReader& in, const Field& f, const char* tooShort) {
    std::string password = in.text(f, 256);
    // The password is not trimmed here, unlike the username, so spaces at its ends belong to it.
    if (utf8Length(password).value_or(0) < 8)
        fail(422, tooShort);
    return password;
}

void list(Call& c) {
    requireOwner(c, kOwnerOnly);
    Json out = Json::array();
    for (const auto& u : c.store.users(c.companyId()))
        out.push_back(userJson(u));
    c.json(200, out);
}

void create(Call& c) {
    requireOwner(c, kOwnerOnly);
    Json body = c.body();
    BodyReader in(body);
    User u;
    // Cleaned before it is checked and stored: " Ana.Silva " becomes "ana.silva", so the same name
    // in capitals is the same login.
    u.username = asciiLower(trim(in.text(field::username, 64)));
    // size() counts bytes, which equals characters here because the allowed set is plain ASCII.
    bool valid = u.username.size() >= 3 && std::all_of(u.username.begin(), u.username.end(), [](char ch) {
                     return (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '.' || ch == '_' ||
                            ch == '-' || ch == '@';
                 });
    if (!valid)
        fail(422,
             "Nome de usuário inválido: use de 3 a 64 letras sem acento, números, ponto, hífen, sublinhado "
             "ou arroba.");
    readAccess(in, u);
    u.active = true;
    // Hashing comes after the other checks, so a request refused for its name or access never pays
    // for it.
    u.passwordHash = hashPassword(
        readPassword(in, field::initialPassword, "A senha inicial precisa ter pelo menos 8 caracteres."));
    try {
        // There is no lookup beforehand: the store decides whether the name is free when it
        // inserts, and its conflict becomes the 409.
        u.id = c.store.createUser(c.companyId(), u);
    } catch (const ConflictError&) {
        fail(409, "Este nome de usuário já está em uso.");
    }
    u.companyId = c.companyId();
    c.json(201, userJson(u));
}

void update(Call& c) {
    requireOwner(c, kOwnerOnly);
    auto u = c.store.user(c.companyId(), c.pathId(1));
    if (!u)
        fail(404, "Usuário não encontrado.");
    if (isOwner(*u))
        fail(403, "Seu perfil não permite alterar o acesso do administrador por aqui.");
    Json body = c.body();
    BodyReader in(body);
    // Role, modules and permissions are checked as a set. Keys that were not sent are filled in
    // from the stored user, so a body with only a new role runs through readAccess together with
    // the current modules and permissions.
    if (in.has(field::role) || in.has(field::modules) || in.has(field::permissions)) {
        // readAccess writes into a copy, and the user takes the values over once all three have
        // passed.
        User next = *u;
        if (!in.has(field::role))
            body[field::role.key] = u->role;
        if (!in.has(field::modules))
            body[field::modules.key] = u->modules;
        if (!in.has(field::permissions))
            body[field::permissions.key] = u->permissions;
        readAccess(BodyReader(body), next);
        u->role = next.role;
        u->modules = next.modules;
        u->permissions = next.permissions;
    }
    if (in.has(field::active))
        u->active = in.boolean(field::active);
    // A null password leaves newHash empty, so the store is handed no hash.
    std::optional<std::string> newHash;
    if (!in.isNull(field::newPassword))
        newHash = hashPassword(
            readPassword(in, field::newPassword, "A nova senha precisa ter pelo menos 8 caracteres."));
    c.store.updateUser(c.companyId(), *u, newHash);
    c.json(200, userJson(*u));
}

} // namespace

void registerUserRoutes(Router& r) {
    r.get("/users", list);
    r.post("/users", create).hashesPasswords();
    r.patch(R"(/users/(\d+))", update).hashesPasswords();
}

} // namespace kovra::server
