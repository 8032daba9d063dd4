#pragma once

#include "common/json.h"

#include <QString>

#include <vector>

namespace kd {

// What the stock tab's cards show and search, one function per rule.

// Searched, in this order: name, code, ean, brand, category, supplier_name, supplier_document, ncm,
// cest.
std::vector<Json> productSearchValues(const Json& product);

// A value on a card or in the editor's balance line: its text form exactly as received, or "—" when
// the record lacks it (missing or null).
QString productValue(const Json& value);

// A quantity of the product in Brazilian form with the product's unit: "2 UN", "2,5 KG"; "—" when
// the record lacks it.
QString productQuantity(const Json& product, const char* key);

// "Estoque: 2 UN • Custo: R$ 10,00 • Venda: R$ 15,90 • Mínimo: 1 UN" (a missing value reads "—")
QString productStockLine(const Json& product);
// "Marca: … • Tipo: … • Fornecedor: …"
QString productCommercialLine(const Json& product);
// "NCM: … • CEST: … • ICMS: 18% • PIS: — • COFINS: 7,6% • IPI: …"
QString productFiscalLine(const Json& product);

// Active unless the record's `active` is false (missing and null count as active).
bool productActive(const Json& product);
// Marked "Em teste" only when `in_test` is true.
bool productInTest(const Json& product);

} // namespace kd
