#pragma once

// A session signed in and loaded over loopback HTTP from fixed answers, as the program loads it.
#include "api/api_client.h"
#include "app/home_screen_state.h"
#include "no_ui.h"

#include <httplib.h>

#include <QEventLoop>

#include <map>
#include <memory>
#include <string>
#include <thread>

namespace kd::bench {

// Signs in with `profile` (the answer of /auth/me) and loads the lists: `answers` maps a GET path to
// its body, every other GET answers "[]". Construct it only after the QCoreApplication.
class LoadedSession {
public:
    LoadedSession(std::string profile, std::map<std::string, std::string> answers)
        : m_profile(std::move(profile)), m_answers(std::move(answers)) {
        m_server.Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& r) {
            if (req.path == "/auth/me")
                return r.set_content(m_profile, "application/json");
            auto it = m_answers.find(req.path);
            r.set_content(it == m_answers.end() ? std::string("[]") : it->second, "application/json");
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        m_vault.values.insert(QStringLiteral("session_token"), QStringLiteral("t"));
        m_session = std::make_unique<kd::HomeScreenState>(
            new kd::ApiClient(kd::BaseUrl{QStringLiteral("http://127.0.0.1:%1").arg(m_port), {}}, m_vault,
                              m_preferences),
            m_ui);
    }
    ~LoadedSession() {
        m_session.reset();
        m_server.stop();
        m_thread.join();
    }
    LoadedSession(const LoadedSession&) = delete;
    LoadedSession& operator=(const LoadedSession&) = delete;

    kd::HomeScreenState& session() { return *m_session; }

    // Runs the sign-in load to its end; call it once the controllers are made.
    void load() {
        QEventLoop loop;
        bool done = false;
        run(m_session->initialize(), &done, &loop);
        if (!done)
            loop.exec();
    }

private:
    static QCoro::Task<void> run(QCoro::Task<void> task, bool* done, QEventLoop* loop) {
        co_await std::move(task);
        *done = true;
        loop->quit();
    }

    std::string m_profile;
    std::map<std::string, std::string> m_answers;
    httplib::Server m_server;
    int m_port = 0;
    std::thread m_thread;
    kd::MemoryVault m_vault;
    kd::MemoryPreferenceStore m_preferences;
    NoUi m_ui;
    std::unique_ptr<kd::HomeScreenState> m_session;
};

} // namespace kd::bench
