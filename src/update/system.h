#pragma once

// What the self-update needs of the operating system. Plain C++ with no Qt types, so the Windows
// implementation (update/windows/) builds on Win32 alone. Texts are UTF-8; paths are in the
// platform's own form.

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kd::update {

// A failure of the operating system; its text is what the user reads.
class SystemError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class OperatingSystem {
public:
    using ProcessId = std::uint64_t;

    virtual ~OperatingSystem() = default;

    // Whether this system can hand an update over to the installer script (Windows only).
    virtual bool canInstallUpdates() const = 0;

    // An environment variable; none when it is not set.
    virtual std::optional<std::string> environment(const std::string& name) const = 0;
    // The system's temporary folder, without a trailing separator.
    virtual std::string temporaryFolder() const = 0;
    // The full path of the running executable.
    virtual std::string executablePath() const = 0;
    // The product version the release wrote into the running executable ("1.4.2+17"); none when
    // it cannot be read.
    virtual std::optional<std::string> executableVersion() const = 0;
    // The current time in microseconds since 1970-01-01 UTC.
    virtual std::int64_t microsecondsSinceEpoch() const = 0;

    // Creates or replaces the file with exactly these bytes, flushed to the disk. SystemError on failure.
    virtual void writeFile(const std::string& path, const std::string& bytes) = 0;
    virtual bool fileExists(const std::string& path) const = 0;

    // Starts a program with its arguments, each passed as one argument whatever it contains, and
    // does not wait for it. SystemError on failure.
    virtual ProcessId startProcess(const std::string& program, const std::vector<std::string>& arguments) = 0;
    // Ends a process started by startProcess; nothing when it already ended.
    virtual void killProcess(ProcessId process) = 0;
    // Ends the running application at once with this exit code, nothing else done before.
    virtual void exitProcess(int code) = 0;
};

// The running platform's implementation (update/windows/ on Windows, update/posix/ elsewhere).
std::unique_ptr<OperatingSystem> platformSystem();

} // namespace kd::update
