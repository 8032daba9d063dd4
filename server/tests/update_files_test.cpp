// `serve --updates-dir DIR`: the published release files at /updates/windows/<file>, public, and
// nothing but the plain files of DIR/windows, whatever the request's path tries.
#include "support.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>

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
    timeval limit{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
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
        delete server;
        delete dir;
    }

    static inline TempDir* dir = nullptr;
    static inline ServerProcess* server = nullptr;
    static inline const std::string manifest =
        R"({"version": "1.5.0", "installer_url": "https://x/updates/windows/kovra-dunel-1.5.0.exe"})";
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

TEST(UpdateFilesOff, WithoutTheOptionNothingIsServed) {
    TempDir dir;
    ServerProcess plain(dir.path / "kovra.db");
    EXPECT_EQ(Api(plain.port()).get("/updates/windows/latest.json").status, 404);
}

} // namespace
