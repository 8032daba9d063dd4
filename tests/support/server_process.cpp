/*
 * Runs the server program as a child process for tests: a first run fills a new database, a second
 * one serves it, and the address is read from what that second run prints on its error output. The
 * seed run must end with exit code 0 before the server is started on the same file.
 */
#include "support/server_process.h"

#include <QRegularExpression>
#include <QTest>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace kd::test {

namespace {
// The server dies with the test program, also when the program crashes or ctest kills it on a timeout.
void dieWithParent(QProcess& process) {
    // Read before the fork. If the test program dies before prctl takes effect, no signal comes,
    // and the child can tell only by its changed parent id.
    const pid_t parent = getpid();
    process.setChildProcessModifier([parent] {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            _exit(127);
    });
}
} // namespace

ServerProcess::~ServerProcess() {
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(5000))
        m_process.kill();
}

QString ServerProcess::program() {
#ifdef KOVRA_SERVER_PATH
    return QStringLiteral(KOVRA_SERVER_PATH);
#else
    return {};
#endif
}

bool ServerProcess::start() {
    const QString serverPath = program();
    if (serverPath.isEmpty() || !m_dir.isValid()) {
        m_log = QStringLiteral("no server program or no temporary folder");
        return false;
    }
    const QString db = m_dir.filePath(QStringLiteral("demo.db"));
    QProcess seed;
    dieWithParent(seed);
    seed.start(serverPath, {QStringLiteral("seed-demo"), QStringLiteral("--db"), db});
    if (!seed.waitForFinished(60000) || seed.exitCode() != 0) {
        m_log = QString::fromUtf8(seed.readAllStandardError());
        return false;
    }
    dieWithParent(m_process);
    // Port 0 lets the system pick a free port, so the real one is known only from the line the
    // server prints.
    m_process.start(serverPath, {QStringLiteral("serve"), QStringLiteral("--db"), db,
                                 QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")});
    static const QRegularExpression listening(QStringLiteral("listening on (http://[0-9.]+:[0-9]+)"));
    QTest::qWaitFor(
        [this] {
            // Output can arrive in pieces, so the whole log so far is searched, not just the
            // latest part.
            m_log += QString::fromUtf8(m_process.readAllStandardError());
            if (const auto match = listening.match(m_log); match.hasMatch())
                m_origin = match.captured(1);
            // A server that ends early stops the wait before the 20 seconds are over.
            return !m_origin.isEmpty() || m_process.state() == QProcess::NotRunning;
        },
        20000);
    return !m_origin.isEmpty();
}

} // namespace kd::test
