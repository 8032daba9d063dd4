#include "update/windows/command_line.h"

namespace kd::update {

namespace {

void appendQuoted(std::wstring& line, const std::wstring& argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += argument;
        return;
    }
    line += L'"';
    size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled and the quote escaped; elsewhere they stay as they are.
        line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    // Backslashes before the closing quote are doubled so that they do not escape it.
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

} // namespace

std::wstring commandLine(const std::wstring& program, const std::vector<std::wstring>& arguments) {
    std::wstring line;
    appendQuoted(line, program);
    for (const auto& argument : arguments) {
        line += L' ';
        appendQuoted(line, argument);
    }
    return line;
}

} // namespace kd::update
