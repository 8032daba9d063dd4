// The refusals of every write route name fields as the client's screens label them, in Portuguese, and
// never by their JSON keys.
#include "support.h"

#include <gtest/gtest.h>

using namespace kovra::test;

namespace {

struct Case {
    std::string method;
    std::string path;
    Json body;
    std::string detail;
};

// A body with one key replaced (or added).
Json with(Json base, const std::string& key, Json value) {
    base[key] = std::move(value);
    return base;
}

class RefusalTexts : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        demo = new DemoServer();
        const Api& api = *demo->api;
        const std::string& owner = demo->owner;
        auto created = [&](const std::string& path, const Json& body) {
            Reply r = api.post(path, body, owner);
            EXPECT_EQ(r.status, 201) << path << ": " << r.body;
            return std::to_string(r.json().value("id", 0));
        };
        customer = created("/customers", Json{{"name", "Cliente das Recusas"}});
        equipment = created("/equipment", Json{{"customer_id", std::stoll(customer)}, {"kind", "Notebook"}});
        service = created("/services", Json{{"name", "Formatação"}, {"unit_price", "80.00"}});
        product = created("/products", validProduct());
        user = created("/users", Json{{"username", "recusas"},
                                      {"password", "senha-recusas"},
                                      {"role", "custom"},
                                      {"modules", {"work_orders"}},
                                      {"permissions", Json::array()}});
        order = created("/work-orders", Json{{"customer_id", std::stoll(customer)}});
    }
    static void TearDownTestSuite() {
        delete demo;
        demo = nullptr;
    }

    static Json validProduct() {
        return Json{{"name", "Conector de carga"},
                    {"price", "25.00"},
                    {"ncm", "85369090"},
                    {"cfop", "5102"},
                    {"origin", "0"},
                    {"icms_cst", "102"},
                    {"pis_cst", "49"},
                    {"cofins_cst", "49"},
                    {"ipi_cst", "99"},
                    {"icms_rate", "0"},
                    {"pis_rate", "0"},
                    {"cofins_rate", "0"},
                    {"ipi_rate", "0"}};
    }

    static void expectRefusals(const std::vector<Case>& cases, const std::string& token) {
        for (const auto& c : cases) {
            Reply r = demo->api->call(c.method, c.path, token, c.body.dump());
            SCOPED_TRACE(c.method + " " + c.path + " " + c.body.dump());
            EXPECT_EQ(r.status, 422) << r.body;
            EXPECT_EQ(r.detail(), c.detail);
            // Labels are quoted with curved quotes; a straight one would be a key slipping through.
            EXPECT_EQ(r.detail().find('"'), std::string::npos) << r.detail();
            // No key of the body appears either ("unit" is the start of "unitário").
            for (const auto& [key, value] : c.body.items())
                if (key != "unit")
                    EXPECT_EQ(r.detail().find(key), std::string::npos) << key << " in " << r.detail();
        }
    }

    static inline DemoServer* demo = nullptr;
    static inline std::string customer, equipment, service, product, user, order;
};

