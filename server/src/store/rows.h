#pragma once

// The rows both storage engines read the same way: the columns each selects and the one reader of
// each. A reader takes any row with i64(c), flag(c), text(c), optI64(c) and optText(c) by column
// number: an SQLite statement (sqlite::Stmt) or a PostgreSQL result row (postgres::Row). A row that
// also has view(c) and null(c) (the statement) has its text read without a copy of its own.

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

// An order's columns that every read of orders takes (readOrderHead), from the tables of
// KOVRA_ORDER_FROM.
#define KOVRA_ORDER_HEAD_COLUMNS                                                                             \
    "w.id, w.number, w.status, w.customer_id, c.name, w.equipment_id, e.kind, e.brand, e.model, "            \
    "w.complaint, w.diagnosis, w.solution, w.created_at, w.labor_cost, w.created_by_user_id, "               \
    "w.assigned_user_id"

// An order with its customer and equipment.
#define KOVRA_ORDER_FROM                                                                                     \
    "FROM work_orders w JOIN customers c ON c.id = w.customer_id "                                           \
    "LEFT JOIN equipment e ON e.id = w.equipment_id "

// An order as the order report reads it (readReportOrder): the head alone. Followed by the engine's
// WHERE clause.
#define KOVRA_REPORT_ORDER_SELECT "SELECT " KOVRA_ORDER_HEAD_COLUMNS " " KOVRA_ORDER_FROM

// An order whole, with its technician's name (readOrder): the head, then the columns the lists and
// the detail add. Followed by the engine's WHERE clause.
#define KOVRA_ORDER_SELECT                                                                                   \
    "SELECT " KOVRA_ORDER_HEAD_COLUMNS ", w.accompanied_items, w.observations, w.due_date, u.username, "     \
    "w.equipment_password, w.equipment_has_no_password " KOVRA_ORDER_FROM                                    \
    "LEFT JOIN users u ON u.id = w.assigned_user_id "

// The columns after the head in KOVRA_ORDER_SELECT, by number.
enum OrderColumn : int {
    kOrderAccompaniedItems = 16,
    kOrderObservations,
    kOrderDueDate,
    kOrderAssignedUsername,
    kOrderEquipmentPassword,
    kOrderEquipmentHasNoPassword,
};

// Text of column `c` into `to`, reusing its room: straight from the row's bytes when the row shows
// them (an SQLite statement's view(c)), so a read that reuses one record from row to row allocates
// nothing once the record has grown.
template <class Row> void assignText(std::string& to, const Row& r, int c) {
    if constexpr (requires { r.view(c); })
        to.assign(r.view(c));
    else
        to = r.text(c);
}

template <class Row> void assignOptText(std::optional<std::string>& to, const Row& r, int c) {
    if constexpr (requires { r.view(c); }) {
        if (r.null(c)) {
            to.reset();
            return;
        }
        if (!to)
            to.emplace();
        to->assign(r.view(c));
    } else {
        to = r.optText(c);
    }
}

// The columns of KOVRA_ORDER_HEAD_COLUMNS into `o`.
template <class Row> void readOrderHead(const Row& r, WorkOrder& o) {
    o.id = r.i64(0);
    o.number = r.i64(1);
    assignText(o.status, r, 2);
    o.customerId = r.i64(3);
    assignText(o.customerName, r, 4);
    o.equipmentId = r.optI64(5);
    if (!o.equipmentId)
        o.equipment.clear();
    else if constexpr (requires { r.view(6); })
        setEquipmentLine(o.equipment, r.view(6), r.view(7), r.view(8));
    else
        setEquipmentLine(o.equipment, r.text(6), r.text(7), r.text(8));
    assignText(o.complaint, r, 9);
    assignText(o.diagnosis, r, 10);
    assignText(o.solution, r, 11);
    o.createdAt = r.i64(12);
    o.laborCost = r.i64(13);
    o.createdByUserId = r.i64(14);
    o.assignedUserId = r.optI64(15);
}

template <class Row> WorkOrder readReportOrder(const Row& r) {
    WorkOrder o;
    readOrderHead(r, o);
    return o;
}

// The columns of KOVRA_ORDER_SELECT into `o`, which a long read reuses from row to row (its items and
// photos are left as they are).
template <class Row> void readOrder(const Row& r, WorkOrder& o) {
    readOrderHead(r, o);
    assignText(o.accompaniedItems, r, kOrderAccompaniedItems);
    assignText(o.observations, r, kOrderObservations);
    assignOptText(o.dueDate, r, kOrderDueDate);
    assignOptText(o.assignedUsername, r, kOrderAssignedUsername);
    assignOptText(o.equipmentPassword, r, kOrderEquipmentPassword);
    o.equipmentHasNoPassword = r.flag(kOrderEquipmentHasNoPassword);
}

template <class Row> WorkOrder readOrder(const Row& r) {
    WorkOrder o;
    readOrder(r, o);
    return o;
}

// The item whose columns start at `first`.
template <class Row> OrderItem readItem(const Row& r, int first) {
    return OrderItem{r.i64(first),      r.optI64(first + 1), r.optI64(first + 2),
                     r.text(first + 3), r.i64(first + 4),    r.i64(first + 5)};
}

// A stock movement with its product (readMovement).
#define KOVRA_MOVEMENT_SELECT                                                                                \
    "SELECT m.id, m.product_id, p.name, p.code, p.ean, p.unit, m.kind, m.quantity, m.balance_after, "        \
    "m.note, m.created_at, m.work_order_id, m.work_order_item_id, m.user_id "                                \
    "FROM stock_movements m JOIN products p ON p.id = m.product_id "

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
