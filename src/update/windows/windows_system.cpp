/*
 * Implements the updater's operating system interface over Win32: environment, paths, version
 * resource, clock, file writing and child processes. Text crosses the interface as UTF-8; widen
 * turns it into UTF-16 just before a wide Win32 call and narrow turns the results back. Failures
 * to create or write a file or to start a process are thrown as SystemError with the system's own
 * message, while the queries answer with an empty or absent value. Started processes stay in a map
 * of open handles, guarded by a mutex, until killProcess or the destructor closes them.
 */
#include "update/windows/windows_system.h"

#include "update/windows/command_line.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>

namespace kd::update {

// Asks for the length first, then converts into a buffer of exactly that size. The source length
// is passed explicitly, so no terminator is counted: the 5 bytes of "ção" become 3 wide
// characters.
std::wstring widen(const std::string& text) {
    // A source length of 0 is an error to MultiByteToWideChar, so empty text is answered
    // beforehand.
    if (text.empty())
        return {};
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
    return wide;
}

std::string narrow(const std::wstring& text) {
    if (text.empty())
        return {};
    // For CP_UTF8 the last two arguments, the default character and its flag, must be null or the
    // call fails.
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string utf8(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), size, nullptr,
                        nullptr);
    return utf8;
}

namespace {

// The system's text for the last error, without its final line break.
std::string lastErrorText(DWORD code) {
    wchar_t* buffer = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and stores its address in `buffer`, hence
    // the cast and the LocalFree below. IGNORE_INSERTS leaves marks such as %1 alone, because no
    // arguments are passed for them.
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                            FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = length && buffer ? std::wstring(buffer, length) : std::wstring();
    if (buffer)
        LocalFree(buffer);
    // The full stop goes too, since the callers end their own sentence with one after this text.
    while (!text.empty() &&
           (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ' || text.back() == L'.'))
        text.pop_back();
    // A code without a system message still gets a readable text, such as "erro 12345".
    if (text.empty()) {
        char number[32];
        std::snprintf(number, sizeof number, "erro %lu", static_cast<unsigned long>(code));
        return number;
    }
    return narrow(text);
}

// The text of a wide Win32 function that reports the length it needs.
template <typename Read> std::wstring readGrowing(Read read) {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = read(buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0)
            return {};
        // On success the reported length leaves out the terminator and is smaller than the buffer;
        // when the buffer is too small it is the size needed, terminator included. Anything not
        // smaller therefore means another try, with 260 characters, then 520, and so on.
        if (length < buffer.size()) {
            buffer.resize(length);
            return buffer;
        }
        buffer.resize(buffer.size() * 2);
    }
}

class WindowsSystem final : public OperatingSystem {
public:
    // Closing a handle does not end its process, so a started child outlives this object.
    ~WindowsSystem() override {
        for (auto& [id, handle] : m_processes)
            CloseHandle(handle);
    }

    bool canInstallUpdates() const override { return true; }

    std::optional<std::string> environment(const std::string& name) const override {
        const std::wstring wideName = widen(name);
        // A return of 0 is ambiguous, so the last error is cleared first and then tells an unset
        // variable (no value) from one that is set but empty ("").
        SetLastError(ERROR_SUCCESS);
        const DWORD needed = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
        if (needed == 0)
            return GetLastError() == ERROR_ENVVAR_NOT_FOUND ? std::nullopt : std::optional<std::string>("");
        // `needed` counts the terminator and the second call's result does not, so the resize cuts
        // it off.
        std::wstring value(needed, L'\0');
        const DWORD length = GetEnvironmentVariableW(wideName.c_str(), value.data(), needed);
        value.resize(length);
        return narrow(value);
    }

    std::string temporaryFolder() const override {
        std::wstring folder =
            readGrowing([](wchar_t* buffer, DWORD size) { return GetTempPathW(size, buffer); });
        // GetTempPathW ends its path with a backslash, which is dropped because callers add their
        // own. Stopping at 3 characters keeps a drive root such as "C:\" whole.
        while (folder.size() > 3 && (folder.back() == L'\\' || folder.back() == L'/'))
            folder.pop_back();
        return narrow(folder);
    }

    std::string executablePath() const override { return narrow(ownPath()); }

    std::optional<std::string> executableVersion() const override {
        const std::wstring path = ownPath();
        DWORD ignored = 0;
        const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
        if (size == 0)
            return std::nullopt;
        std::vector<unsigned char> data(size);
        if (!GetFileVersionInfoW(path.c_str(), 0, size, data.data()))
            return std::nullopt;
        // One entry of the version resource's translation table; its layout must match the
        // resource's two 16-bit words.
        struct Translation {
            WORD language;
            WORD codePage;
        };
        Translation* translations = nullptr;
        UINT translationBytes = 0;
        if (!VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation",
                            reinterpret_cast<void**>(&translations), &translationBytes) ||
            translationBytes < sizeof(Translation))
            return std::nullopt;
        // Strings are stored per language and code page, so each listed pair is tried until one
        // has a ProductVersion. The pair 0x0409, 0x04b0 gives the key
        // \StringFileInfo\040904b0\ProductVersion.
        for (UINT i = 0; i < translationBytes / sizeof(Translation); ++i) {
            wchar_t key[64];
            swprintf(key, 64, L"\\StringFileInfo\\%04x%04x\\ProductVersion", translations[i].language,
                     translations[i].codePage);
            wchar_t* value = nullptr;
            UINT length = 0;
            if (VerQueryValueW(data.data(), key, reinterpret_cast<void**>(&value), &length) && value &&
                length > 0) {
                // `value` points into `data`, so the text is copied out before that buffer is
                // gone.
                std::wstring text(value);
                return narrow(text);
            }
        }
        return std::nullopt;
    }

    std::int64_t microsecondsSinceEpoch() const override {
        FILETIME now;
        GetSystemTimePreciseAsFileTime(&now);
        // The two 32-bit halves are joined through the union. One second after the 1970 epoch the
        // difference is 10,000,000 ticks, which gives 1,000,000 microseconds.
        ULARGE_INTEGER ticks;
        ticks.LowPart = now.dwLowDateTime;
        ticks.HighPart = now.dwHighDateTime;
        // 100 ns ticks since 1601-01-01 to microseconds since 1970-01-01.
        return static_cast<std::int64_t>((ticks.QuadPart - 116444736000000000ULL) / 10ULL);
    }

    void writeFile(const std::string& path, const std::string& bytes) override {
        // Share mode 0 keeps others from opening the file while it is written, and CREATE_ALWAYS
        // empties one that already exists.
        const HANDLE file = CreateFileW(widen(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            throw SystemError("Não foi possível criar o arquivo " + path + ": " +
                              lastErrorText(GetLastError()) + ".");
        size_t written = 0;
        DWORD failure = ERROR_SUCCESS;
        while (written < bytes.size() && failure == ERROR_SUCCESS) {
            // WriteFile takes a 32-bit count, so the data goes out in pieces of at most 16 MiB: 40
            // MiB take 16, 16 and 8. `done` moves the position on, which also covers a short
            // write.
            const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - written, 1u << 24));
            DWORD done = 0;
            if (!WriteFile(file, bytes.data() + written, chunk, &done, nullptr))
                failure = GetLastError();
            written += done;
        }
        if (failure == ERROR_SUCCESS && !FlushFileBuffers(file))
            failure = GetLastError();
        // The handle is closed on success and failure alike before anything is thrown; the error
        // code was saved earlier because CloseHandle may change it.
        CloseHandle(file);
        if (failure != ERROR_SUCCESS)
            throw SystemError("Não foi possível gravar o arquivo " + path + ": " + lastErrorText(failure) +
                              ".");
    }

    // A folder of that name, or a path whose attributes can't be read, counts as no file.
    bool fileExists(const std::string& path) const override {
        const DWORD attributes = GetFileAttributesW(widen(path).c_str());
        return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
    }

    ProcessId startProcess(const std::string& program, const std::vector<std::string>& arguments) override {
        const std::wstring application = widen(program);
        std::vector<std::wstring> wideArguments;
        for (const auto& argument : arguments)
            wideArguments.push_back(widen(argument));
        // CreateProcessW may write into the command line, so it gets a mutable string of its own.
        std::wstring line = commandLine(application, wideArguments);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        if (!CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                            &startup, &process))
            throw SystemError("Não foi possível iniciar " + program + ": " + lastErrorText(GetLastError()) +
                              ".");
        // The thread handle is not needed. The process handle is kept, and while it is open
        // Windows does not give the id to another process, so the map key stays unambiguous.
        CloseHandle(process.hThread);
        std::lock_guard lock(m_mutex);
        const ProcessId id = process.dwProcessId;
        m_processes[id] = process.hProcess;
        return id;
    }

