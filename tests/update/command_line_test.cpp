/*
 * Compares the command line joined from a program path and its arguments with the exact text
 * expected.
 */
#include "update/windows/command_line.h"

#include <gtest/gtest.h>

using kd::update::commandLine;

namespace {

// What the script host receives: each argument comes back whole from CommandLineToArgvW's rules,
// blanks in user folders and quotes included.
TEST(WindowsCommandLine, QuotesOnlyWhatNeedsIt) {
    struct Case {
        std::vector<std::wstring> arguments;
        std::wstring line;
    };
    // Backslashes are doubled only where a quote follows: in a\\"b c the two become four and a
    // fifth escapes the quote. A final backslash is doubled as well, or it would escape the
    // closing quote. An empty argument needs its pair of quotes, or it would vanish from the line.
    const Case cases[] = {
        {{L"//B", L"//Nologo", L"C:\\Temp\\kovra_update_1.vbs"},
         L"C:\\Windows\\System32\\wscript.exe //B //Nologo C:\\Temp\\kovra_update_1.vbs"},
        {{L"C:\\Users\\Ana Maria\\AppData\\Local\\Temp\\k.vbs"},
         L"C:\\Windows\\System32\\wscript.exe \"C:\\Users\\Ana Maria\\AppData\\Local\\Temp\\k.vbs\""},
        {{L""}, L"C:\\Windows\\System32\\wscript.exe \"\""},
        {{L"say \"hi\""}, L"C:\\Windows\\System32\\wscript.exe \"say \\\"hi\\\"\""},
        {{L"C:\\dir with space\\"}, L"C:\\Windows\\System32\\wscript.exe \"C:\\dir with space\\\\\""},
        {{L"a\\\\\"b c"}, L"C:\\Windows\\System32\\wscript.exe \"a\\\\\\\\\\\"b c\""},
        {{L"O'Brien\\x"}, L"C:\\Windows\\System32\\wscript.exe O'Brien\\x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(commandLine(L"C:\\Windows\\System32\\wscript.exe", c.arguments), c.line);
    // The program's path is quoted for its blank too, and nothing trails it without arguments.
    EXPECT_EQ(commandLine(L"C:\\Program Files\\a.exe", {}), L"\"C:\\Program Files\\a.exe\"");
}

} // namespace
