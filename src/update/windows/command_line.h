#pragma once

// Windows command lines, in plain C++ (no Win32): built here and tested on every platform.

#include <string>
#include <vector>

namespace kd::update {

// One command line from a program and its arguments, quoted so that the program's C runtime
// (CommandLineToArgvW's rules) reads back exactly these arguments: an argument with a blank, a tab
// or a quote goes between quotes, a quote inside is escaped with a backslash, and backslashes are
// doubled only where they stand before a quote.
std::wstring commandLine(const std::wstring& program, const std::vector<std::wstring>& arguments);

} // namespace kd::update
