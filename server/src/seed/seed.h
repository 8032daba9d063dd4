#pragma once

#include "store/store.h"

#include <ostream>

namespace kovra::server {

// Fills an empty database with the demo shop and prints its users and passwords once.
// Returns false, changing nothing, when the database already holds a company.
bool seedDemo(Store& store, std::ostream& out);

} // namespace kovra::server