TEST_F(RefusalTexts, CustomersEquipmentAndServicesNameTheirDialogFields) {
    const std::string c = "/customers/" + customer, e = "/equipment/" + equipment, s = "/services/" + service;
    const Json customerBody{{"name", "Ana"}};
    const Json equipmentBody{{"customer_id", std::stoll(customer)}};
    const Json serviceBody{{"name", "Limpeza"}, {"unit_price", "10.00"}};
    std::vector<Case> cases = {
        {"POST", "/customers", Json{{"name", 5}}, "O campo “Nome” deve ser um texto."},
        {"POST", "/customers", Json{{"name", std::string(201, 'a')}},
         "O campo “Nome” excede 200 caracteres."},
        {"POST", "/customers", with(customerBody, "document", 5), "O campo “CPF/CNPJ” deve ser um texto."},
        {"POST", "/customers", with(customerBody, "phone", std::string(41, '9')),
         "O campo “Telefone” excede 40 caracteres."},
        {"PATCH", c, Json{{"email", 5}}, "O campo “E-mail” deve ser um texto."},
        {"PATCH", c, Json{{"address", std::string(401, 'r')}}, "O campo “Endereço” excede 400 caracteres."},

        {"POST", "/equipment", Json::object(), "O campo “Cliente” é obrigatório."},
        {"POST", "/equipment", Json{{"customer_id", "abc"}},
         "O campo “Cliente” não indica um registro válido."},
        {"POST", "/equipment", with(equipmentBody, "kind", 5),
         "O campo “Tipo de equipamento” deve ser um texto."},
        {"POST", "/equipment", with(equipmentBody, "brand", 5), "O campo “Marca” deve ser um texto."},
        {"PATCH", e, Json{{"model", 5}}, "O campo “Modelo” deve ser um texto."},
        {"PATCH", e, Json{{"serial_number", 5}}, "O campo “Número de série” deve ser um texto."},
        {"PATCH", e, Json{{"notes", std::string(5001, 'n')}},
         "O campo “Observações” excede 5000 caracteres."},
        {"PATCH", e, Json{{"customer_id", -3}}, "O campo “Cliente” não indica um registro válido."},
        // Nothing that tells the device: not saved, nor linked to an order later. (The record of `e` has
        // a type only; "model" is left out of the bodies, as the text says "modelo".)
        {"POST", "/equipment", equipmentBody, "Informe ao menos o tipo ou o modelo do equipamento."},
        {"POST", "/equipment",
         with(with(with(equipmentBody, "kind", " "), "brand", ""), "serial_number", "\t"),
         "Informe ao menos o tipo ou o modelo do equipamento."},
        {"PATCH", e, Json{{"kind", ""}, {"brand", " "}, {"serial_number", ""}, {"notes", "só nota"}},
         "Informe ao menos o tipo ou o modelo do equipamento."},

        {"POST", "/services", Json{{"name", 5}}, "O campo “Nome do serviço” deve ser um texto."},
        {"POST", "/services", with(serviceBody, "description", 5), "O campo “Descrição” deve ser um texto."},
        {"POST", "/services", with(serviceBody, "category", 5), "O campo “Categoria” deve ser um texto."},
        {"POST", "/services", Json{{"name", "Limpeza"}}, "O campo “Preço unitário (R$)” é obrigatório."},
        {"PATCH", s, Json{{"unit_price", "10,50"}},
         "O campo “Preço unitário (R$)” deve ser um número decimal com ponto e no máximo 2 casas decimais."},
        {"PATCH", s, Json{{"active", "sim"}}, "O campo “Serviço ativo” deve ser verdadeiro ou falso."},
    };
    expectRefusals(cases, demo->owner);
}

TEST_F(RefusalTexts, ProductsStockAndSettingsNameTheirEditorFields) {
    const std::string p = "/products/" + product;
    const Json valid = validProduct();
    const std::vector<std::pair<std::string, std::string>> textFields = {
        {"name", "Descrição"},
        {"code", "Código interno"},
        {"ean", "Código de barras (EAN)"},
        {"brand", "Marca"},
        {"category", "Tipo/categoria"},
        {"supplier_name", "Fornecedor"},
        {"supplier_document", "CNPJ fornecedor"},
        {"unit", "Unidade"},
        {"ncm", "NCM"},
        {"cest", "CEST (se aplicável)"},
        {"cfop", "CFOP"},
        {"origin", "Origem (0 a 8)"},
        {"icms_cst", "CST/CSOSN ICMS"},
        {"pis_cst", "CST PIS"},
        {"cofins_cst", "CST COFINS"},
        {"ipi_cst", "CST IPI"},
    };
    const std::vector<std::tuple<std::string, std::string, int>> decimalFields = {
        {"cost", "Custo unitário (R$)", 2},
        {"min_stock", "Estoque mínimo", 3},
        {"price", "Preço de venda (R$)", 2},
        {"icms_rate", "ICMS %", 2},
        {"pis_rate", "PIS %", 2},
        {"cofins_rate", "COFINS %", 2},
        {"ipi_rate", "IPI %", 2},
    };
    std::vector<Case> cases;
    for (const auto& [key, label] : textFields) {
        cases.push_back(
            {"POST", "/products", with(valid, key, 7), "O campo “" + label + "” deve ser um texto."});
        cases.push_back({"PATCH", p, Json{{key, true}}, "O campo “" + label + "” deve ser um texto."});
    }
    for (const auto& [key, label, scale] : decimalFields) {
        std::string detail = "O campo “" + label + "” deve ser um número decimal com ponto e no máximo " +
                             std::to_string(scale) + " casas decimais.";
        cases.push_back({"POST", "/products", with(valid, key, "1,5"), detail});
        cases.push_back({"PATCH", p, Json{{key, "1e2"}}, detail});
    }
    cases.push_back(
        {"POST", "/products", with(valid, "origin", "01"), "O campo “Origem (0 a 8)” excede 1 caractere."});
    cases.push_back({"POST", "/products", with(valid, "in_test", "sim"),
                     "O campo “Em teste” deve ser verdadeiro ou falso."});
    cases.push_back({"PATCH", p + "/active", Json{{"active", 1}},
                     "O campo “Produto ativo” deve ser verdadeiro ou falso."});

    const Json movement{{"product_id", std::stoll(product)}, {"kind", "entrada"}, {"quantity", "1"}};
    cases.push_back({"POST", "/stock/movements", with(movement, "product_id", "abc"),
                     "O campo “Produto” não indica um registro válido."});
    cases.push_back({"POST", "/stock/movements", with(movement, "kind", 1),
                     "O campo “Tipo de movimentação” deve ser um texto."});
    cases.push_back({"POST", "/stock/movements", with(movement, "kind", "transferencia"),
                     "Tipo de movimentação inválido; escolha Entrada, Saída ou Definir saldo."});
    cases.push_back(
        {"POST", "/stock/movements", with(movement, "quantity", "1,5"),
         "O campo “Quantidade” deve ser um número decimal com ponto e no máximo 3 casas decimais."});
    cases.push_back(
        {"POST", "/stock/movements", with(movement, "note", 5), "O campo “Observação” deve ser um texto."});

    cases.push_back({"PATCH", "/company/product-settings", Json{{"require_product_price", "sim"}},
                     "O campo “Exigir preço de venda” deve ser verdadeiro ou falso."});
    cases.push_back({"PATCH", "/company/product-settings", Json{{"require_product_fiscal_data", 0}},
                     "O campo “Exigir dados fiscais” deve ser verdadeiro ou falso."});
    expectRefusals(cases, demo->owner);
}

