#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kovra::server {

// One captured group of a route's pattern.
struct PathMatch {
    std::string text;
    const std::string& str() const { return text; }
};

// A request as the routes read it, independent of the HTTP library underneath. The member names are
// the ones the route files use.
struct Request {
    std::string method;
    std::string path;  // percent-decoded, without the query
    std::string query; // as received, after the "?"
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::string remote_addr;
    std::vector<PathMatch> matches; // the whole path first, then each group

    // Header names compare without case.
    std::string get_header_value(const std::string& name) const;
    bool has_param(const std::string& key) const;
    // The first value of a query key, decoded ("+" is a space); empty when absent.
    std::string get_param_value(const std::string& key) const;
};

// An open file whose bytes an answer sends, read in pieces while the answer is written, so a large
// file never sits whole in memory. Closed with the last owner.
class OpenFile {
public:
    OpenFile(int fd, uint64_t size) : fd_(fd), size_(size) {}
    ~OpenFile();
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    int fd() const { return fd_; }
    uint64_t size() const { return size_; }

private:
    int fd_;
    uint64_t size_;
};

struct Response {
    int status = 200;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers; // besides Content-Type and Content-Length
    std::string contentType;
    // A body shared with the answer cache, sent instead of `body` when set.
    std::shared_ptr<const std::string> keptBody;
    // A body sent from a file instead of `body`, when set.
    std::shared_ptr<OpenFile> file;
    // A token the answer hands out (never sent as a header): the server takes requests that carry it
    // for a signed-in user's from the first one.
    std::string issuedToken;

    void set_header(const std::string& name, const std::string& value);
    void set_content(std::string text, const std::string& type) {
        body = std::move(text);
        contentType = type;
    }
};

// An error answer: its status and a JSON body {"detail": …}.
void sendError(Response& res, int status, const std::string& detail);
// The detail of an answer that no route wrote: 400, 404, 413, 429, 431, 503 ...
std::string defaultDetail(int status);

// The path as it may be written to the log: tracking tokens hidden; blanks, control characters and
// bytes outside ASCII written as %XX, so a path can never add to its log line.
std::string loggablePath(const std::string& path);

// Percent-decoding; with `plusIsSpace` a "+" reads as a blank, as in a query. Malformed escapes stay.
std::string percentDecode(std::string_view text, bool plusIsSpace);

} // namespace kovra::server
