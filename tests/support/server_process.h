#pragma once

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

    // Seeds the database and starts `serve`; false (with `log` telling why) when either fails.
    bool start(const QString& serverPath);

    const QString& origin() const { return m_origin; }
    const QString& log() const { return m_log; }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_origin;
    QString m_log;
};

} // namespace kd::test
