/*
 * Serves the customer registry: list, read, create and merge-style change, each behind the work
 * order module and a permission of its own. Creation and change share readCustomer, so the same
 * limits and the same name rule hold for both.
 */
#include "routes/common.h"

namespace kovra::server {

namespace {

void gate(Call& c, const char* permission, const char* action) {
    requireModule(c, "work_orders", "acessar o cadastro de clientes");
    requirePermission(c, permission, action);
}

// The customer's keys as the customer dialogs label them.
namespace field {
constexpr Field name{"name", "Nome"};
constexpr Field document{"document", "CPF/CNPJ"};
constexpr Field phone{"phone", "Telefone"};
constexpr Field email{"email", "E-mail"};
constexpr Field address{"address", "Endereço"};
} // namespace field

const Registry<Customer> kCustomers{"Cliente não encontrado.", &Store::customer, &Store::updateCustomer,
                                    customerJson};

// Keys left out become empty texts. That suits a creation; in a change the stored values are
// already merged into the body, so they survive.
Customer readCustomer(const Json& body) {
    BodyReader in(body);
    Customer x;
    x.name = in.textOr(field::name, kShortText, "");
    // Catches a missing name as well as one made only of blanks, since the fallback above is
    // empty.
    if (trim(x.name).empty())
        fail(422, "Informe o nome do cliente.");
    x.document = in.textOr(field::document, 40, "");
    x.phone = in.textOr(field::phone, 40, "");
    x.email = in.textOr(field::email, kShortText, "");
    x.address = in.textOr(field::address, 400, "");
    return x;
}

void list(Call& c) {
    gate(c, "customers.view", "consultar clientes");
    c.listAnswer(bit(DataSet::Customers), [&] {
        Json out = Json::array();
        for (const auto& x : c.store.customers(c.companyId()))
            out.push_back(customerJson(x));
        return jsonText(out);
    });
}

void get(Call& c) {
    gate(c, "customers.view", "consultar clientes");
    auto x = c.store.customer(c.companyId(), c.pathId(1));
    if (!x)
        fail(404, kCustomers.notFound);
    c.json(200, customerJson(*x));
}

void create(Call& c) {
    gate(c, "customers.manage", "cadastrar clientes");
    Customer x = readCustomer(c.body());
    x.id = c.store.createCustomer(c.companyId(), x);
    // Answers from the record just read plus its new id, without loading it again as patchRecord
    // does.
    c.json(201, customerJson(x));
}

void update(Call& c) {
    gate(c, "customers.manage", "editar clientes");
    patchRecord(c, kCustomers, readCustomer);
}

} // namespace

void registerCustomerRoutes(Router& r) {
    r.get("/customers", list);
    r.post("/customers", create);
    // The captured digits are group 1, which the handlers read with pathId(1).
    r.get(R"(/customers/(\d+))", get);
    r.patch(R"(/customers/(\d+))", update);
}

} // namespace kovra::server
