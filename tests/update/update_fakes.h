#pragma once

#include "common/errors.h"
#include "update/system.h"
#include "update/update_clock.h"
#include "update/update_transport.h"

#include <QCoroTimer>
#include <QPointer>
#include <QTimer>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kd::test {

// A clock that the test moves: pauses pass at once (still asynchronously, as real ones do) and move
// the time forward; deadlines fire when the time passes them.
class FakeClock final : public UpdateClock {
public:
    QCoro::Task<void> sleep(std::chrono::milliseconds pause) override {
        sleeps.push_back(pause);
        QTimer next;
        next.setSingleShot(true);
        next.start(0);
        co_await next;
        advance(pause);
    }

    std::unique_ptr<QObject> deadline(std::chrono::milliseconds limit,
                                      std::function<void()> expire) override {
        auto handle = std::make_unique<QObject>();
        deadlineLimits.push_back(limit);
        m_deadlines.push_back({now + limit, std::move(expire), handle.get()});
        return handle;
    }

    void advance(std::chrono::milliseconds step) {
        now += step;
        auto due = std::move(m_deadlines);
        m_deadlines.clear();
        for (auto& deadline : due) {
            if (!deadline.handle)
                continue;
            if (deadline.at <= now)
                deadline.expire();
            else
                m_deadlines.push_back(std::move(deadline));
        }
    }

    std::chrono::milliseconds now{0};
    std::vector<std::chrono::milliseconds> sleeps;
    std::vector<std::chrono::milliseconds> deadlineLimits;

private:
    struct Deadline {
        std::chrono::milliseconds at;
        std::function<void()> expire;
        QPointer<QObject> handle;
    };
    std::vector<Deadline> m_deadlines;
};

// A Windows machine in memory: its environment, the files written, the processes started and killed,
// and how the application ended.
class FakeSystem final : public update::OperatingSystem {
public:
    bool installs = true;
    std::map<std::string, std::string> environmentValues{{"WINDIR", "C:\\Windows"},
                                                         {"TEMP", "C:\\Users\\ana\\AppData\\Local\\Temp"}};
    std::string temp = "C:\\Users\\ana\\AppData\\Local\\Temp";
    std::string exe = "C:\\Program Files\\Kovra Dunel\\velmora.exe";
    std::optional<std::string> version = std::string("1.4.2+17");
    std::int64_t stamp = 1765850400123456;

    std::map<std::string, std::string> files;
    std::vector<std::string> written; // paths in the order written
    // A write to a path ending so fails with the system's text.
    std::string failWritingSuffix;

    // The ready marker "appears" at this check of its existence (1 is the first); 0: never.
    int readyAtCheck = 0;
    mutable int readyChecks = 0;

    struct Started {
        std::string program;
        std::vector<std::string> arguments;
    };
    std::vector<Started> started;
    std::vector<ProcessId> killed;
    std::optional<int> exitCode;

    bool canInstallUpdates() const override { return installs; }
    std::optional<std::string> environment(const std::string& name) const override {
        const auto found = environmentValues.find(name);
        if (found == environmentValues.end())
            return std::nullopt;
        return found->second;
    }
    std::string temporaryFolder() const override { return temp; }
    std::string executablePath() const override { return exe; }
    std::optional<std::string> executableVersion() const override { return version; }
    std::int64_t microsecondsSinceEpoch() const override { return stamp; }

    void writeFile(const std::string& path, const std::string& bytes) override {
        if (!failWritingSuffix.empty() && path.size() >= failWritingSuffix.size() &&
            path.compare(path.size() - failWritingSuffix.size(), failWritingSuffix.size(),
                         failWritingSuffix) == 0)
            throw update::SystemError("Não foi possível criar o arquivo " + path + ": Acesso negado.");
        files[path] = bytes;
        written.push_back(path);
    }
    bool fileExists(const std::string& path) const override {
        if (path.size() > 6 && path.compare(path.size() - 6, 6, ".ready") == 0) {
            ++readyChecks;
            return readyAtCheck > 0 && readyChecks >= readyAtCheck;
        }
        return files.count(path) > 0;
    }
    ProcessId startProcess(const std::string& program, const std::vector<std::string>& arguments) override {
        started.push_back({program, arguments});
        return 4000 + started.size();
    }
    void killProcess(ProcessId process) override { killed.push_back(process); }
    void exitProcess(int code) override { exitCode = code; }
};

// A network that answers each address from the test's table and records what was asked.
class FakeTransport final : public UpdateTransport {
public:
    struct Call {
        QUrl url;
        std::chrono::milliseconds limit;
    };
    std::vector<Call> calls;
    std::map<QString, HttpAnswer> answers; // by address
    std::map<QString, QString> failures;   // by address: the failure's text

    QCoro::Task<HttpAnswer> get(QUrl url, std::chrono::milliseconds limit) override {
        calls.push_back({url, limit});
        QTimer next;
        next.setSingleShot(true);
        next.start(0);
        co_await next;
        const QString key = url.toString(QUrl::FullyEncoded);
        if (const auto failure = failures.find(key); failure != failures.end())
            throw Error(failure->second);
        // A copy: co_return would move out of the table otherwise.
        if (const auto answer = answers.find(key); answer != answers.end()) {
            HttpAnswer copy = answer->second;
            co_return copy;
        }
        co_return HttpAnswer{404, "application/json", R"({"detail": "Recurso não encontrado."})"};
    }
};

} // namespace kd::test
