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

// The regular file at `path`, open for reading, or none. A symbolic link is not followed, even when one
// takes the file's place after the name was checked. The answer reads it piece by piece as the client
// takes it, so an installer is never held whole in memory.
std::shared_ptr<OpenFile> openRegularFile(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return nullptr;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > kMaxFileBytes) {
        ::close(fd);
        return nullptr;
    }
    return std::make_shared<OpenFile>(fd, static_cast<uint64_t>(info.st_size));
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
              auto file = openRegularFile(folder / name);
              if (!file)
                  fail(404, defaultDetail(404));
              c.res.status = 200;
              c.res.set_header("X-Content-Type-Options", "nosniff");
              // A new release replaces the manifest under the same name.
              if (endsWith(name, ".json"))
                  c.res.set_header("Cache-Control", "no-cache");
              c.res.contentType =
                  endsWith(name, ".json") ? "application/json; charset=utf-8" : "application/octet-stream";
              c.res.file = std::move(file);
          },
          false);
}

} // namespace kovra::server
