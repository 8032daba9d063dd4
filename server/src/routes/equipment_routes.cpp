#include "routes/common.h"

namespace kovra::server {

namespace {

void gate(Call& c, const char* permission, const char* action) {
    requireModule(c, "work_orders", "acessar o cadastro de equipamentos");
    requirePermission(c, permission, action);
}

Equipment readEquipment(Call& c, const Json& body) {
    BodyReader in(body);
    Equipment e;
    e.customerId = in.id("customer_id");
    if (!c.store.customer(c.companyId(), e.customerId))
        fail(422, "Cliente não encontrado.");
    e.kind = in.textOr("kind", kShortText, "");
    e.brand = in.textOr("brand", kShortText, "");
    e.model = in.textOr("model", kShortText, "");
    e.serialNumber = in.textOr("serial_number", kShortText, "");
    e.notes = in.textOr("notes", kLongText, "");
    return e;
}

void list(Call& c) {
    gate(c, "equipment.view", "consultar equipamentos");
    Json out = Json::array();
    for (const auto& e : c.store.equipmentList(c.companyId()))
        out.push_back(equipmentJson(e));
    c.json(200, out);
}

void get(Call& c) {
    gate(c, "equipment.view", "consultar equipamentos");
    auto e = c.store.equipment(c.companyId(), c.pathId(1));
    if (!e)
        fail(404, "Equipamento não encontrado.");
    c.json(200, equipmentJson(*e));
}

void create(Call& c) {
    gate(c, "equipment.manage", "cadastrar equipamentos");
    Equipment e = readEquipment(c, c.body());
    e.id = c.store.createEquipment(c.companyId(), e);
    c.json(201, equipmentJson(e));
}

void update(Call& c) {
    gate(c, "equipment.manage", "editar equipamentos");
    int64_t id = c.pathId(1);
    auto current = c.store.equipment(c.companyId(), id);
    if (!current)
        fail(404, "Equipamento não encontrado.");
    Json merged = equipmentJson(*current);
    Json body = c.body();
    for (auto& [k, v] : body.items())
        merged[k] = v;
    Equipment e = readEquipment(c, merged);
    e.id = id;
    c.store.updateEquipment(c.companyId(), e);
    c.json(200, equipmentJson(e));
}

} // namespace

void registerEquipmentRoutes(Router& r) {
    r.get("/equipment", list);
    r.post("/equipment", create);
    r.get(R"(/equipment/(\d+))", get);
    r.patch(R"(/equipment/(\d+))", update);
}

} // namespace kovra::server
