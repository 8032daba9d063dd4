// `serve --updates-dir DIR`: the published release files at /updates/windows/<file>, public, and
// nothing but the plain files of DIR/windows, whatever the request's path tries.
#include "support.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <thread>

using namespace kovra::test;
namespace fs = std::filesystem;

namespace {

// The status and body of one request sent exactly as written (no client normalises its target).
Reply rawGet(int port, const std::string& target) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A server that keeps the connection open ends the read loop with an error after 10 s of
    // silence instead of hanging the test.
    timeval limit{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    // Stays at status 0 when connecting fails or the answer has no complete head. Headers and
    // content type are not filled in.
    Reply reply;
    if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0) {
        const std::string request =
            "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
        send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        std::string in;
        char buf[65536];
        for (ssize_t n; (n = recv(fd, buf, sizeof buf, 0)) > 0;)
            in.append(buf, static_cast<size_t>(n));
        const size_t head = in.find("\r\n\r\n");
        // The code in a status line such as "HTTP/1.1 404" sits at offsets 9 to 11, hence the + 9
        // and the check for more than 12 bytes. The body starts after the four characters that end
        // the head.
        if (in.size() > 12 && head != std::string::npos) {
            reply.status = std::atoi(in.c_str() + 9);
            reply.body = in.substr(head + 4);
        }
    }
    close(fd);
    return reply;
}

