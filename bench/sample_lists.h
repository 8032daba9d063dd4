/*
 * Makes the JSON text of six related lists from one stream of pseudo-random numbers. A single
 * Generator is passed by reference through the six list makers, and each draw moves its state on,
 * so the order of the draws decides what every later record holds. Small helpers turn draws into
 * names, documents, phones, dates and amounts. Records refer to each other by id: each list
 * numbers its own from 1, and the others draw ids within that list's size.
 */
#pragma once

// The six list answers of a shop, as the backend writes them: fixed pseudo-random records, the same
// on every run and machine, in any size.
#include "common/json.h"

#include <array>
#include <cctype>
#include <cstdint>
#include <string>

namespace kd::bench {

// How many records each list holds, in tab order.
struct ListSizes {
    // A size left at zero gives the answer "[]".
    int orders = 0;
    int customers = 0;
    int equipment = 0;
    int products = 0;
    int services = 0;
    int nfeImports = 0;
};

namespace sample {

// A fixed linear congruential generator: the same records on every run and machine.
class Generator {
public:
    // The multiplication wraps at 64 bits, which is well defined for unsigned numbers. The shift
    // keeps the top 31 bits, because the low bits of such a generator repeat after short periods.
    // Results therefore run from 0 to 2147483647.
    std::uint32_t next() {
        m_state = m_state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<std::uint32_t>(m_state >> 33);
    }
    // Gives 0 to n - 1. For zero or less it gives 0 without a draw, which avoids a division by
    // zero and leaves the state as it was.
    int below(int n) { return n > 0 ? static_cast<int>(next() % static_cast<std::uint32_t>(n)) : 0; }
    // The pointer returned is to a string literal in the tables below, so it stays valid for the
    // whole run.
    template <std::size_t N> const char* pick(const std::array<const char*, N>& items) {
        return items[next() % N];
    }
    // Kept as text so that leading zeros survive and lengths beyond any integer type work, such as
    // the 42 digits of an access key.
    std::string digits(int count) {
        std::string out;
        for (int i = 0; i < count; ++i)
            out.push_back(static_cast<char>('0' + next() % 10));
        return out;
    }
    // The part before the point runs from 1 to maxReais. The part after it starts at 10, so it has
    // two digits without padding: money(900) gives "1.10" up to "900.99".
    std::string money(int maxReais) {
        return std::to_string(below(maxReais) + 1) + '.' + std::to_string(10 + below(90));
    }

private:
    // Every new Generator starts here, so two of them give the same sequence.
    std::uint64_t m_state = 0x4B6F7672614475ULL;
};

// The size in each of these tables must equal its number of entries. With fewer entries the rest
// would be null pointers, and pick would hand one to std::string. The accented letters put
// multi-byte UTF-8 text into the lists.
inline constexpr std::array<const char*, 12> kFirstNames{"Maria",     "José",    "Ana",    "João",
                                                         "Francisco", "Antônia", "Carlos", "Paulo",
                                                         "Luíza",     "Édson",   "Márcia", "Rafael"};
inline constexpr std::array<const char*, 10> kLastNames{
    "Silva", "Santos", "Oliveira", "Souza", "Rodrigues", "Ferreira", "Alves", "Pereira", "Lima", "Gonçalves"};
inline constexpr std::array<const char*, 6> kStatuses{"Aberta",    "Em andamento", "Aguardando peça",
                                                      "Concluída", "Entregue",     "Cancelada"};
inline constexpr std::array<const char*, 6> kKinds{"Notebook", "Celular", "Impressora",
                                                   "Monitor",  "Tablet",  "Console"};
inline constexpr std::array<const char*, 8> kBrands{"Dell", "Samsung", "Apple", "HP",
                                                    "LG",   "Lenovo",  "Sony",  "Epson"};
inline constexpr std::array<const char*, 8> kModels{"Inspiron 15", "Galaxy A52", "iPhone 11", "DeskJet 2774",
                                                    "24MK430",     "Tab M10",    "PS4 Slim",  "L3150"};
inline constexpr std::array<const char*, 8> kComplaints{
    "Tela quebrada",  "Não liga",          "Bateria não segura carga",
    "Sem imagem",     "Barulho no cooler", "Conector de carga solto",
    "Atolando papel", "Reinicia sozinho"};
inline constexpr std::array<const char*, 6> kStreets{"Rua das Flores", "Av. Brasil",   "Rua XV de Novembro",
                                                     "Rua São João",   "Av. Paulista", "Travessa do Ouvidor"};
inline constexpr std::array<const char*, 6> kCities{"São Paulo - SP", "Campinas - SP", "Belo Horizonte - MG",
                                                    "Curitiba - PR",  "Goiânia - GO",  "Recife - PE"};
// The first entry holds a quotation mark, which has to be escaped when the list is written as
// JSON.
inline constexpr std::array<const char*, 8> kParts{
    "Tela LCD 15,6\"", "Bateria 4 células", "Teclado ABNT2",         "Conector USB-C",
    "Fonte 65 W",      "Cabo flat",         "Cartucho de tinta 664", "Pasta térmica 3 g"};
inline constexpr std::array<const char*, 6> kCategories{"Peças", "Acessórios", "Suprimentos",
                                                        "Cabos", "Energia",    "Ferramentas"};
inline constexpr std::array<const char*, 6> kServiceNames{
    "Troca de tela", "Limpeza interna", "Formatação", "Troca de bateria", "Reparo de placa", "Diagnóstico"};
inline constexpr std::array<const char*, 5> kSuppliers{"Distribuidora Alfa Ltda", "Eletrônicos Beta S.A.",
                                                       "Comercial Gama Eireli", "Peças Delta ME",
                                                       "Importadora Ômega"};

inline std::string personName(Generator& g) {
    return std::string(g.pick(kFirstNames)) + ' ' + g.pick(kLastNames);
}

// Eleven digits cut 3-3-3-2: "12345678901" becomes "123.456.789-01". The last two are random like
// the rest, not computed check digits.
inline std::string cpf(Generator& g) {
    const std::string d = g.digits(11);
    return d.substr(0, 3) + '.' + d.substr(3, 3) + '.' + d.substr(6, 3) + '-' + d.substr(9);
}

// Fourteen digits cut 2-3-3-4-2: "12345678000190" becomes "12.345.678/0001-90". Here too the last
// two are plain random digits.
inline std::string cnpj(Generator& g) {
    const std::string d = g.digits(14);
    return d.substr(0, 2) + '.' + d.substr(2, 3) + '.' + d.substr(5, 3) + '/' + d.substr(8, 4) + '-' +
           d.substr(12);
}

// The number in brackets runs from 11 to 99, so it always has two digits.
inline std::string phone(Generator& g) {
    return "(" + std::to_string(11 + g.below(89)) + ") 9" + g.digits(4) + '-' + g.digits(4);
}

// Days stop at 28, so the date exists in every month of any year. One-digit parts are padded:
// month 3 and day 7 of 2025 give "2025-03-07".
inline std::string day(Generator& g, int year) {
    const int month = 1 + g.below(12);
    const int dayOfMonth = 1 + g.below(28);
    return std::to_string(year) + (month < 10 ? "-0" : "-") + std::to_string(month) +
           (dayOfMonth < 10 ? "-0" : "-") + std::to_string(dayOfMonth);
}

inline std::string bytesOf(const kd::Json& list) {
    return list.dump();
}

// Work orders as the backend lists them: every field of the record, a few with items.
inline std::string makeOrders(Generator& g, const ListSizes& n) {
    kd::Json list = kd::Json::array();
    for (int i = 0; i < n.orders; ++i) {
        // Drawn once per order, so the assigned user's id and name are either both set or both
        // null. About two orders in three are assigned.
        const bool assigned = g.below(3) != 0;
        const bool hasDiagnosis = g.below(2) == 0;
        kd::Json items = kd::Json::array();
        // An order gets zero to two items. As k stays below 3, the ids i * 3 + k never meet across
        // orders: i = 4 can use 13 and 14, i = 5 can use 16 and 17.
        for (int k = g.below(3); k > 0; --k)
            items.push_back({{"id", i * 3 + k},
                             {"product_id", 1 + g.below(n.products)},
                             {"service_id", nullptr},
                             {"description", g.pick(kParts)},
                             {"quantity", "1.000"},
                             {"unit_price", g.money(900)}});
        // The customer and equipment ids fall within 1 and the size of their lists; with an empty
        // list the id is 1. About one order in five has a null due date. The creation minute is 30
        // to 39, as one digit follows "T14:3".
        list.push_back(
            {{"id", i + 1},
             {"number", i + 1},
             {"status", g.pick(kStatuses)},
             {"customer_id", 1 + g.below(n.customers)},
             {"customer_name", personName(g)},
             {"equipment_id", 1 + g.below(n.equipment)},
             {"equipment", std::string(g.pick(kKinds)) + ' ' + g.pick(kBrands) + ' ' + g.pick(kModels)},
             {"complaint", g.pick(kComplaints)},
             {"accompanied_items", g.below(2) ? "Carregador e capa" : ""},
             {"observations", ""},
             {"diagnosis", hasDiagnosis ? "Verificado defeito na placa" : ""},
             {"solution", ""},
             {"due_date", g.below(5) == 0 ? kd::Json() : kd::Json(day(g, 2026))},
             {"created_at", day(g, 2025) + "T14:3" + std::to_string(g.below(10)) + ":00Z"},
             {"created_by_user_id", 1 + g.below(10)},
             {"assigned_user_id", assigned ? kd::Json(1 + g.below(10)) : kd::Json()},
             {"assigned_username", assigned ? kd::Json("tecnico") : kd::Json()},
             {"equipment_password", nullptr},
             {"equipment_has_no_password", g.below(2) == 0},
             {"equipment_password_set", false},
             {"equipment_password_masked", false},
             {"labor_cost", g.money(400)},
             {"items", std::move(items)},
             {"photos", kd::Json::array()}});
    }
    return bytesOf(list);
}

inline std::string makeCustomers(Generator& g, const ListSizes& n) {
    kd::Json list = kd::Json::array();
    for (int i = 0; i < n.customers; ++i) {
        // Kept in a variable because the e-mail address is made from the same name.
        const std::string name = personName(g);
        std::string email;
        // The cast matters: accented letters are bytes that may be negative as char, and
        // std::tolower is undefined for those. In the default C locale such bytes pass unchanged,
        // so "José Silva" becomes "josé.silva".
        for (const char c : name)
            email.push_back(c == ' ' ? '.' : static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
        // About one customer in five has the longer document and one in four no e-mail. The index
        // in the address keeps customers with the same name apart.
        list.push_back(
            {{"id", i + 1},
             {"name", name},
             {"document", g.below(5) == 0 ? cnpj(g) : cpf(g)},
             {"phone", phone(g)},
             {"email", g.below(4) == 0 ? std::string() : email + std::to_string(i) + "@email.com.br"},
             {"address", std::string(g.pick(kStreets)) + ", " + std::to_string(1 + g.below(2000)) + " - " +
                             g.pick(kCities)}});
    }
    return bytesOf(list);
}

inline std::string makeEquipment(Generator& g, const ListSizes& n) {
    kd::Json list = kd::Json::array();
    // Ids run from 1 to n.equipment, the range the orders draw their equipment_id from.
    for (int i = 0; i < n.equipment; ++i)
        list.push_back({{"id", i + 1},
                        {"customer_id", 1 + g.below(n.customers)},
                        {"kind", g.pick(kKinds)},
                        {"brand", g.pick(kBrands)},
                        {"model", g.pick(kModels)},
                        {"serial_number", "SN" + g.digits(10)},
                        {"notes", g.below(3) == 0 ? "Riscos na tampa" : ""}});
    return bytesOf(list);
}

inline std::string makeProducts(Generator& g, const ListSizes& n) {
    kd::Json list = kd::Json::array();
    for (int i = 0; i < n.products; ++i) {
        // One draw decides all the tax fields of a product, so they are filled together or missing
        // together; about one product in four lacks them.
        const bool fiscal = g.below(4) != 0;
        // A missing rate is null, while a missing code further down is an empty string.
        const auto rate = [&](const char* value) { return fiscal ? kd::Json(value) : kd::Json(); };
        // Codes count up from P100000, so they are unique. Stock is 0 to 199 and the minimum 0 to
        // 9, so a few products fall below their minimum.
        list.push_back({{"id", i + 1},
                        {"name", std::string(g.pick(kParts)) + ' ' + g.pick(kBrands)},
                        {"code", "P" + std::to_string(100000 + i)},
                        {"ean", "789" + g.digits(10)},
                        {"brand", g.pick(kBrands)},
                        {"category", g.pick(kCategories)},
                        {"supplier_name", g.pick(kSuppliers)},
                        {"supplier_document", cnpj(g)},
                        {"unit", "UN"},
                        {"stock", std::to_string(g.below(200)) + ".000"},
                        {"min_stock", std::to_string(g.below(10)) + ".000"},
                        {"cost", g.money(300)},
                        {"price", g.money(600)},
                        {"ncm", fiscal ? "8473" + g.digits(4) : ""},
                        {"cest", fiscal ? "21" + g.digits(5) : ""},
                        {"cfop", fiscal ? "5102" : ""},
                        {"origin", fiscal ? "0" : ""},
                        {"icms_cst", fiscal ? "102" : ""},
                        {"pis_cst", fiscal ? "49" : ""},
                        {"cofins_cst", fiscal ? "49" : ""},
                        {"ipi_cst", fiscal ? "99" : ""},
                        {"icms_rate", rate("18.00")},
                        {"pis_rate", rate("0.65")},
                        {"cofins_rate", rate("3.00")},
                        {"ipi_rate", rate("0.00")},
                        {"active", g.below(10) != 0},
                        {"in_test", false}});
    }
    return bytesOf(list);
}

inline std::string makeServices(Generator& g, const ListSizes& n) {
    kd::Json list = kd::Json::array();
    // The number at the end of the name keeps services apart when the same two words are drawn
    // again. About one in eight is inactive.
    for (int i = 0; i < n.services; ++i)
        list.push_back({{"id", i + 1},
                        {"name", std::string(g.pick(kServiceNames)) + ' ' + g.pick(kKinds) + ' ' +
                                     std::to_string(i + 1)},
                        {"description", "Inclui teste completo e garantia de 90 dias"},
                        {"category", g.pick(kCategories)},
                        {"unit_price", g.money(500)},
                        {"active", g.below(8) != 0}});
    return bytesOf(list);
}

inline std::string makeNfeImports(Generator& g, const ListSizes& n) {
    kd::Json list = kd::Json::array();
    for (int i = 0; i < n.nfeImports; ++i) {
        kd::Json names = kd::Json::array();
        // Drawn once, before the loop, so that item_count equals the length of item_names. The
        // names themselves may repeat.
        const int count = 1 + g.below(4);
        for (int k = 0; k < count; ++k)
            names.push_back(g.pick(kParts));
        // The access key is "35" and 42 digits, 44 characters in all.
        list.push_back({{"id", i + 1},
                        {"invoice_number", std::to_string(1000 + i)},
                        {"series", "1"},
                        {"issuer_name", g.pick(kSuppliers)},
                        {"issuer_document", cnpj(g)},
                        {"issued_at", day(g, 2025) + "T10:00:00-03:00"},
                        {"invoice_total", g.money(5000)},
                        {"item_count", count},
                        {"item_names", std::move(names)},
                        {"access_key", "35" + g.digits(42)}});
    }
    return bytesOf(list);
}

} // namespace sample

// The six answers in tab order (orders, customers, equipment, products, services, NF-e imports).
inline std::array<std::string, 6> sampleLists(const ListSizes& sizes) {
    // A new generator for each call, so equal sizes give equal answers however often this is
    // called.
    sample::Generator g;
    // A braced list is evaluated from left to right, which fixes the order of the draws. Swapping
    // two calls, or adding one order, changes the records of the lists that follow.
    return {sample::makeOrders(g, sizes),    sample::makeCustomers(g, sizes),
            sample::makeEquipment(g, sizes), sample::makeProducts(g, sizes),
            sample::makeServices(g, sizes),  sample::makeNfeImports(g, sizes)};
}

} // namespace kd::bench
