// The self-update's Win32 layer run for real: run on Windows, or under Wine by
// scripts/windows-under-wine. No test framework (mingw-w64 has none here): each CHECK counts and
// prints its failure with file and line, and the exit code says whether any failed.
//
// Usage: system_test VERSION            runs every check; VERSION is the resource's ProductVersion
//        system_test report OUTPUT      writes what the layer says of this executable (the checks run
//                                       a copy of this program from a folder with accents this way)
//
// The checks start system_test_helper.exe, which must lie next to this program.

#include "update/windows/windows_system.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdio>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using kd::update::narrow;
using kd::update::OperatingSystem;
using kd::update::SystemError;
using kd::update::widen;

// --- The checks ---------------------------------------------------------------------------------

int g_checks = 0;
int g_failures = 0;
int g_skipped = 0;
std::string g_case; // which row of a table is running, printed with its failures

// Bytes as one readable line: control and non-ASCII bytes escaped, long texts cut.
std::string shown(const std::string& bytes) {
    std::string text = "\"";
    for (size_t i = 0; i < bytes.size() && i < 400; ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c >= 0x20 && c < 0x7f && c != '\\' && c != '"') {
            text += static_cast<char>(c);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            text += escaped;
        }
    }
    if (bytes.size() > 400)
        text += "...(" + std::to_string(bytes.size()) + " bytes)";
    return text + "\"";
}
std::string shown(const std::optional<std::string>& value) {
    return value ? shown(*value) : std::string("(none)");
}
std::string shown(const char* text) {
    return shown(std::string(text));
}
template <typename Number> std::string shown(Number value) {
    return std::to_string(value);
}
template <typename Number> std::string shown(const std::optional<Number>& value) {
    return value ? std::to_string(*value) : std::string("(none)");
}

void fail(const char* file, int line, const std::string& what) {
    ++g_failures;
    std::printf("%s:%d: FAILED%s%s: %s\n", file, line, g_case.empty() ? "" : " in ", g_case.c_str(),
                what.c_str());
    std::fflush(stdout);
}

void check(bool passed, const char* expression, const char* file, int line) {
    ++g_checks;
    if (!passed)
        fail(file, line, expression);
}

// Where two long texts part, so that a failure shows the bytes that differ.
std::string firstDifference(const std::string& actual, const std::string& expected) {
    size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at])
        ++at;
    const size_t from = at > 40 ? at - 40 : 0;
    return "\n    from byte " + std::to_string(from) + " (they part at " + std::to_string(at) +
           "):\n    actual:   " + shown(actual.substr(std::min(from, actual.size()))) +
           "\n    expected: " + shown(expected.substr(std::min(from, expected.size())));
}
std::string firstDifference(const std::optional<std::string>& actual, const std::string& expected) {
    return actual ? firstDifference(*actual, expected) : std::string();
}
template <typename Actual, typename Expected> std::string firstDifference(const Actual&, const Expected&) {
    return {};
}

template <typename Actual, typename Expected>
void checkEqual(const Actual& actual, const Expected& expected, const char* actualText,
                const char* expectedText, const char* file, int line) {
    ++g_checks;
    if (!(actual == expected))
        fail(file, line,
             std::string(actualText) + " == " + expectedText + "\n    actual:   " + shown(actual) +
                 "\n    expected: " + shown(expected) + firstDifference(actual, expected));
}

#define CHECK(expression) check(static_cast<bool>(expression), #expression, __FILE__, __LINE__)
#define CHECK_EQ(actual, expected) checkEqual((actual), (expected), #actual, #expected, __FILE__, __LINE__)