TEST_F(RefusalTexts, UsersAndSignInNameTheEditorAndSignInFields) {
    const std::string u = "/users/" + user;
    const Json newUser{{"username", "outra.pessoa"},
                       {"password", "senha-comprida"},
                       {"role", "custom"},
                       {"modules", {"work_orders"}},
                       {"permissions", Json::array()}};
    std::vector<Case> cases = {
        {"POST", "/users", with(newUser, "username", 5), "O campo “Usuário” deve ser um texto."},
        {"POST", "/users", with(newUser, "password", 5), "O campo “Senha inicial” deve ser um texto."},
        {"POST", "/users", with(newUser, "role", nullptr), "O campo “Perfil” é obrigatório."},
        {"POST", "/users", with(newUser, "role", "technico"),
         "Perfil inválido; escolha Técnico, Vendedor / atendente, Estoque ou Personalizado."},
        {"POST", "/users", with(newUser, "modules", "work_orders"),
         "O campo “Módulos permitidos” deve ser uma lista de textos."},
        {"POST", "/users", with(newUser, "modules", Json::array({"oficina"})),
         "Módulo desconhecido: oficina."},
        {"POST", "/users", with(newUser, "permissions", Json::array({1})),
         "O campo “Permissões detalhadas” deve ser uma lista de textos."},
        {"POST", "/users", with(newUser, "permissions", Json::array({"orders.fly"})),
         "Permissão desconhecida: orders.fly."},
        {"PATCH", u, Json{{"password", 12345678}}, "O campo “Nova senha” deve ser um texto."},
        {"PATCH", u, Json{{"active", "não"}}, "O campo “Acesso ativo” deve ser verdadeiro ou falso."},
        {"PATCH", u, Json{{"role", 3}}, "O campo “Perfil” deve ser um texto."},
        {"PATCH", u, Json{{"modules", Json(std::vector<std::string>(65, "inventory"))}},
         "O campo “Módulos permitidos” tem itens demais."},
    };
    expectRefusals(cases, demo->owner);

    std::vector<Case> signIn = {
        {"POST", "/auth/login", Json{{"password", "x"}}, "O campo “Usuário” é obrigatório."},
        {"POST", "/auth/login", Json{{"username", "dono"}, {"password", 1234}},
         "O campo “Senha” deve ser um texto."},
    };
    expectRefusals(signIn, "");
}

