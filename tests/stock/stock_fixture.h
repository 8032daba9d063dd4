#pragma once

#include "app/dialog_form.h"
#include "common/qt_printers.h"
#include "stock/stock_controller.h"
#include "stock/stock_forms.h"
#include "support/session_fixture.h"

#include <QStringList>

#include <string>
#include <vector>

namespace kd::test {

// An employee of the stock module holding exactly these permissions.
inline Json stockProfile(const std::vector<std::string>& permissions, const std::string& role = "employee") {
    return profileOf(role, 3, "ana", permissions, {"inventory"});
}

// Three products: complete, with null rates and without `active`, inactive and in test.
inline const char* productList = R"([
    {"id": 1, "name": "Tela iPhone 11", "code": "TL-11", "ean": "7891234567890", "brand": "Apple",
     "category": "Telas", "supplier_name": "Distribuidora Norte", "supplier_document": "12.345.678/0001-90",
     "unit": "UN", "stock": "4.000", "min_stock": "1.000", "cost": "180.00", "price": "350.00",
     "ncm": "85177099", "cest": "2106400", "cfop": "5102", "origin": "0", "icms_cst": "102", "pis_cst": "49",
     "cofins_cst": "49", "ipi_cst": "99", "icms_rate": "18.00", "pis_rate": "0.65", "cofins_rate": "3.00",
     "ipi_rate": "0.00", "active": true, "in_test": false},
    {"id": 2, "name": "Pasta térmica", "code": "PT-1", "ean": "", "brand": "Arctic", "category": "Insumos",
     "supplier_name": "", "supplier_document": "", "unit": "G", "stock": 12.5, "min_stock": 0, "cost": 1,
     "price": "2.50", "ncm": "34039900", "cest": "", "cfop": "", "origin": "", "icms_cst": "", "pis_cst": "",
     "cofins_cst": "", "ipi_cst": "", "icms_rate": null, "pis_rate": null, "cofins_rate": null,
     "ipi_rate": null},
    {"id": 3, "name": "Bateria Moto G8", "code": "BT-G8", "ean": "789000111", "brand": "Motorola",
     "category": "Baterias", "supplier_name": "Peças Sul", "supplier_document": "98.765.432/0001-10",
     "unit": "PC", "stock": "0.000", "min_stock": "2.000", "cost": "45.00", "price": "120.00", "ncm": "85076000",
     "cest": "", "cfop": "5405", "origin": "1", "icms_cst": "500", "pis_cst": "04", "cofins_cst": "04",
     "ipi_cst": "99", "icms_rate": "0", "pis_rate": "0", "cofins_rate": "0", "ipi_rate": "0", "active": false,
     "in_test": true}
])";

// The session fixture with the stock controller installed, signed in with startingProfile() and the
// three products loaded.
class StockTest : public SessionFixture {
protected:
    void SetUp() override {
        SessionFixture::SetUp();
        signIn(startingProfile(), {.products = productList});
    }

    void addControllers() override {
        stock = new StockController(*session);
        stock->registerOperations();
    }

    virtual Json startingProfile() const {
        return stockProfile({"products.view", "products.manage", "inventory.view", "inventory.manage"});
    }

    // The n-th product of the session list, as an entry point would copy it.
    Json product(size_t index) const { return session->products().at(index); }

    StockController* stock = nullptr;
};


} // namespace kd::test
