#pragma once

// The rows both storage engines read the same way: the columns each selects and the one reader of
// each. A reader takes any row with i64(c), flag(c), text(c), optI64(c) and optText(c) by column
// number: an SQLite statement (sqlite::Stmt) or a PostgreSQL result row (postgres::Row).

#include "domain/orders.h"
#include "store/json_list.h"
#include "store/store.h"

namespace kovra::server {

// A user's columns from the table aliased `u` (readUser).
#define KOVRA_USER_COLUMNS                                                                                   \
    "u.id, u.company_id, u.username, u.role, u.active, u.modules, u.permissions, u.password_hash"

// A product's columns (readProduct).
#define KOVRA_PRODUCT_COLUMNS                                                                                \
    "id, name, code, ean, brand, category, supplier_name, supplier_document, unit, ncm, cest, cfop, "        \
    "origin, icms_cst, pis_cst, cofins_cst, ipi_cst, stock, min_stock, cost, price, icms_rate, pis_rate, "   \
    "cofins_rate, ipi_rate, active, in_test, supplier_code, optional_fields"

// The registries are read as "SELECT id, name, … FROM <table>" in the order of their members.

template <class Row> User readUser(const Row& r) {
    User u;
    u.id = r.i64(0);
    u.companyId = r.i64(1);
    u.username = r.text(2);
    u.role = r.text(3);
    u.active = r.flag(4);
    u.modules = fromJsonList(r.text(5));
    u.permissions = fromJsonList(r.text(6));
    u.passwordHash = r.text(7);
    return u;
}

// id, name, document, phone, email, address
template <class Row> Customer readCustomer(const Row& r) {
    return Customer{r.i64(0), r.text(1), r.text(2), r.text(3), r.text(4), r.text(5)};
}

// id, customer_id, kind, brand, model, serial_number, notes
template <class Row> Equipment readEquipment(const Row& r) {
    return Equipment{r.i64(0), r.i64(1), r.text(2), r.text(3), r.text(4), r.text(5), r.text(6)};
}

// id, name, description, category, unit_price, active
template <class Row> Service readService(const Row& r) {
    return Service{r.i64(0), r.text(1), r.text(2), r.text(3), r.i64(4), r.flag(5)};
}

template <class Row> Product readProduct(const Row& r) {
    Product p;
    p.id = r.i64(0);
    std::string* texts[] = {
        &p.name, &p.code, &p.ean,  &p.brand,  &p.category, &p.supplierName, &p.supplierDocument, &p.unit,
        &p.ncm,  &p.cest, &p.cfop, &p.origin, &p.icmsCst,  &p.pisCst,       &p.cofinsCst,        &p.ipiCst};
    for (int i = 0; i < 16; ++i)
        *texts[i] = r.text(1 + i);
    p.stock = r.i64(17);
    p.minStock = r.i64(18);
    p.cost = r.i64(19);
    p.price = r.i64(20);
    p.icmsRate = r.optI64(21);
    p.pisRate = r.optI64(22);
    p.cofinsRate = r.optI64(23);
    p.ipiRate = r.optI64(24);
    p.active = r.flag(25);
    p.inTest = r.flag(26);
    p.supplierCode = r.text(27);
    p.optionalFields = fromJsonList(r.text(28));
    return p;
}

// An NF-e import's head without its XML (readNfeImport); the detail adds `, xml_content`.
#define KOVRA_NFE_IMPORT_COLUMNS                                                                             \
    "id, invoice_number, series, issuer_name, issuer_document, issued_at, invoice_total, access_key"

// A kept line of an import (readNfeLine).
#define KOVRA_NFE_LINE_COLUMNS                                                                               \
    "id, description, product_code, ean, ncm, cest, cfop, quantity, unit, unit_price, total, product_data, " \
    "tax_data, product_id"

// Into `n`, which may be a detail.
template <class Row> void readNfeImport(const Row& r, NfeImport& n) {
    n.id = r.i64(0);
    n.invoiceNumber = r.text(1);
    n.series = r.text(2);
    n.issuerName = r.text(3);
    n.issuerDocument = r.text(4);
    n.issuedAt = r.text(5);
    n.invoiceTotal = r.text(6);
    n.accessKey = r.text(7);
}

template <class Row> NfeImportLine readNfeLine(const Row& r) {
    NfeImportLine l;
    l.id = r.i64(0);
    std::string* texts[] = {&l.description, &l.productCode, &l.ean,         &l.ncm,
                            &l.cest,        &l.cfop,        &l.quantity,    &l.unit,
                            &l.unitPrice,   &l.total,       &l.productData, &l.taxData};
    for (int i = 0; i < 12; ++i)
        *texts[i] = r.text(1 + i);
    l.productId = r.optI64(13);
    return l;
}

// An order with its customer, equipment and technician; readOrder reads it. Followed by the engine's
// WHERE clause.
#define KOVRA_ORDER_SELECT                                                                                   \
    "SELECT w.id, w.number, w.status, w.customer_id, c.name, w.equipment_id, e.kind, e.brand, e.model, "     \
    "w.complaint, w.accompanied_items, w.observations, w.diagnosis, w.solution, w.due_date, w.created_at, "  \
    "w.created_by_user_id, w.assigned_user_id, u.username, w.equipment_password, "                           \
    "w.equipment_has_no_password, w.labor_cost "                                                             \
    "FROM work_orders w JOIN customers c ON c.id = w.customer_id "                                           \
    "LEFT JOIN equipment e ON e.id = w.equipment_id LEFT JOIN users u ON u.id = w.assigned_user_id "

// An order as the order report reads it (readReportOrder).
#define KOVRA_REPORT_ORDER_SELECT                                                                            \
    "SELECT w.id, w.number, w.status, w.customer_id, c.name, w.equipment_id, e.kind, e.brand, e.model, "     \
    "w.complaint, w.diagnosis, w.solution, w.created_at, w.labor_cost, w.created_by_user_id, "               \
    "w.assigned_user_id "                                                                                    \
    "FROM work_orders w JOIN customers c ON c.id = w.customer_id "                                           \
    "LEFT JOIN equipment e ON e.id = w.equipment_id "

// A stock movement with its product (readMovement).
#define KOVRA_MOVEMENT_SELECT                                                                                \
    "SELECT m.id, m.product_id, p.name, p.code, p.ean, p.unit, m.kind, m.quantity, m.balance_after, "        \
    "m.note, m.created_at, m.work_order_id, m.work_order_item_id, m.user_id "                                \
    "FROM stock_movements m JOIN products p ON p.id = m.product_id "

template <class Row> WorkOrder readOrder(const Row& r) {
    WorkOrder o;
    o.id = r.i64(0);
    o.number = r.i64(1);
    o.status = r.text(2);
    o.customerId = r.i64(3);
    o.customerName = r.text(4);
    o.equipmentId = r.optI64(5);
    if (o.equipmentId)
        o.equipment = equipmentLine(r.text(6), r.text(7), r.text(8));
    o.complaint = r.text(9);
    o.accompaniedItems = r.text(10);
    o.observations = r.text(11);
    o.diagnosis = r.text(12);
    o.solution = r.text(13);
    o.dueDate = r.optText(14);
    o.createdAt = r.i64(15);
    o.createdByUserId = r.i64(16);
    o.assignedUserId = r.optI64(17);
    o.assignedUsername = r.optText(18);
    o.equipmentPassword = r.optText(19);
    o.equipmentHasNoPassword = r.flag(20);
    o.laborCost = r.i64(21);
    return o;
}

template <class Row> WorkOrder readReportOrder(const Row& r) {
    WorkOrder o;
    o.id = r.i64(0);
    o.number = r.i64(1);
    o.status = r.text(2);
    o.customerId = r.i64(3);
    o.customerName = r.text(4);
    o.equipmentId = r.optI64(5);
    if (o.equipmentId)
        o.equipment = equipmentLine(r.text(6), r.text(7), r.text(8));
    o.complaint = r.text(9);
    o.diagnosis = r.text(10);
    o.solution = r.text(11);
    o.createdAt = r.i64(12);
    o.laborCost = r.i64(13);
    o.createdByUserId = r.i64(14);
    o.assignedUserId = r.optI64(15);
    return o;
}

// The item whose columns start at `first`.
template <class Row> OrderItem readItem(const Row& r, int first) {
    return OrderItem{r.i64(first),      r.optI64(first + 1), r.optI64(first + 2),
                     r.text(first + 3), r.i64(first + 4),    r.i64(first + 5)};
}

// Into `m`, which a long read reuses from row to row.
template <class Row> void readMovement(const Row& r, StockMovement& m) {
    m.id = r.i64(0);
    m.productId = r.i64(1);
    m.productName = r.text(2);
    m.productCode = r.text(3);
    m.ean = r.text(4);
    m.unit = r.text(5);
    m.kind = r.text(6);
    m.quantity = r.i64(7);
    m.balanceAfter = r.i64(8);
    m.note = r.text(9);
    m.createdAt = r.i64(10);
    m.workOrderId = r.optI64(11);
    m.workOrderItemId = r.optI64(12);
    m.userId = r.optI64(13);
}

} // namespace kovra::server