// Runs a throwing call as a check of its own: a SystemError is a failure with its text.
#define CHECK_NO_THROW(statement)                                                                            \
    do {                                                                                                     \
        ++g_checks;                                                                                          \
        try {                                                                                                \
            statement;                                                                                       \
        } catch (const std::exception& error) {                                                              \
            fail(__FILE__, __LINE__, std::string(#statement) + " threw: " + error.what());                   \
        }                                                                                                    \
    } while (false)

struct Case {
    explicit Case(std::string name) { g_case = std::move(name); }
    ~Case() { g_case.clear(); }
};

// --- Windows itself, read without the layer -----------------------------------------------------

std::optional<std::string> readFile(const std::string& path) {
    FILE* file = _wfopen(widen(path).c_str(), L"rb");
    if (!file)
        return std::nullopt;
    std::string bytes;
    char buffer[1 << 16];
    size_t read = 0;
    while ((read = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.append(buffer, read);
    std::fclose(file);
    return bytes;
}

bool isFolder(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(widen(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::string folderOf(const std::string& path) {
    return path.substr(0, path.find_last_of('\\'));
}

// Removes a folder and what is in it (the files the checks wrote).
void removeTree(const std::wstring& folder) {
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            if (name == L"." || name == L"..")
                continue;
            const std::wstring path = folder + L"\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                removeTree(path);
            else
                DeleteFileW(path.c_str());
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    RemoveDirectoryW(folder.c_str());
}

// The UTF-16 LE bytes, with their byte-order mark, that the launcher is written in.
std::string utf16LeWithBom(const std::string& utf8) {
    std::string bytes = "\xFF\xFE";
    for (const wchar_t unit : widen(utf8)) {
        bytes += static_cast<char>(unit & 0xff);
        bytes += static_cast<char>((unit >> 8) & 0xff);
    }
    return bytes;
}

// A process the layer started, watched through a handle of the test's own: the layer keeps its
// handle until killProcess, so the id cannot name another process meanwhile.
class Watched {
public:
    explicit Watched(OperatingSystem::ProcessId id)
        : m_handle(
              OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(id))) {}
    ~Watched() {
        if (m_handle)
            CloseHandle(m_handle);
    }
    Watched(const Watched&) = delete;
    Watched& operator=(const Watched&) = delete;

    bool opened() const { return m_handle != nullptr; }
    bool running() const { return m_handle && WaitForSingleObject(m_handle, 0) == WAIT_TIMEOUT; }
    // The exit code once it ended within the time; none otherwise.
    std::optional<DWORD> exitCode(DWORD milliseconds) const {
        if (!m_handle || WaitForSingleObject(m_handle, milliseconds) != WAIT_OBJECT_0)
            return std::nullopt;
        DWORD code = 0;
        if (!GetExitCodeProcess(m_handle, &code))
            return std::nullopt;
        return code;
    }

private:
    HANDLE m_handle;
};

// Polls like the update does for the script's ready file: true when the file came within the time.
bool waitForFile(const OperatingSystem& system, const std::string& path, ULONGLONG milliseconds) {
    const ULONGLONG end = GetTickCount64() + milliseconds;
    for (;;) {
        if (system.fileExists(path))
            return true;
        if (GetTickCount64() >= end)
            return false;
        Sleep(50);
    }
}

constexpr DWORD processTime = 20000; // generous: a started program under Wine takes a while to load

// --- The layer ----------------------------------------------------------------------------------

struct Places {
    std::string folder; // a folder with accents and blanks in the temporary folder
    std::string helper; // a copy of the helper program in it
    std::string stamp;  // as the update names its files
};

void environmentVariables(OperatingSystem& system) {
    struct Row {
        const char* name;
        const wchar_t* value; // nullptr: not set
        std::optional<std::string> expected;
    };
    const std::wstring longValue(5000, L'ç');
    std::string longExpected;
    for (int i = 0; i < 5000; ++i)
        longExpected += "ç";
    const Row rows[] = {
        {"KOVRA_TEST_ACCENTS", L"C:\\Users\\João\\Ação Kovra", "C:\\Users\\João\\Ação Kovra"},
        {"KOVRA_TEST_EMPTY", L"", ""},
        {"KOVRA_TEST_UNSET", nullptr, std::nullopt},
        {"KOVRA_TEST_LONG", longValue.c_str(), longExpected},
    };
    for (const auto& row : rows) {
        Case named(std::string("environment ") + row.name);
        CHECK(SetEnvironmentVariableW(widen(row.name).c_str(), row.value));
        CHECK_EQ(system.environment(row.name), row.expected);
        SetEnvironmentVariableW(widen(row.name).c_str(), nullptr);
    }
    // The update finds the script host and PowerShell through it.
    const auto windows = system.environment("WINDIR");
    CHECK(windows && !windows->empty() && isFolder(*windows));
}

// Wine's temporary folder is C:\users\<name>\Temp (Windows' is ...\AppData\Local\Temp): only what
// the update relies on is checked, not where it lies.
void temporaryFolders(OperatingSystem& system, const Places& places) {
    const std::string temporary = system.temporaryFolder();
    CHECK(!temporary.empty());
    CHECK(temporary.back() != '\\' && temporary.back() != '/');
    CHECK(isFolder(temporary));

    // A user's temporary folder often carries the accents of the user's name. GetTempPathW reads
    // TMP first, on Windows and on Wine alike; the original is put back afterwards.
    wchar_t saved[4096];
    const DWORD savedLength = GetEnvironmentVariableW(L"TMP", saved, 4096);
    const std::string rows[] = {places.folder, places.folder + "\\"};
    for (const auto& tmp : rows) {
        Case named("TMP=" + tmp);
        SetEnvironmentVariableW(L"TMP", widen(tmp).c_str());
        CHECK_EQ(system.temporaryFolder(), places.folder);
    }
    SetEnvironmentVariableW(L"TMP", savedLength > 0 && savedLength < 4096 ? saved : nullptr);
    CHECK_EQ(system.temporaryFolder(), temporary);
}

void thisExecutable(OperatingSystem& system, const Places& places, const std::string& version) {
    // Under Wine the program runs from the build folder through Z:, Wine's drive for the Unix root.
    const std::string own = system.executablePath();
    CHECK(own.size() > 3 && own[1] == ':' && own[2] == '\\');
    CHECK(own.size() > 4 && own.substr(own.size() - 4) == ".exe");
    CHECK(system.fileExists(own));
    CHECK_EQ(system.executableVersion(), version);

    // The same program installed under a folder with accents and blanks says where it is, and its
    // version still reads from there.
    const std::string copy = places.folder + "\\Kovra Dunel " + places.stamp + ".exe";
    CHECK(CopyFileW(widen(own).c_str(), widen(copy).c_str(), FALSE));
    const std::string report = places.folder + "\\report " + places.stamp + ".txt";
    try {
        Watched copyRun(system.startProcess(copy, {"report", report}));
        CHECK_EQ(copyRun.exitCode(processTime), 0ul);
        CHECK_EQ(readFile(report), copy + "\n" + version + "\n");
    } catch (const SystemError& error) {
        fail(__FILE__, __LINE__, std::string("starting the copy threw: ") + error.what());
    }
}

void clockReading(OperatingSystem& system) {
    const long long first = system.microsecondsSinceEpoch();
    const long long runtime = static_cast<long long>(_time64(nullptr)) * 1000000;
    const long long second = system.microsecondsSinceEpoch();
    // The C runtime's clock counts whole seconds from the same epoch.
    CHECK(first > runtime - 5000000 && first < runtime + 5000000);
    CHECK(second >= first);
}

void files(OperatingSystem& system, const Places& places) {
    const std::string base = places.folder + "\\kovra_update_" + places.stamp;
    // What the update writes: the installer, the PowerShell script in UTF-8 with a byte-order mark,
    // and the launcher in UTF-16 LE (NUL bytes included) naming a path with accents.
    const std::string script =
        "\xEF\xBB\xBF$installer = '" + base + ".exe'\r\n# Atualização do Kovra Dunel, João\r\nexit 0\r\n";
    const std::string launcher = utf16LeWithBom(
        "Set shell = CreateObject(\"WScript.Shell\")\r\nshell.Run \"\"\"C:\\Windows\\System32\\"
        "WindowsPowerShell\\v1.0\\powershell.exe\"\" -NoProfile -File \"\"" +
        base + ".ps1\"\"\", 0, False\r\n");
    // Every byte value, and more than the 16 MiB the layer writes at a time.
    std::string installer;
    while (installer.size() < (16u << 20) + 5)
        for (int value = 0; value < 256; ++value)
            installer += static_cast<char>(value);

    struct Row {
        std::string path;
        std::string bytes;
    };
    const Row rows[] = {
        {base + ".ps1", script},
        {base + ".vbs", launcher},
        {base + ".exe", installer},
        {places.folder + "\\empty " + places.stamp + ".txt", ""},
    };
    for (const auto& row : rows) {
        Case named("writeFile " + row.path);
        CHECK(!system.fileExists(row.path));
        CHECK_NO_THROW(system.writeFile(row.path, row.bytes));
        CHECK(system.fileExists(row.path));
        const auto read = readFile(row.path);
        CHECK(read.has_value());
        if (read) {
            CHECK_EQ(read->size(), row.bytes.size());
            CHECK(*read == row.bytes);
        }
    }

    {
        Case named("writeFile replacing a longer file");
        CHECK_NO_THROW(system.writeFile(base + ".ps1", "\xEF\xBB\xBF"
                                                       "exit 1\r\n"));
        CHECK_EQ(readFile(base + ".ps1"), "\xEF\xBB\xBF"
                                          "exit 1\r\n");
    }
    {
        Case named("writeFile into a missing folder");
        const std::string path = places.folder + "\\não existe\\kovra_update_" + places.stamp + ".ps1";
        bool threw = false;
        try {
            system.writeFile(path, "x");
        } catch (const SystemError& error) {
            threw = true;
            // The user reads the path in the message as it was given.
            CHECK(std::string(error.what()).find(path) != std::string::npos);
        }
        CHECK(threw);
        CHECK(!system.fileExists(path));
    }

    struct Exists {
        std::string path;
        bool expected;
    };
    const Exists exists[] = {
        {base + ".vbs", true},
        {base + ".ready", false},
        {places.folder, false}, // a folder is no file
        {places.folder + "\\não existe\\x.txt", false},
        {"", false},
    };
    for (const auto& row : exists) {
        Case named("fileExists " + row.path);
        CHECK_EQ(system.fileExists(row.path), row.expected);
    }
}

void arguments(OperatingSystem& system, const Places& places) {
    const std::vector<std::string> rows[] = {
        {"plain"},
        {"two words", "three little words"},
        {"say \"hi\"", "\"", "\"\"", "a\"b c\"d"},
        {"C:\\trailing\\", "C:\\with space\\", "C:\\two\\\\", "C:\\two spaced\\\\"},
        {"\\\"", "\\\\\"x y", "a\\\\b", "\\\\server\\share\\k.vbs"},
        {"", "between", ""},
        {"João", "Ação", "C:\\Users\\João\\Kovra João ação\\kovra_update_1.vbs"},
        {"tab\there", "日本語 🔧", "ünïcödé \"quoted\" ação\\"},
        {"//B", "//Nologo", places.folder + "\\kovra_update_" + places.stamp + ".vbs"},
    };
    int index = 0;
    for (const auto& row : rows) {
        ++index;
        std::string name = "arguments";
        for (const auto& argument : row)
            name += " " + shown(argument);
        Case named(name);
        const std::string output = places.folder + "\\argumentos " + std::to_string(index) + ".txt";
        std::vector<std::string> passed = {"echo", output};
        passed.insert(passed.end(), row.begin(), row.end());
        std::string expected = places.helper + "\n";
        for (const auto& argument : passed)
            expected += argument + "\n";
        try {
            Watched helper(system.startProcess(places.helper, passed));
            CHECK(helper.opened());
            // 2: the C runtime read other arguments than CommandLineToArgvW.
            CHECK_EQ(helper.exitCode(processTime), 0ul);
            CHECK_EQ(readFile(output), expected);
        } catch (const SystemError& error) {
            fail(__FILE__, __LINE__, std::string("startProcess threw: ") + error.what());
        }
    }

    {
        Case named("starting a missing program");
        const std::string missing = places.folder + "\\não existe.exe";
        bool threw = false;
        try {
            system.startProcess(missing, {"x"});
        } catch (const SystemError& error) {
            threw = true;
            CHECK(std::string(error.what()).find(missing) != std::string::npos);
        }
        CHECK(threw);
    }
}

void readyMarker(OperatingSystem& system, const Places& places) {
    const std::string ready = places.folder + "\\kovra_update_" + places.stamp + ".ready";
    const ULONGLONG started = GetTickCount64();
    try {
        Watched helper(system.startProcess(places.helper, {"marker", "300", ready}));
        // The helper sleeps 300 ms first: a file seen now would not be the helper's.
        CHECK(!system.fileExists(ready));
        CHECK(waitForFile(system, ready, processTime));
        CHECK(GetTickCount64() - started >= 250);
        CHECK_EQ(helper.exitCode(processTime), 0ul);
    } catch (const SystemError& error) {
        fail(__FILE__, __LINE__, std::string("startProcess threw: ") + error.what());
    }
}

void killing(OperatingSystem& system, const Places& places) {
    {
        // The update's give-up path: the script host never confirms, so it is ended.
        Case named("killing a running process");
        const std::string never = places.folder + "\\never " + places.stamp + ".ready";
        try {
            const auto id = system.startProcess(places.helper, {"marker", "60000", never});
            Watched helper(id);
            CHECK(helper.opened());
            CHECK(!waitForFile(system, never, 600));
            CHECK(helper.running());
            CHECK_NO_THROW(system.killProcess(id));
            CHECK_EQ(helper.exitCode(processTime), 1ul); // the code TerminateProcess was given
            CHECK(!system.fileExists(never));
            // Ending it again does nothing.
            CHECK_NO_THROW(system.killProcess(id));
        } catch (const SystemError& error) {
            fail(__FILE__, __LINE__, std::string("startProcess threw: ") + error.what());
        }
    }
    {
        Case named("killing a process that ended by itself");
        const std::string done = places.folder + "\\done " + places.stamp + ".ready";
        try {
            const auto id = system.startProcess(places.helper, {"marker", "0", done});
            Watched helper(id);
            CHECK_EQ(helper.exitCode(processTime), 0ul);
            CHECK_NO_THROW(system.killProcess(id));
            CHECK_EQ(helper.exitCode(0), 0ul); // its own exit code stays
            CHECK(system.fileExists(done));
        } catch (const SystemError& error) {
            fail(__FILE__, __LINE__, std::string("startProcess threw: ") + error.what());
        }
    }
    {
        // Only processes it started: an id it never returned, this very process's included, is left
        // alone. Had it ended this program, the summary line the script waits for would be missing.
        Case named("killing a process it did not start");
        CHECK_NO_THROW(system.killProcess(GetCurrentProcessId()));
        CHECK_NO_THROW(system.killProcess(0));
    }
}

// Wine's ntdll exports its version; Windows' has no such function.
bool underWine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// The hand-off as the update makes it: the script host runs the launcher, written in UTF-16 LE with
// a byte-order mark from a folder with accents, and the launcher starts the next program (here the
// helper, which creates the ready file the update waits for).
void launcherHandOff(OperatingSystem& system, const Places& places) {
    if (underWine()) {
        // Wine's wscript (8.0) reads a script's bytes in the ANSI code page: a UTF-16 file, or one
        // with a UTF-8 byte-order mark, fails at its first statement. Windows reads both; the
        // launcher is in UTF-16 for the accents of user folders, so it runs only on Windows.
        ++g_skipped;
        std::printf("skipped under Wine: the script host running the UTF-16 launcher\n");
        return;
    }
    const std::string launcher = places.folder + "\\kovra_update_" + places.stamp + " ação.vbs";
    const std::string ready = places.folder + "\\kovra_update_" + places.stamp + " ação.ready";
    const std::string run = "\"\"\"" + places.helper + "\"\" marker 0 \"\"" + ready + "\"\"\"";
    CHECK_NO_THROW(system.writeFile(launcher, utf16LeWithBom("Set shell = CreateObject(\"WScript.Shell\")\r\n"
                                                             "shell.Run " +
                                                             run + ", 0, False\r\n")));
    const std::string host = system.environment("WINDIR").value_or("C:\\Windows") + "\\System32\\wscript.exe";
    try {
        Watched scriptHost(system.startProcess(host, {"//B", "//Nologo", launcher}));
        CHECK(waitForFile(system, ready, processTime));
        CHECK_EQ(scriptHost.exitCode(processTime), 0ul);
    } catch (const SystemError& error) {
        fail(__FILE__, __LINE__, std::string("starting the script host threw: ") + error.what());
    }
}

int runAll(const std::string& version) {
    auto system = kd::update::platformSystem();
    CHECK(system->canInstallUpdates());

    Places places;
    places.stamp = std::to_string(system->microsecondsSinceEpoch());
    places.folder = system->temporaryFolder() + "\\Kovra João ação " + places.stamp;
    if (!CreateDirectoryW(widen(places.folder).c_str(), nullptr)) {
        std::printf("cannot create %s\n", places.folder.c_str());
        return 1;
    }
    // The helper runs from there too, as the installer runs from the temporary folder.
    places.helper = places.folder + "\\system test helper ção.exe";
    const std::string helper = folderOf(system->executablePath()) + "\\system_test_helper.exe";
    if (!CopyFileW(widen(helper).c_str(), widen(places.helper).c_str(), FALSE)) {
        std::printf("cannot copy %s\n", helper.c_str());
        return 1;
    }

    environmentVariables(*system);
    temporaryFolders(*system, places);
    thisExecutable(*system, places, version);
    clockReading(*system);
    files(*system, places);
    arguments(*system, places);
    readyMarker(*system, places);
    killing(*system, places);
    launcherHandOff(*system, places);

    system.reset(); // closes its process handles, so the folder can go
    removeTree(widen(places.folder));
    std::printf("%d checks, %d failed, %d skipped\n", g_checks, g_failures, g_skipped);
    return g_failures > 0 ? 1 : 0;
}

// What the layer says of this executable, for the run of a copy of it.
int report(const std::wstring& output) {
    auto system = kd::update::platformSystem();
    const auto version = system->executableVersion();
    try {
        system->writeFile(narrow(output),
                          system->executablePath() + "\n" + version.value_or("(none)") + "\n");
    } catch (const SystemError&) {
        return 4;
    }
    return 0;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc == 3 && std::wstring(argv[1]) == L"report")
        return report(argv[2]);
    if (argc == 2)
        return runAll(narrow(argv[1]));
    std::fprintf(stderr, "usage: system_test VERSION | system_test report OUTPUT\n");
    return 2;
}