void write(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

class UpdateFilesTest : public ::testing::Test {
protected:
    // The tree is complete before the server starts, and the tests of the suite share both. The
    // contents secret, outside and inner are the words the refusal test looks for in the answers.
    static void SetUpTestSuite() {
        dir = new TempDir();
        const fs::path updates = dir->path / "updates";
        fs::create_directories(updates / "windows" / "sub");
        write(updates / "windows" / "latest.json", manifest);
        write(updates / "windows" / "kovra-dunel-1.5.0.exe", installer);
        write(updates / "windows" / ".hidden", "hidden");
        write(updates / "windows" / "sub" / "inner.exe", "inner");
        write(updates / "secret.txt", "secret");
        write(dir->path / "outside.json", "outside");
        fs::create_symlink(dir->path / "outside.json", updates / "windows" / "link.json");
        fs::create_symlink(updates / "windows" / "latest.json", updates / "windows" / "alias.json");
        server = new ServerProcess(dir->path / "kovra.db", {"--updates-dir", updates.string()});
    }
    static void TearDownTestSuite() {
        // The server keeps its database and log in dir, so it has to stop first.
        delete server;
        delete dir;
    }

    static inline TempDir* dir = nullptr;
    static inline ServerProcess* server = nullptr;
    static inline const std::string manifest =
        R"({"version": "1.5.0", "installer_url": "https://x/updates/windows/kovra-dunel-1.5.0.exe"})";
    // The length is given because the text holds zero bytes, at which a plain C string would end:
    // ten bytes before the space and the six of " bytes" make 16.
    static inline const std::string installer = std::string("MZ\x90\0\x03\0\0\0\xff\xfe bytes", 16);
};

TEST_F(UpdateFilesTest, ServesThePublishedFilesWithoutAuthorisation) {
    Api api(server->port());
    const Reply latest = api.get("/updates/windows/latest.json");
    EXPECT_EQ(latest.status, 200);
    EXPECT_EQ(latest.body, manifest);
    EXPECT_EQ(latest.contentType, "application/json; charset=utf-8");

    const Reply exe = api.get("/updates/windows/kovra-dunel-1.5.0.exe", "not-a-token");
    EXPECT_EQ(exe.status, 200);
    EXPECT_EQ(exe.body, installer);
    EXPECT_EQ(exe.contentType, "application/octet-stream");
}

TEST_F(UpdateFilesTest, NothingOutsideThePlainFilesOfTheFolder) {
    // Besides missing names and other folders, the list covers climbing out with dots, encoded or
    // not, subfolders, hidden files, links, an encoded zero byte and absolute paths.
    const char* targets[] = {
        "/updates/windows/missing.exe",
        "/updates/windows/",
        "/updates/windows",
        "/updates/windows/..",
        "/updates/windows/../secret.txt",
        "/updates/windows/..%2fsecret.txt",
        "/updates/windows/..%2Fsecret.txt",
        "/updates/windows/%2e%2e%2fsecret.txt",
        "/updates/windows/%2e%2e/secret.txt",
        "/updates/windows/..\\secret.txt",
        "/updates/windows/sub",
        "/updates/windows/sub/inner.exe",
        "/updates/windows/sub%2finner.exe",
        "/updates/windows/.hidden",
        "/updates/windows/link.json",  // a symbolic link out of the folder
        "/updates/windows/alias.json", // nor one that stays inside
        "/updates/windows/latest.json%00.exe",
        "/updates/windows//etc/passwd",
        "/updates/windows/%2fetc%2fpasswd",
        "/updates/secret.txt",
        "/updates/linux/latest.json",
    };
    for (const char* target : targets) {
        SCOPED_TRACE(target);
        const Reply r = rawGet(server->port(), target);
        EXPECT_TRUE(r.status == 404 || r.status == 400) << r.status;
        EXPECT_EQ(r.body.find("secret"), std::string::npos);
        EXPECT_EQ(r.body.find("outside"), std::string::npos);
        EXPECT_EQ(r.body.find("inner"), std::string::npos);
    }
    // The same raw request reaches a published file, so the refusals above are the route's own.
    EXPECT_EQ(rawGet(server->port(), "/updates/windows/latest.json").body, manifest);
}

// Reads the resident memory that Linux reports: from "VmRSS:   5120 kB" the first six characters
// are dropped, and stol skips the spaces and stops at the unit, giving 5120. The result is -1 when
// the process or the line is not there.
long residentKb(int pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

// An installer is sent from the disk piece by piece: twenty clients that ask for a 60 MB installer and
// stop reading hold a few pieces each, not the file; a client that reads gets every byte.
TEST_F(UpdateFilesTest, StalledDownloadsHoldLittleMemory) {
    const fs::path big = dir->path / "updates" / "windows" / "kovra-dunel-9.9.9.exe";
    std::string bytes(60u << 20, '\0');
    // The bytes vary with their position, so a lost or misplaced piece shows in the comparison at
    // the end.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
    write(big, bytes);
    const long before = residentKb(server->pid());
    ASSERT_GT(before, 0);

    std::vector<int> stalled;
    for (int i = 0; i < 20; ++i) {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        // A small receive buffer, set before connecting, makes the client's window fill early, so
        // most of the unread file has to wait on the server's side.
        const int small = 4096;
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(server->port()));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
        const std::string request = "GET /updates/windows/kovra-dunel-9.9.9.exe HTTP/1.1\r\nHost: x\r\n\r\n";
        send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        stalled.push_back(fd);
    }
    // Every answer under way (its line is logged as it starts), then the server's memory settled.
    auto started = [&] {
        // Counts the log lines of successful answers for this file; moving at past each match
        // keeps a line from being counted twice.
        size_t n = 0, at = 0;
        const std::string log = server->log(), line = "GET /updates/windows/kovra-dunel-9.9.9.exe 200 ";
        while ((at = log.find(line, at)) != std::string::npos) {
            ++n;
            at += line.size();
        }
        return n;
    };
    for (int i = 0; i < 400 && started() < 20; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    EXPECT_EQ(started(), 20u);
    long after = residentKb(server->pid());
    // Samples 100 ms apart until two agree, for at most 20 rounds, so that growth still going on
    // is included.
    for (int i = 0; i < 20; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const long now = residentKb(server->pid());
        if (now == after)
            break;
        after = now;
    }
    // 20 * 1024 kB is 20 MB in all, or 1 MB for each client. Holding the whole file for each would
    // take about 1200 MB.
    EXPECT_LT(after - before, 20 * 1024) << "kB grown by 20 stalled downloads of 60 MB";

    // Fetched while the stalled connections are still open, so they must not keep a reading client
    // from being served.
    const Reply whole = Api(server->port()).get("/updates/windows/kovra-dunel-9.9.9.exe");
    EXPECT_EQ(whole.status, 200);
    EXPECT_EQ(whole.body.size(), bytes.size());
    // Comparing inside EXPECT_TRUE keeps a failure from printing both 60 MB strings, as EXPECT_EQ
    // could.
    EXPECT_TRUE(whole.body == bytes) << "the bytes read back differ from the file";
    for (int fd : stalled)
        close(fd);
    fs::remove(big);
}

TEST(UpdateFilesOff, WithoutTheOptionNothingIsServed) {
    TempDir dir;
    ServerProcess plain(dir.path / "kovra.db");
    EXPECT_EQ(Api(plain.port()).get("/updates/windows/latest.json").status, 404);
}

} // namespace
