#include "auth/passwords.h"
#include "routes/common.h"

#include <algorithm>

namespace kovra::server {

namespace {

const char* const kOwnerOnly =
    "Seu perfil não permite gerenciar os acessos da equipe: somente o administrador.";

bool contains(const std::vector<std::string>& v, const std::string& x) {
    return std::find(v.begin(), v.end(), x) != v.end();
}

std::vector<std::string> readCodes(const BodyReader& in, const char* key,
                                   const std::vector<std::string>& allowed, const char* what) {
    std::vector<std::string> out;
    for (auto& code : in.textList(key, 64, 64)) {
        if (!contains(allowed, code))
            fail(422, std::string(what) + " desconhecido: " + code + ".");
        if (!contains(out, code))
            out.push_back(code);
    }
    return out;
}

void readAccess(const BodyReader& in, User& u) {
    u.role = in.text("role", 20);
    if (!contains(staffRoles(), u.role))
        fail(422, "Perfil inválido; use technician, seller, stock ou custom.");
    u.modules = readCodes(in, "modules", moduleCodes(), "Módulo");
    if (u.modules.empty())
        fail(422, "Selecione ao menos um módulo.");
    u.permissions = readCodes(in, "permissions", permissionCodes(), "Código de permissão");
}

std::string readPassword(const BodyReader& in, const char* key, const char* tooShort) {
    std::string password = in.text(key, 256);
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
    u.username = asciiLower(trim(in.text("username", 64)));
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
    u.passwordHash =
        hashPassword(readPassword(in, "password", "A senha inicial precisa ter pelo menos 8 caracteres."));
    try {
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
    if (in.has("role") || in.has("modules") || in.has("permissions")) {
        User next = *u;
        if (!in.has("role"))
            body["role"] = u->role;
        if (!in.has("modules"))
            body["modules"] = u->modules;
        if (!in.has("permissions"))
            body["permissions"] = u->permissions;
        readAccess(BodyReader(body), next);
        u->role = next.role;
        u->modules = next.modules;
        u->permissions = next.permissions;
    }
    if (in.has("active"))
        u->active = in.boolean("active");
    std::optional<std::string> newHash;
    if (!in.isNull("password"))
        newHash =
            hashPassword(readPassword(in, "password", "A nova senha precisa ter pelo menos 8 caracteres."));
    c.store.updateUser(c.companyId(), *u, newHash);
    c.json(200, userJson(*u));
}

} // namespace

void registerUserRoutes(Router& r) {
    r.get("/users", list);
    r.post("/users", create);
    r.patch(R"(/users/(\d+))", update);
}

} // namespace kovra::server
