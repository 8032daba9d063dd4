#pragma once

#include "common/json.h"

#include <QString>

namespace kd {

// How an imported invoice's fields read on paper: the NF-e history and the invoices report print them
// the same way.

// The access key as the report prints it: a key of exactly 44 characters split 22 + 22 over two lines;
// any other text unchanged ("" when absent).
QString formatInvoiceAccessKey(const Json& value);
// An ISO 8601 date and time as the local date "DD/MM/YYYY"; "Data não informada" when absent or
// unreadable.
QString invoiceDateOnly(const Json& value);

} // namespace kd
