/*
 * Fills an empty store with one demo shop, one stage after another: users, customers, their
 * equipment, products, services and orders. Each stage hands on the ids or records that later ones
 * need in vectors. Names and texts come from fixed tables and other values from formulas on the
 * loop index, so a new database gets the same shop apart from clock-based dates and whatever
 * hashPassword adds. Several tables are read by position, so reordering one can change which
 * branch an entry takes.
 */
#include "seed/seed.h"

#include "auth/passwords.h"
#include "domain/values.h"

#include <array>
#include <cstdio>

namespace kovra::server {

namespace {

// The password stays in plain text because seedDemo uses it twice: hashed for the stored user, and
// as it is in the closing printout.
struct DemoUser {
    const char* username;
    const char* password;
    const char* role;
    std::vector<std::string> modules;
    std::vector<std::string> permissions;
};

// The order matters to seedDemo: entry 0 becomes the owner that createCompany stores, and entries
// 1, 2 and 3 are picked by position as the two technicians and the seller of the demo orders. New
// users belong at the end.
std::vector<DemoUser> demoUsers() {
    const std::vector<std::string> technician = {
        "orders.view_assigned",  "orders.claim",      "orders.change_status", "orders.edit_technical",
        "orders.view_technical", "orders.view_items", "orders.manage_items",  "orders.manage_photos",
        "orders.password.read",  "customers.view",    "equipment.view",       "services.view",
        "inventory.view",        "products.view"};
    return {
        {"dono", "dono1234", "owner", {"work_orders", "inventory", "nfe_cupom"}, {}},
        {"tecnico", "tecnico1234", "technician", {"work_orders", "inventory"}, technician},
        {"tecnico2", "tecnico1234", "technician", {"work_orders", "inventory"}, technician},
        {"vendedor",
         "vendedor1234",
         "seller",
         {"work_orders"},
         {"orders.view_all", "orders.view_own", "orders.view_technical", "orders.view_items", "orders.create",
          "orders.edit_intake", "orders.manage_photos", "customers.view", "customers.manage",
          "equipment.view", "equipment.manage", "services.view"}},
        {"estoque",
         "estoque1234",
         "stock",
         {"inventory", "nfe_cupom"},
         {"inventory.view", "inventory.manage", "products.view", "products.manage", "reports.view"}},
        {"personalizado",
         "personalizado1234",
         "custom",
         {"work_orders", "nfe_cupom"},
         {"orders.view_own", "orders.create", "customers.view", "equipment.view", "services.view",
          "reports.view"}},
    };
}

// A CPF with valid check digits, so the demo data passes a validator if one is ever added.
std::string cpf(unsigned seed) {
    int d[11];
    for (int i = 0; i < 9; ++i) {
        // Unsigned arithmetic wraps at 2^32 by definition, which the generator relies on; with int
        // the overflow would be undefined. The digit is taken from bit 16 upwards because the low
        // bits of such a generator repeat after a few steps.
        seed = seed * 1103515245u + 12345u;
        d[i] = static_cast<int>((seed >> 16) % 10);
    }
    // The first pass weighs nine digits from 10 down to 2, the second weighs ten digits from 11
    // down to 2. The second includes the check digit found by the first, so the passes cannot
    // swap.
    for (int k = 9; k < 11; ++k) {
        int sum = 0;
        for (int i = 0; i < k; ++i)
            sum += d[i] * (k + 1 - i);
        // A remainder of 10 does not fit in one digit and becomes 0. A sum of 162 gives 1620 % 11
        // = 3, so the digit is 3; a sum of 12 gives 120 % 11 = 10, so the digit is 0.
        int r = (sum * 10) % 11;
        d[k] = r == 10 ? 0 : r;
    }
    char buf[20];
    std::snprintf(buf, sizeof buf, "%d%d%d.%d%d%d.%d%d%d-%d%d", d[0], d[1], d[2], d[3], d[4], d[5], d[6],
                  d[7], d[8], d[9], d[10]);
    return buf;
}

std::string cnpj(unsigned seed) {
    int d[14];
    for (int i = 0; i < 8; ++i) {
        seed = seed * 1103515245u + 12345u;
        d[i] = static_cast<int>((seed >> 16) % 10);
    }
    // Branch 0001, the usual number of a head office. These four digits count in both check sums,
    // so they are set before the sums.
    d[8] = 0, d[9] = 0, d[10] = 0, d[11] = 1;
    const int w1[] = {5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
    const int w2[] = {6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
    int sum = 0;
    for (int i = 0; i < 12; ++i)
        sum += d[i] * w1[i];
    // Remainders 0 and 1 would give 11 and 10, which are not digits, so they become 0. A sum of
    // 102 leaves 3 and gives 11 - 3 = 8.
    d[12] = sum % 11 < 2 ? 0 : 11 - sum % 11;
    sum = 0;
    for (int i = 0; i < 13; ++i)
        sum += d[i] * w2[i];
    d[13] = sum % 11 < 2 ? 0 : 11 - sum % 11;
    char buf[24];
    std::snprintf(buf, sizeof buf, "%d%d.%d%d%d.%d%d%d/%d%d%d%d-%d%d", d[0], d[1], d[2], d[3], d[4], d[5],
                  d[6], d[7], d[8], d[9], d[10], d[11], d[12], d[13]);
    return buf;
}

} // namespace

bool seedDemo(Store& store, std::ostream& out) {
    if (!store.isEmpty())
        return false;

    auto users = demoUsers();
    User owner;
    owner.username = users[0].username;
    owner.role = users[0].role;
    owner.modules = users[0].modules;
    owner.passwordHash = hashPassword(users[0].password);
    int64_t company = store.createCompany("Oficina Demo", owner);
    // createCompany returns the company's id and not the owner's, so the owner is read back by
    // name. The literal must match entry 0 of demoUsers.
    std::vector<int64_t> userIds = {store.userByName("dono")->id};
    for (size_t i = 1; i < users.size(); ++i) {
        User u;
        u.username = users[i].username;
        u.role = users[i].role;
        u.modules = users[i].modules;
        u.permissions = users[i].permissions;
        u.passwordHash = hashPassword(users[i].password);
        userIds.push_back(store.createUser(company, u));
    }
    const int64_t ownerId = userIds[0], tecnico = userIds[1], tecnico2 = userIds[2], vendedor = userIds[3];

    // Positions 22 to 26 hold the businesses. The test in the loop below goes by these positions,
    // so a name inserted before them shifts who gets a CNPJ.
    const std::array<const char*, 30> names = {"Ana Paula Souza",
                                               "Bruno Henrique Lima",
                                               "Carla Mendes",
                                               "Diego Araújo",
                                               "Eduarda Nogueira",
                                               "Fábio Rocha",
                                               "Gabriela Ferreira",
                                               "Henrique Batista",
                                               "Isabela Cardoso",
                                               "João Pedro Almeida",
                                               "Karina Ribeiro",
                                               "Lucas Martins",
                                               "Mariana Castro",
                                               "Natália Gomes",
                                               "Otávio Barbosa",
                                               "Patrícia Melo",
                                               "Rafael Teixeira",
                                               "Sabrina Correia",
                                               "Thiago Pereira",
                                               "Vanessa Dias",
                                               "Wagner Moreira",
                                               "Yasmin Carvalho",
                                               "Padaria Pão Dourado Ltda",
                                               "Auto Peças Avenida ME",
                                               "Clínica Sorriso Ltda",
                                               "Escritório Contábil Prado",
                                               "Mercadinho Bom Preço",
                                               "Renata Vieira",
                                               "Sérgio Monteiro",
                                               "Tatiane Lopes"};
    const std::array<const char*, 10> streets = {
        "Rua das Flores", "Avenida Paulista",  "Rua Sete de Setembro", "Rua XV de Novembro",
        "Avenida Brasil", "Rua da Consolação", "Rua Augusta",          "Avenida Getúlio Vargas",
        "Rua Bahia",      "Rua Tiradentes"};
    const std::array<const char*, 6> cities = {"São Paulo - SP",      "Campinas - SP", "Belo Horizonte - MG",
                                               "Rio de Janeiro - RJ", "Curitiba - PR", "Salvador - BA"};
    std::vector<int64_t> customerIds;
    for (size_t i = 0; i < names.size(); ++i) {
        Customer c;
        c.name = names[i];
        bool business = i >= 22 && i <= 26;
        c.document = business ? cnpj(static_cast<unsigned>(i * 7919 + 13))
                              : cpf(static_cast<unsigned>(i * 104729 + 7));
        char phone[24];
        // Area codes run 11, 21, 31, 41, 51, 61 and repeat. The bases 8100 and 1000 with their
        // remainders keep both parts at four digits. Customer 7 gives 11 + 10, 8100 + 259 and 1000
        // + 1897: (21) 98359-2897.
        std::snprintf(phone, sizeof phone, "(%02d) 9%04d-%04d", 11 + static_cast<int>(i % 6) * 10,
                      8100 + static_cast<int>(i * 37 % 1900), 1000 + static_cast<int>(i * 271 % 9000));
        c.phone = phone;
        std::string first = asciiLower(std::string(names[i]).substr(0, std::string(names[i]).find(' ')));
        c.email = business ? "" : first + std::to_string(i + 1) + "@exemplo.com.br";
        c.address = std::string(streets[i % streets.size()]) + ", " + std::to_string(100 + i * 17) +
                    " - Centro, " + cities[i % cities.size()];
        customerIds.push_back(store.createCustomer(company, c));
    }

    struct Model {
        const char* kind;
        const char* brand;
        const char* model;
    };
    const std::array<Model, 10> models = {{{"Notebook", "Dell", "Inspiron 15"},
                                           {"Smartphone", "Samsung", "Galaxy A54"},
                                           {"Impressora", "HP", "DeskJet 2774"},
                                           {"Smartphone", "Motorola", "Moto G84"},
                                           {"Notebook", "Lenovo", "IdeaPad 3"},
                                           {"Tablet", "Apple", "iPad 9"},
                                           {"Console", "Sony", "PlayStation 5"},
                                           {"Smart TV", "LG", "50UR8750"},
                                           {"Desktop", "Positivo", "Master D380"},
                                           {"Smartphone", "Apple", "iPhone 12"}}};
    // Two lists in step: equipmentOwner[n] is the customer of equipmentIds[n]. The orders below
    // use one index for both, so an order with a device goes to that device's owner.
    std::vector<int64_t> equipmentIds, equipmentOwner;
    for (size_t i = 0; i < customerIds.size(); ++i) {
        // Every third customer has two devices: 10 with two and 20 with one make 40.
        int count = i % 3 == 0 ? 2 : 1;
        for (int k = 0; k < count; ++k) {
            // Steps of 3 through 10 models reach each model before one repeats as a first device.
            // Customer 3 gets model 9 and, as the second device, model 10 % 10 = 0.
            const Model& m = models[(i * 3 + k) % models.size()];
            Equipment e;
            e.customerId = customerIds[i];
            e.kind = m.kind;
            e.brand = m.brand;
            e.model = m.model;
            char serial[24];
            // Steps of 1000 per customer and 7 per device keep the serials distinct. Customer 3's
            // second device has 3000 + 7 + 4211, written SN007218B.
            std::snprintf(serial, sizeof serial, "SN%06zu%c", i * 1000 + k * 7 + 4211,
                          static_cast<char>('A' + k));
            e.serialNumber = serial;
            e.notes = k == 1 ? "Arranhões na tampa." : "";
            equipmentIds.push_back(store.createEquipment(company, e));
            equipmentOwner.push_back(customerIds[i]);
        }
    }

    struct DemoProduct {
        const char* name;
        const char* code;
        const char* unit;
        // Stock and booked quantities share one scale: an order below books 1000 at a time. Eight
        // of the products are booked four times each, so such a product needs at least 4000 here;
        // the tightest starts at 6000 and ends at 2000.
        int64_t stock, minStock, cost, price;
        const char* ncm;
    };
    const std::array<DemoProduct, 12> products = {{
        {"Tela LCD 15.6\" HD", "TEL-156", "UN", 8000, 2000, 28000, 45000, "85249100"},
        {"Bateria para notebook Dell", "BAT-DELL", "UN", 6000, 2000, 15000, 26000, "85076000"},
        {"Conector de carga USB-C", "CON-USBC", "UN", 40000, 10000, 800, 3500, "85366990"},
        {"SSD 480 GB SATA", "SSD-480", "UN", 12000, 3000, 16000, 27000, "84717012"},
        {"Memória DDR4 8 GB", "MEM-8G", "UN", 10000, 3000, 11000, 19000, "84733042"},
        {"Pasta térmica 4 g", "PAS-4G", "UN", 25000, 5000, 1200, 3000, "34049029"},
        {"Cabo flat de vídeo", "CAB-FLAT", "UN", 15000, 4000, 2500, 7000, "85444200"},
        {"Teclado para notebook ABNT2", "TEC-ABNT2", "UN", 7000, 2000, 6000, 13000, "84716052"},
        {"Cartucho de tinta HP 664 preto", "CAR-664", "UN", 20000, 5000, 4500, 8500, "84439933"},
        {"Fonte ATX 500 W", "FON-500", "UN", 5000, 2000, 19000, 32000, "85044090"},
        {"Álcool isopropílico 1 L", "ALC-1L", "L", 9500, 2000, 2800, 6000, "29051220"},
        {"Fio de estanho 0,8 mm", "EST-08", "M", 50000, 10000, 60, 200, "80030000"},
    }};
    std::vector<int64_t> productIds;
    for (const auto& d : products) {
        Product p;
        p.name = d.name;
        p.code = d.code;
        p.unit = d.unit;
        p.stock = 0; // the opening stock arrives below as a movement, like every later change
        p.minStock = d.minStock;
        p.cost = d.cost;
        p.price = d.price;
        p.brand = "Genérica";
        p.category = "Peças";
        p.supplierName = "Distribuidora Central de Peças Ltda";
        p.supplierDocument = "12.345.678/0001-95";
        p.ncm = d.ncm;
        p.cfop = "5102";
        p.origin = "0";
        p.icmsCst = "102";
        p.pisCst = "49";
        p.cofinsCst = "49";
        p.ipiCst = "99";
        p.icmsRate = 0;
        p.pisRate = 0;
        p.cofinsRate = 0;
        p.ipiRate = 0;
        const int64_t id = store.createProduct(company, p);
        // Every balance is the sum of its product's movements, the opening stock included.
        StockOutcome opening = store.recordMovement(company, ownerId, id, "entrada", d.stock, "Estoque inicial");
        // A refused movement comes back as a result and not as an exception, so it is tested here;
        // otherwise the product would quietly stay at stock 0.
        if (opening.result != StockResult::Ok)
            throw std::runtime_error(std::string("opening stock not recorded for ") + d.code);
        productIds.push_back(id);
    }

    struct DemoService {
        const char* name;
        const char* description;
        const char* category;
        int64_t price;
    };
    const std::array<DemoService, 8> services = {{
        {"Diagnóstico técnico", "Avaliação completa do equipamento", "Avaliação", 8000},
        {"Formatação com backup", "Reinstalação do sistema com cópia dos dados", "Software", 15000},
        {"Limpeza interna", "Limpeza e troca de pasta térmica", "Manutenção", 12000},
        {"Troca de tela", "Mão de obra para substituição de tela", "Hardware", 10000},
        {"Troca de conector de carga", "Solda e substituição do conector", "Hardware", 9000},
        {"Remoção de vírus", "Limpeza de malware e otimização", "Software", 9000},
        {"Instalação de SSD", "Clonagem do disco e instalação", "Hardware", 7000},
        {"Reparo em placa", "Microssolda e reparo de componentes", "Hardware", 25000},
    }};
    std::vector<Service> serviceRecords;
    for (const auto& d : services) {
        Service s;
        s.name = d.name;
        s.description = d.description;
        s.category = d.category;
        s.unitPrice = d.price;
        s.active = true;
        s.id = store.createService(company, s);
        serviceRecords.push_back(s);
    }

    // Orders take these by i % 6, and later tests rely on the positions: 0 is the open state that
    // gets no diagnosis, and 3 to 5 are the ones given a solution.
    const std::array<const char*, 6> statuses = {"Aberta",    "Em andamento", "Aguardando peça",
                                                 "Concluída", "Entregue",     "Cancelada"};
    const std::array<const char*, 10> complaints = {"Não liga",
                                                    "Tela quebrada após queda",
                                                    "Bateria não segura carga",
                                                    "Muito lento",
                                                    "Não carrega",
                                                    "Superaquecendo e desligando",
                                                    "Impressão falhando",
                                                    "Sem imagem",
                                                    "Teclado com teclas falhando",
                                                    "Barulho no cooler"};
    const int64_t now = nowSeconds();
    for (int i = 0; i < 60; ++i) {
        // 7 and 40 have no common factor, so the first 40 orders reach each device once before one
        // comes back. Order 6 gives 42 % 40 = 2.
        size_t ei = static_cast<size_t>(i * 7) % equipmentIds.size();
        NewOrder o;
        o.customerId = equipmentOwner[ei];
        // Orders 9, 19 and so on to 59 have no device, and the lines below give them a customer by
        // plain index instead: order 39 goes to customer 39 % 30 = 9.
        o.equipmentId = i % 10 == 9 ? std::nullopt : std::optional<int64_t>(equipmentIds[ei]);
        if (!o.equipmentId)
            o.customerId = customerIds[static_cast<size_t>(i) % customerIds.size()];
        o.complaint = complaints[static_cast<size_t>(i) % complaints.size()];
        o.accompaniedItems = i % 3 == 0 ? "Carregador" : i % 3 == 1 ? "Capa e cabo" : "";
        // Due dates from ten days ago to ten days ahead, with today and the next days well covered.
        int offset = (i % 21) - 10;
        // Orders 14, 29, 44 and 59 have no due date. The offset climbs by a day per order and then
        // starts again: order 20 is due in ten days, order 21 was due ten days ago.
        o.dueDate = i % 15 == 14 ? std::nullopt : std::optional<std::string>(localDatePlusDays(now, offset));
        o.equipmentHasNoPassword = i % 4 == 0;
        if (!o.equipmentHasNoPassword)
            o.equipmentPassword = i % 4 == 1   ? "1234"
                                  : i % 4 == 2 ? "padrão em L"
                                               : "senha" + std::to_string(i);
        o.createdByUserId = i % 2 == 0 ? vendedor : ownerId;
        // Opened over the last month, oldest first, so period reports have something to show.
        o.createdAt = now - static_cast<int64_t>(60 - i) * 12 * 3600 - (i % 7) * 1800;
        // Orders are created in time order, so numbers handed out one by one follow the opening
        // dates. The first opened 30 days ago and the last 13.5 hours ago; the shift of at most 3
        // hours is smaller than the 12-hour step, so it cannot swap two orders.
        int64_t id = store.createOrder(company, o);

        const char* status = statuses[static_cast<size_t>(i) % statuses.size()];
        std::optional<int64_t> technician;
        if (i % 5 != 0) // every fifth order waits in the queue
            technician = i % 2 == 0 ? tecnico : tecnico2;
        if (technician)
            store.assignOrder(company, id, technician);
        if (std::string(status) != "Aberta") {
            OrderPatch p;
            p.diagnosis = "Verificado defeito: " + std::string(o.complaint);
            if (i % 6 >= 3)
                p.solution = "Reparo realizado e testado.";
            p.laborCost = (i % 4) * 5000;
            store.updateOrder(company, id, p);
        }
        // Open orders have i % 6 == 0 and thus i % 3 == 0, so they get no part and no service. In
        // all, 32 of the 60 orders pass.
        if (technician && i % 3 != 0) {
            int64_t userId = *technician;
            store.bookPart(company, id, productIds[static_cast<size_t>(i) % productIds.size()], 1000, userId);
            const Service& s = serviceRecords[static_cast<size_t>(i) % serviceRecords.size()];
            store.addServiceItem(company, id, s, 1000, s.unitPrice, userId);
        }
        // Set last and for each order, so it ends in the chosen status whatever the steps before
        // it did.
        store.setOrderStatus(company, id, status);
    }

    // The passwords come from the users list in memory, since the store was given only their
    // hashes.
    out << "Oficina Demo criada. Usuários de demonstração (senhas mostradas só agora):\n";
    for (const auto& u : users)
        out << "  " << u.username << " / " << u.password << "  (" << u.role << ")\n";
    return true;
}

} // namespace kovra::server
