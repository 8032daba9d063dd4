// The orders list written from the store's one-pass reading is byte for byte the list written from the
// whole records, for every kind of viewer, over orders that differ in every field the list shows.
#include "auth/order_rights.h"
#include "auth/passwords.h"
#include "routes/common.h"
#include "store/store.h"
#include "support.h"

#include <gtest/gtest.h>

#include <array>

using namespace kovra::server;

namespace {

std::string listFromRecords(Store& store, const User& viewer) {
    std::string text;
    JsonWriter w(text);
    w.beginArray();
    for (const auto& o : store.orders(viewer.companyId, orderScopeFor(viewer)))
        writeOrder(w, o, viewer);
    w.endArray();
    return text;
}

std::string listInOnePass(Store& store, const User& viewer) {
    std::string text;
    JsonWriter w(text);
    w.beginArray();
    store.eachOrder(viewer.companyId, orderScopeFor(viewer),
                    [&](const WorkOrder& o) { writeOrder(w, o, viewer); });
    w.endArray();
    return text;
}

User makeUser(Store& store, int64_t company, const std::string& name, const std::string& role,
              std::vector<std::string> permissions) {
    User u;
    u.username = name;
    u.role = role;
    u.modules = {"work_orders", "inventory"};
    u.permissions = std::move(permissions);
    u.passwordHash = "x";
    store.createUser(company, u);
    return *store.userByName(name);
}

// The writer's text is the text nlohmann dumps for the same values: separators, escapes, numbers.
TEST(JsonWriterText, SameBytesAsNlohmannDumps) {
    const std::string texts[] = {"", "plain", "José", "aspas \"x\"", "barra \\", "linha\nnova", "\t\r",
                                 std::string("nul\0x", 5), "\x01\x1f", "chave \"k\"", std::string(300, 'a')};
    const int64_t numbers[] = {0, -1, 42, INT64_MAX, INT64_MIN};
    std::string text;
    JsonWriter w(text);
    nlohmann::json expected = nlohmann::json::array();
    w.beginArray();
    for (const auto& t : texts) {
        w.value(t);
        w.beginObject();
        w.key(t).value(t);
        w.key("n").null();
        w.key("list").beginArray();
        for (const int64_t n : numbers)
            w.value(n);
        w.value(true);
        w.value(false);
        w.beginObject();
        w.endObject();
        w.endArray();
        w.endObject();
        nlohmann::json list = nlohmann::json::array();
        for (const int64_t n : numbers)
            list.push_back(n);
        list.push_back(true);
        list.push_back(false);
        list.push_back(nlohmann::json::object());
        expected.push_back(t);
        expected.push_back(nlohmann::json{{t, t}, {"n", nullptr}, {"list", list}});
    }
    w.endArray();
    EXPECT_EQ(nlohmann::json::parse(text), expected);
    // Byte for byte where nlohmann's key order agrees (one key per object).
    std::string single;
    JsonWriter one(single);
    one.beginObject();
    one.key(texts[3]).value(texts[5]);
    one.endObject();
    EXPECT_EQ(single, nlohmann::json({{texts[3], texts[5]}}).dump());
}

TEST(OrderList, OnePassWritesTheSameBytesAsTheWholeRecords) {
    kovra::test::ShopStore opened;
    auto& store = opened.store;
    User owner = opened.owner;
    const int64_t shop = opened.company;
    User other = owner;
    other.username = "outro";
    const int64_t otherShop = store->createCompany("Outra", other);
    other = *store->userByName("outro");

    const std::vector<std::string> tech = {"orders.view_assigned", "orders.view_technical",
                                           "orders.view_items", "orders.password.read", "orders.claim"};
    User techA = makeUser(*store, shop, "tec.a", "technician", tech);
    User techB = makeUser(*store, shop, "tec.b", "technician", {"orders.view_assigned"});
    User seller = makeUser(*store, shop, "balcao", "seller", {"orders.create"});
    User viewer = makeUser(*store, shop, "gerente", "custom", {"orders.view_all"});

    // Customers and equipment whose texts need escaping, blanks to trim and empty parts.
    std::vector<int64_t> customers, equipment;
    const std::vector<std::array<std::string, 3>> kinds = {{"Notebook", "Dell", "Inspiron"},
                                                           {"  Celular ", "", " Moto G "},
                                                           {"", "", ""},
                                                           {"TV \"50\"", "LG\\", "\t"}};
    for (int i = 0; i < 6; ++i) {
        Customer c{0, i % 2 ? "Zé \"Aspas\" <b>" : "Cliente\n" + std::to_string(i), "", "", "", ""};
        customers.push_back(store->createCustomer(i == 5 ? otherShop : shop, c));
        const auto& k = kinds[i % kinds.size()];
        Equipment e{0, customers.back(), k[0], k[1], k[2], "", ""};
        equipment.push_back(store->createEquipment(i == 5 ? otherShop : shop, e));
    }
    Service service{0, "Limpeza", "", "", 3000, true};
    service.id = store->createService(shop, service);
    Product part;
    part.name = "Tela";
    part.unit = "UN";
    part.id = store->createProduct(shop, part);
    ASSERT_EQ(store->recordMovement(shop, owner.id, part.id, "entrada", 1'000'000, "").result,
              StockResult::Ok);

    const std::vector<int64_t> creators = {owner.id, seller.id, techA.id};
    for (int i = 0; i < 40; ++i) {
        const bool foreign = i % 13 == 7;
        NewOrder o;
        o.customerId = foreign ? customers[5] : customers[i % 5];
        if (i % 3 != 0)
            o.equipmentId = foreign ? equipment[5] : equipment[i % 5];
        o.complaint = i % 4 ? "Não liga\u2028" + std::to_string(i) : "";
        o.accompaniedItems = i % 5 ? "Carregador" : "";
        if (i % 2)
            o.dueDate = "2031-0" + std::to_string(1 + i % 9) + "-15";
        if (i % 4 == 1)
            o.equipmentPassword = "senha " + std::to_string(i);
        else if (i % 4 == 2)
            o.equipmentPassword = "";
        o.equipmentHasNoPassword = i % 4 == 3;
        o.createdByUserId = foreign ? other.id : creators[i % creators.size()];
        o.createdAt = 1'700'000'000 + i * 3600;
        const int64_t company = foreign ? otherShop : shop;
        const int64_t id = store->createOrder(company, o);
        if (i % 6 == 1)
            store->assignOrder(company, id, techA.id);
        else if (i % 6 == 4)
            store->assignOrder(company, id, techB.id);
        OrderPatch p;
        if (i % 3 == 1) {
            p.diagnosis = "Placa \\ queimada";
            p.solution = "Troca\tda placa";
            p.observations = "Obs \x01";
            p.laborCost = 12345 + i;
        }
        store->updateOrder(company, id, p);
        if (i % 5 == 2)
            store->setOrderStatus(company, id, "Concluída");
        // Items and photos on some orders only, several on a few, so each order must take its own.
        for (int k = 0; k < i % 4; ++k) {
            if (k % 2 == 0)
                store->addServiceItem(company, id, service, 1000 * (k + 1), 3000 + k, owner.id);
            else if (!foreign)
                ASSERT_EQ(store->bookPart(company, id, part.id, 500, owner.id).result, StockResult::Ok);
        }
        for (int k = 0; k < (i % 7 == 3 ? 2 : 0); ++k) {
            Photo ph;
            ph.filename = "foto \"" + std::to_string(k) + "\".png";
            ph.mimeType = "image/png";
            ph.data = "x";
            store->addPhoto(company, id, ph, 10);
        }
    }

    struct Case {
        const char* who;
        User user;
        size_t atLeast; // orders the viewer must receive, so an empty list cannot pass
    };
    const Case cases[] = {{"owner", owner, 30},      {"technician with rights", techA, 10},
                          {"technician", techB, 10}, {"seller", seller, 10},
                          {"view all", viewer, 30},  {"other shop", other, 3}};
    for (const auto& c : cases) {
        const std::string whole = listFromRecords(*store, c.user);
        EXPECT_EQ(listInOnePass(*store, c.user), whole) << c.who;
        const auto parsed = nlohmann::json::parse(whole);
        EXPECT_GE(parsed.size(), c.atLeast) << c.who;
    }
    // The fixture covers what it claims: items, photos and both kinds of equipment line.
    const auto all = nlohmann::json::parse(listInOnePass(*store, owner));
    size_t withItems = 0, withPhotos = 0, withoutEquipment = 0;
    for (const auto& o : all) {
        withItems += !o["items"].empty();
        withPhotos += !o["photos"].empty();
        withoutEquipment += o["equipment_id"].is_null();
    }
    EXPECT_GT(withItems, 5u);
    EXPECT_GT(withPhotos, 2u);
    EXPECT_GT(withoutEquipment, 5u);
}

} // namespace