    // An id that was not started here, or was already killed, is ignored. Erasing the entry keeps
    // the destructor from closing the same handle twice.
    void killProcess(ProcessId process) override {
        std::lock_guard lock(m_mutex);
        const auto found = m_processes.find(process);
        if (found == m_processes.end())
            return;
        TerminateProcess(found->second, 1);
        CloseHandle(found->second);
        m_processes.erase(found);
    }

    // ExitProcess does not return, so code after this call does not run on Windows.
    void exitProcess(int code) override { ExitProcess(static_cast<UINT>(code)); }

private:
    static std::wstring ownPath() {
        std::wstring buffer(MAX_PATH, L'\0');
        for (;;) {
            const DWORD length =
                GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
            if (length == 0)
                return {};
            // GetModuleFileNameW reports a cut-off path by returning the full buffer size, so just
            // a smaller length proves the path complete.
            if (length < buffer.size()) {
                buffer.resize(length);
                return buffer;
            }
            buffer.resize(buffer.size() * 2);
        }
    }

    // Guards m_processes in startProcess and killProcess. The destructor takes no lock, so no
    // other thread may still be using the object then.
    std::mutex m_mutex;
    std::map<ProcessId, HANDLE> m_processes;
};

} // namespace

std::unique_ptr<OperatingSystem> platformSystem() {
    return std::make_unique<WindowsSystem>();
}

} // namespace kd::update
