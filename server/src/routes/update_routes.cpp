#include "routes/update_routes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kovra::server {

namespace {

// Installers are tens of megabytes; anything far beyond is not a release.
constexpr off_t kMaxFileBytes = off_t(1) << 30;

bool endsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The whole regular file at `path`, or none. A symbolic link is not followed, even when one takes the
// file's place after the name was checked.
std::optional<std::string> readRegularFile(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    std::optional<std::string> content;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= kMaxFileBytes) {
        std::string bytes(static_cast<size_t>(info.st_size), '\0');
        size_t done = 0;
        bool ok = true;
        while (done < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
            if (n <= 0) {
                ok = false;
                break;
            }
            done += static_cast<size_t>(n);
        }
        if (ok)
            content = std::move(bytes);
    }
    ::close(fd);
    return content;
}

} // namespace

bool isPublishedFileName(const std::string& name) {
    if (name.empty() || name.size() > 200 || name[0] == '.')
        return false;
    for (const char c : name) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                             c == '.' || c == '_' || c == '-';
        if (!allowed)
            return false;
    }
    return true;
}

void registerUpdateRoutes(Router& r, const std::filesystem::path& updatesDir) {
    const std::filesystem::path folder = updatesDir / "windows";
    r.get(R"(/updates/windows/([^/]+))",
          [folder](Call& c) {
              const std::string name = c.http.matches.size() > 1 ? c.http.matches[1].str() : "";
              if (!isPublishedFileName(name))
                  fail(404, defaultDetail(404));
              auto content = readRegularFile(folder / name);
              if (!content)
                  fail(404, defaultDetail(404));
              c.res.status = 200;
              c.res.set_header("X-Content-Type-Options", "nosniff");
              // A new release replaces the manifest under the same name.
              if (endsWith(name, ".json"))
                  c.res.set_header("Cache-Control", "no-cache");
              c.res.set_content(std::move(*content), endsWith(name, ".json")
                                                         ? "application/json; charset=utf-8"
                                                         : "application/octet-stream");
          },
          false);
}

} // namespace kovra::server
