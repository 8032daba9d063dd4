/*
 * Serves the catalogue of services over HTTP: list, create, edit and take out of use. The handlers
 * start with gate, which checks the module and then the permission, before they touch the body or
 * the store. Create and update both use readService, so a new record and an edited one meet the
 * same rules. Update and deactivate find the record under the caller's company and share the
 * not-found text in kServices.
 */
#include "routes/common.h"

namespace kovra::server {

namespace {

void gate(Call& c, const char* permission, const char* action) {
    requireModule(c, "work_orders", "acessar o catálogo de serviços");
    requirePermission(c, permission, action);
}

// The service's keys as the service dialog labels them.
namespace field {
constexpr Field name{"name", "Nome do serviço"};
constexpr Field description{"description", "Descrição"};
constexpr Field category{"category", "Categoria"};
constexpr Field unitPrice{"unit_price", "Preço unitário (R$)"};
constexpr Field active{"active", "Serviço ativo"};
} // namespace field

const Registry<Service> kServices{"Serviço não encontrado.", &Store::service, &Store::updateService,
                                  serviceJson};

Service readService(const Json& body) {
    BodyReader in(body);
    Service s;
    s.name = trim(in.textOr(field::name, kShortText, ""));
    // The length counts characters, not bytes: "é" takes two bytes but counts as 1 and is refused.
    // Text whose length cannot be told counts as 0 and gets the same refusal.
    if (utf8Length(s.name).value_or(0) < 2)
        fail(422, "Informe o nome do serviço com pelo menos 2 caracteres.");
    s.description = trim(in.textOr(field::description, kLongText, ""));
    s.category = trim(in.textOr(field::category, kShortText, ""));
    s.unitPrice = in.decimal(field::unitPrice, kMoneyScale);
    // Zero is a valid price; only a negative one is refused.
    if (s.unitPrice < 0)
        fail(422, "O preço unitário não pode ser negativo.");
    s.active = in.isNull(field::active) ? true : in.boolean(field::active);
    return s;
}

void list(Call& c) {
    gate(c, "services.view", "consultar serviços");
    c.listAnswer(bit(DataSet::Services), [&] {
        Json out = Json::array();
        for (const auto& s : c.store.services(c.companyId()))
            out.push_back(serviceJson(s));
        return jsonText(out);
    });
}

void create(Call& c) {
    gate(c, "services.manage", "cadastrar serviços");
    Service s = readService(c.body());
    // The new id is put into the record just read, and the answer is built from that record
    // without reading the store again.
    s.id = c.store.createService(c.companyId(), s);
    c.json(201, serviceJson(s));
}

Service existing(Call& c) {
    auto s = c.store.service(c.companyId(), c.pathId(1));
    if (!s)
        fail(404, kServices.notFound);
    return *s;
}

void update(Call& c) {
    gate(c, "services.manage", "editar serviços");
    patchRecord(c, kServices, readService);
}

// Deleting keeps the history of orders intact: the service is only taken out of use.
void deactivate(Call& c) {
    gate(c, "services.manage", "desativar serviços");
    // The whole record is read and written back with one flag changed, so name and price survive.
    // A repeated call ends in the same state and answers 200 again.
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
