/*
 * Serves a company's equipment records over HTTP: listing, reading, creating and editing. Each
 * handler passes the module and permission gate before it touches the store, and its store lookups
 * are scoped by the caller's company. Create and update read the body through the same function,
 * so both refuse the same input.
 */
#include "routes/common.h"

namespace kovra::server {

namespace {

void gate(Call& c, const char* permission, const char* action) {
    requireModule(c, "work_orders", "acessar o cadastro de equipamentos");
    requirePermission(c, permission, action);
}

// The equipment's keys as the equipment dialogs label them.
namespace field {
constexpr Field customerId{"customer_id", "Cliente"};
constexpr Field kind{"kind", "Tipo de equipamento"};
constexpr Field brand{"brand", "Marca"};
constexpr Field model{"model", "Modelo"};
constexpr Field serialNumber{"serial_number", "Número de série"};
constexpr Field notes{"notes", "Observações"};
} // namespace field

const Registry<Equipment> kEquipment{"Equipamento não encontrado.", &Store::equipment,
                                     &Store::updateEquipment, equipmentJson};

// Builds the whole record from the body and leaves the id for the caller to set. The customer is
// looked up within the caller's company, so an id that this company does not have ends in 422;
// text fields that are not sent become empty.
Equipment readEquipment(Call& c, const Json& body) {
    BodyReader in(body);
    Equipment e;
    e.customerId = in.id(field::customerId);
    if (!c.store.customer(c.companyId(), e.customerId))
        fail(422, "Cliente não encontrado.");
    e.kind = in.textOr(field::kind, kShortText, "");
    e.brand = in.textOr(field::brand, kShortText, "");
    e.model = in.textOr(field::model, kShortText, "");
    e.serialNumber = in.textOr(field::serialNumber, kShortText, "");
    e.notes = in.textOr(field::notes, kLongText, "");
    // A record that says nothing about the device would be linked to orders as a blank line.
    if (trim(e.kind).empty() && trim(e.brand).empty() && trim(e.model).empty() &&
        trim(e.serialNumber).empty())
        fail(422, "Informe ao menos o tipo ou o modelo do equipamento.");
    return e;
}

void list(Call& c) {
    gate(c, "equipment.view", "consultar equipamentos");
    c.listAnswer(bit(DataSet::Equipment), [&] {
        Json out = Json::array();
        for (const auto& e : c.store.equipmentList(c.companyId()))
            out.push_back(equipmentJson(e));
        return jsonText(out);
    });
}

void get(Call& c) {
    gate(c, "equipment.view", "consultar equipamentos");
    auto e = c.store.equipment(c.companyId(), c.pathId(1));
    if (!e)
        fail(404, kEquipment.notFound);
    c.json(200, equipmentJson(*e));
}

void create(Call& c) {
    gate(c, "equipment.manage", "cadastrar equipamentos");
    Equipment e = readEquipment(c, c.body());
    // The store hands out the id, and the answer is the record just read plus that id, without a
    // second read.
    e.id = c.store.createEquipment(c.companyId(), e);
    c.json(201, equipmentJson(e));
}

void update(Call& c) {
    gate(c, "equipment.manage", "editar equipamentos");
    // Whatever body patchRecord hands over passes the same checks as on creation.
    patchRecord(c, kEquipment, [&c](const Json& body) { return readEquipment(c, body); });
}

} // namespace

void registerEquipmentRoutes(Router& r) {
    r.get("/equipment", list);
    r.post("/equipment", create);
    // The digit group is the id that the handler reads with pathId(1).
    r.get(R"(/equipment/(\d+))", get);
    r.patch(R"(/equipment/(\d+))", update);
}

} // namespace kovra::server
