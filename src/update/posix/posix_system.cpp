// The self-update's view of a system other than Windows: the update check works (it needs only the
// running version), but there is no installer script to hand an update over to.

#include "update/system.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#ifndef KOVRA_PRODUCT_VERSION
#error "KOVRA_PRODUCT_VERSION must name the version written into the release"
#endif

namespace kd::update {

namespace {

const char* const kUnsupported = "A instalação automática de atualizações não é suportada neste sistema.";

// canInstallUpdates() answers false because startProcess() can only throw here.
class PosixSystem final : public OperatingSystem {
public:
    bool canInstallUpdates() const override { return false; }

    std::optional<std::string> environment(const std::string& name) const override {
        const char* value = std::getenv(name.c_str());
        // A variable that is set but empty gives an empty string, not nullopt.
        if (!value)
            return std::nullopt;
        return std::string(value);
    }

    std::string temporaryFolder() const override {
        std::error_code error;
        // The overload with an error code does not throw, so a missing temporary folder leads to
        // the fallback below.
        std::string folder = std::filesystem::temp_directory_path(error).string();
        if (error || folder.empty())
            folder = "/tmp";
        // "/var/tmp/" becomes "/var/tmp", while the root "/" keeps its only character.
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        return folder;
    }

    std::string executablePath() const override {
        std::error_code error;
        // The link exists only where a Linux-style /proc is mounted; elsewhere the result is an
        // empty string.
        const auto path = std::filesystem::read_symlink("/proc/self/exe", error);
        return error ? std::string() : path.string();
    }

    std::optional<std::string> executableVersion() const override {
        // Fixed at build time, so unlike the interface allows, it is never nullopt.
        return std::string(KOVRA_PRODUCT_VERSION);
    }

    std::int64_t microsecondsSinceEpoch() const override {
        return std::chrono::duration_cast<std::chrono::microseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    }

    void writeFile(const std::string& path, const std::string& bytes) override {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.flush();
        // A failed open or write leaves the stream in a failed state through the later calls, so
        // this one test after the flush covers all three steps.
        if (!out)
            throw SystemError("Não foi possível gravar o arquivo " + path + ".");
    }

    bool fileExists(const std::string& path) const override {
        std::error_code error;
        // A folder gives false, and so does a path that cannot be examined.
        return std::filesystem::is_regular_file(path, error);
    }

    ProcessId startProcess(const std::string&, const std::vector<std::string>&) override {
        throw SystemError(kUnsupported);
    }

    // No process can have been started, so there is none to end.
    void killProcess(ProcessId) override {}

    void exitProcess(int code) override { std::exit(code); }
};

} // namespace

std::unique_ptr<OperatingSystem> platformSystem() {
    return std::make_unique<PosixSystem>();
}

} // namespace kd::update
