#include "routes/common.h"

namespace kovra::server {

namespace {

void gate(Call& c, const char* permission, const char* action) {
    requireModule(c, "work_orders", "acessar o catálogo de serviços");
    requirePermission(c, permission, action);
}

Service readService(const Json& body) {
    BodyReader in(body);
    Service s;
    s.name = trim(in.textOr("name", kShortText, ""));
    if (utf8Length(s.name).value_or(0) < 2)
        fail(422, "Informe o nome do serviço com pelo menos 2 caracteres.");
    s.description = trim(in.textOr("description", kLongText, ""));
    s.category = trim(in.textOr("category", kShortText, ""));
    s.unitPrice = in.decimal("unit_price", kMoneyScale);
    if (s.unitPrice < 0)
        fail(422, "O preço unitário não pode ser negativo.");
    s.active = in.isNull("active") ? true : in.boolean("active");
    return s;
}

void list(Call& c) {
    gate(c, "services.view", "consultar serviços");
    Json out = Json::array();
    for (const auto& s : c.store.services(c.companyId()))
        out.push_back(serviceJson(s));
    c.json(200, out);
}

void create(Call& c) {
    gate(c, "services.manage", "cadastrar serviços");
    Service s = readService(c.body());
    s.id = c.store.createService(c.companyId(), s);
    c.json(201, serviceJson(s));
}

Service existing(Call& c) {
    auto s = c.store.service(c.companyId(), c.pathId(1));
    if (!s)
        fail(404, "Serviço não encontrado.");
    return *s;
}

void update(Call& c) {
    gate(c, "services.manage", "editar serviços");
    Service current = existing(c);
    Json merged = serviceJson(current);
    Json body = c.body();
    for (auto& [k, v] : body.items())
        merged[k] = v;
    Service s = readService(merged);
    s.id = current.id;
    c.store.updateService(c.companyId(), s);
    c.json(200, serviceJson(s));
}

// Deleting keeps the history of orders intact: the service is only taken out of use.
void deactivate(Call& c) {
    gate(c, "services.manage", "desativar serviços");
    Service s = existing(c);
    s.active = false;
    c.store.updateService(c.companyId(), s);
    c.json(200, serviceJson(s));
}

} // namespace

void registerServiceRoutes(Router& r) {
    r.get("/services", list);
    r.post("/services", create);
    r.patch(R"(/services/(\d+))", update);
    r.del(R"(/services/(\d+))", deactivate);
}

} // namespace kovra::server