TEST_F(RefusalTexts, WorkOrdersNameTheOrderFormsAndDialogs) {
    const std::string o = "/work-orders/" + order;
    const Json newOrder{{"customer_id", std::stoll(customer)}};
    const Json serviceItem{{"service_id", std::stoll(service)}, {"quantity", "1"}};
    std::vector<Case> cases = {
        {"POST", "/work-orders", Json::object(), "O campo “Cliente” é obrigatório."},
        {"POST", "/work-orders", with(newOrder, "equipment_id", "um"),
         "O campo “Equipamento” não indica um registro válido."},
        {"POST", "/work-orders", with(newOrder, "complaint", 5),
         "O campo “Problema relatado” deve ser um texto."},
        {"POST", "/work-orders", with(newOrder, "accompanied_items", 5),
         "O campo “Acompanha (itens recebidos junto)” deve ser um texto."},
        {"POST", "/work-orders", with(newOrder, "due_date", "05/03/2030"),
         "O campo “Entrega prevista” deve ser uma data válida no formato AAAA-MM-DD."},
        {"POST", "/work-orders", with(newOrder, "equipment_has_no_password", "sim"),
         "O campo “Equipamento não possui senha” deve ser verdadeiro ou falso."},
        {"POST", "/work-orders", with(newOrder, "equipment_password", 1234),
         "O campo “Senha do equipamento” deve ser um texto."},

        {"PATCH", o, Json{{"complaint", 5}}, "O campo “Problema relatado” deve ser um texto."},
        {"PATCH", o, Json{{"due_date", "2030-02-30"}},
         "O campo “Entrega prevista” deve ser uma data válida no formato AAAA-MM-DD."},
        {"PATCH", o, Json{{"accompanied_items", 5}},
         "O campo “Acompanha (itens recebidos junto)” deve ser um texto."},
        {"PATCH", o, Json{{"observations", std::string(5001, 'o')}},
         "O campo “Observações” excede 5000 caracteres."},
        {"PATCH", o, Json{{"diagnosis", 5}}, "O campo “Diagnóstico” deve ser um texto."},
        {"PATCH", o, Json{{"solution", 5}}, "O campo “Solução realizada” deve ser um texto."},
        {"PATCH", o, Json{{"labor_cost", "12,50"}},
         "O campo “Mão de obra” deve ser um número decimal com ponto e no máximo 2 casas decimais."},
        {"PATCH", o, Json{{"equipment_has_no_password", "não"}},
         "O campo “Equipamento não possui senha” deve ser verdadeiro ou falso."},
        {"PATCH", o, Json{{"equipment_password", 5}}, "O campo “Senha do equipamento” deve ser um texto."},

        {"PATCH", o + "/status", Json{{"status", 5}}, "O campo “Status” deve ser um texto."},
        {"PATCH", o + "/assignment", Json::object(),
         "O campo “Técnico” é obrigatório; para deixar a OS sem técnico, escolha “Deixar sem técnico”."},
        {"PATCH", o + "/assignment", Json{{"user_id", "tecnico"}},
         "O campo “Técnico” não indica um registro válido."},

        {"POST", o + "/items", Json::object(), "Escolha uma peça do estoque ou um serviço."},
        {"POST", o + "/items", Json{{"product_id", "x"}, {"quantity", "1"}},
         "O campo “Peça” não indica um registro válido."},
        {"POST", o + "/items", Json{{"product_id", std::stoll(product)}, {"quantity", "1,5"}},
         "O campo “Quantidade usada” deve ser um número decimal com ponto e no máximo 3 casas decimais."},
        {"POST", o + "/items", Json{{"service_id", 0}, {"quantity", "1"}},
         "O campo “Serviço” não indica um registro válido."},
        {"POST", o + "/items", with(serviceItem, "quantity", nullptr), "O campo “Quantidade” é obrigatório."},
        {"POST", o + "/items", with(serviceItem, "unit_price", "80,00"),
         "O campo “Preço unitário (R$)” deve ser um número decimal com ponto e no máximo 2 casas decimais."},

        {"POST", o + "/photos", Json{{"filename", 5}}, "O campo “Nome do arquivo” deve ser um texto."},
        {"POST", o + "/photos", Json{{"filename", "frente.png"}, {"mime_type", 5}},
         "O campo “Tipo da imagem” deve ser um texto."},
        {"POST", o + "/photos", Json{{"filename", "frente.png"}, {"data_base64", 5}},
         "O campo “Foto” deve ser um texto em base64."},
    };
    expectRefusals(cases, demo->owner);
}

// A body that is no JSON object is refused in plain Portuguese on every kind of write.
TEST_F(RefusalTexts, MalformedBodiesAreRefusedInPortuguese) {
    const std::vector<std::pair<std::string, std::string>> routes = {
        {"POST", "/customers"},  {"PATCH", "/customers/" + customer}, {"POST", "/work-orders"},
        {"POST", "/auth/login"}, {"PATCH", "/users/" + user},         {"POST", "/stock/movements"},
    };
    for (const auto& [method, path] : routes) {
        SCOPED_TRACE(method + " " + path);
        const std::string& token = path == "/auth/login" ? std::string() : demo->owner;
        EXPECT_EQ(demo->api->call(method, path, token, std::string("{\"name\": ")).detail(),
                  "O corpo da requisição não é um JSON válido.");
        EXPECT_EQ(demo->api->call(method, path, token, std::string("[1, 2]")).detail(),
                  "O corpo da requisição deve ser um objeto JSON.");
        EXPECT_EQ(demo->api->call(method, path, token, std::string(40, '[') + std::string(40, ']')).detail(),
                  "O corpo da requisição tem níveis de aninhamento demais.");
    }
}

} // namespace
