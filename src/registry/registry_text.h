#pragma once

#include "common/json.h"

#include <QString>

#include <vector>

namespace kd {

// What the registry cards show and search, one function per rule so the tests can check each.

// Searched: name, document, address, phone, email.
std::vector<Json> customerSearchValues(const Json& customer);
// The present, non-empty values of document, phone, address and email, joined by " • ".
QString customerSubtitle(const Json& customer);

// kind, brand and model joined by single spaces (missing values as empty text).
QString equipmentTitle(const Json& record);
// Searched: kind, brand, model, serial_number, notes, then the owner's name, document, address, phone.
std::vector<Json> equipmentSearchValues(const Json& record, const Json* owner);
// "Cliente: " + the owner's name or "—", " • Série: " + the serial number as stored.
QString equipmentSubtitle(const Json& record, const Json* owner);

// Searched: name, description, category.
std::vector<Json> serviceSearchValues(const Json& service);
// The name, empty when missing.
QString serviceTitle(const Json& service);
// Category • R$ price, then on a second line description • Ativo/Inativo.
QString serviceSubtitle(const Json& service);
bool serviceActive(const Json& service);

} // namespace kd
