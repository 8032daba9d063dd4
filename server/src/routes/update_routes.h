#pragma once

#include "routes/router.h"

#include <filesystem>

namespace kovra::server {

// GET /updates/windows/<file>: the file of that name in `updatesDir`/windows, without authorisation
// (the desktop client's update manifest latest.json and the installers it names). Only plain file
// names of that one folder are served: no path, no hidden file, no symbolic link; 404 otherwise.
void registerUpdateRoutes(Router& r, const std::filesystem::path& updatesDir);

// Whether `name` may name a published file: letters, digits, ".", "_" and "-", not starting with ".".
bool isPublishedFileName(const std::string& name);

} // namespace kovra::server
