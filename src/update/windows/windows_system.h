#pragma once

// The self-update's operating system layer on Windows, over Win32 alone.

#include "update/system.h"
#include "update/windows/command_line.h"

#include <string>
#include <vector>

namespace kd::update {

// UTF-8 and UTF-16 (the text of Win32's wide functions) into each other.
std::wstring widen(const std::string& text);
std::string narrow(const std::wstring& text);

} // namespace kd::update
