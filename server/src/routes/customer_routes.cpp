#include "routes/common.h"

namespace kovra::server {

namespace {

void gate(Call& c, const char* permission, const char* action) {
    requireModule(c, "work_orders", "acessar o cadastro de clientes");
    requirePermission(c, permission, action);
}

Customer readCustomer(const Json& body) {
    BodyReader in(body);
    Customer x;
    x.name = in.textOr("name", kShortText, "");
    if (trim(x.name).empty())
        fail(422, "Informe o nome do cliente.");
    x.document = in.textOr("document", 40, "");
    x.phone = in.textOr("phone", 40, "");
    x.email = in.textOr("email", kShortText, "");
    x.address = in.textOr("address", 400, "");
    return x;
}

void list(Call& c) {
    gate(c, "customers.view", "consultar clientes");
    Json out = Json::array();
    for (const auto& x : c.store.customers(c.companyId()))
        out.push_back(customerJson(x));
    c.json(200, out);
}

void get(Call& c) {
    gate(c, "customers.view", "consultar clientes");
    auto x = c.store.customer(c.companyId(), c.pathId(1));
    if (!x)
        fail(404, "Cliente não encontrado.");
    c.json(200, customerJson(*x));
}

void create(Call& c) {
    gate(c, "customers.manage", "cadastrar clientes");
    Customer x = readCustomer(c.body());
    x.id = c.store.createCustomer(c.companyId(), x);
    c.json(201, customerJson(x));
}

void update(Call& c) {
    gate(c, "customers.manage", "editar clientes");
    int64_t id = c.pathId(1);
    auto current = c.store.customer(c.companyId(), id);
    if (!current)
        fail(404, "Cliente não encontrado.");
    // Keys left out keep their values.
    Json body = c.body();
    Json merged = customerJson(*current);
    for (auto& [k, v] : body.items())
        merged[k] = v;
    Customer x = readCustomer(merged);
    x.id = id;
    c.store.updateCustomer(c.companyId(), x);
    c.json(200, customerJson(x));
}

} // namespace

void registerCustomerRoutes(Router& r) {
    r.get("/customers", list);
    r.post("/customers", create);
    r.get(R"(/customers/(\d+))", get);
    r.patch(R"(/customers/(\d+))", update);
}

} // namespace kovra::server
