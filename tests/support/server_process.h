#pragma once

#include <gtest/gtest.h>

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace kd::test {

// The reference server on a free loopback port over a temporary, freshly seeded demo database
// (users dono/dono1234, tecnico/tecnico1234, ...). Stopped when destroyed.
class ServerProcess {
public:
    ServerProcess() = default;
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // The server program the tests were built with; empty when built without it.
    static QString program();

    // Seeds the database and starts `serve`; false (with `log` telling why) when either fails.
    bool start();

    const QString& origin() const { return m_origin; }
    const QString& log() const { return m_log; }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_origin;
    QString m_log;
};

// A test against the real server, started for each test; skipped when the tests were built without it.
class ServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (ServerProcess::program().isEmpty())
            GTEST_SKIP() << "built without the reference server";
        ASSERT_TRUE(server.start()) << server.log().toStdString();
    }

    ServerProcess server;
};

} // namespace kd::test
