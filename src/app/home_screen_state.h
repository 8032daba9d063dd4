#pragma once

#include "api/api_client.h"
#include "app/sign_in_form.h"
#include "app/tabs.h"
#include "common/json.h"
#include "common/record_list.h"

#include <QCoroTask>
#include <QDate>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QTimer>
#include <QVariant>

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kd {

class FormField;
class MainScreen;
class Ui;

// How long the JSON reader keeps its working buffers after a load of the lists.
inline constexpr int readerIdleMs = 30'000;

// The session of the one main screen, for the life of the application: the backend client, the
// profile, the six record lists and the selected tab. Each subsystem keeps its own tab's state (its
// searches and filters) and reads the session through these typed members. QML binds to its
// properties; operations are coroutines that talk to the screen only through the Ui port.
class HomeScreenState : public QObject {
    Q_OBJECT

    // What the sign-in card's fields hold.
    Q_PROPERTY(kd::SignInForm* signInForm READ signInFormObject CONSTANT)

    // Session state, redrawn on sessionChanged.
    Q_PROPERTY(bool loading READ loading NOTIFY sessionChanged)
    Q_PROPERTY(bool initialized READ initialized NOTIFY sessionChanged)
    Q_PROPERTY(bool signingIn READ signingIn NOTIFY sessionChanged)
    Q_PROPERTY(bool hasToken READ hasToken NOTIFY sessionChanged)
    Q_PROPERTY(QString companyName READ companyName NOTIFY sessionChanged)
    Q_PROPERTY(QString username READ username NOTIFY sessionChanged)
    Q_PROPERTY(QString role READ role NOTIFY sessionChanged)
    Q_PROPERTY(QString loadError READ loadErrorText NOTIFY sessionChanged)
    Q_PROPERTY(bool hasLoadError READ hasLoadError NOTIFY sessionChanged)
    Q_PROPERTY(bool listsOutdated READ listsOutdated NOTIFY sessionChanged)
    Q_PROPERTY(kd::Screen::ContentState contentState READ contentState NOTIFY sessionChanged)
    Q_PROPERTY(bool isOwner READ isOwner NOTIFY sessionChanged)

public:
    HomeScreenState(ApiClient* api, Ui& ui, QObject* parent = nullptr);
    ~HomeScreenState() override;

    ApiClient& api() { return *m_api; }
    Ui& ui() { return m_ui; }

    // --- operations -------------------------------------------------------------------------
    QCoro::Task<void> initialize();
    QCoro::Task<void> load();
    // "Atualizar" and "Tentar novamente": fetches the profile first when start-up could not.
    QCoro::Task<void> reload();
    QCoro::Task<void> signIn();
    QCoro::Task<void> signOut();
    void applyProfile(const Json& profile);

    // --- permission tests ---------------------------------------------------------------------
    Q_INVOKABLE bool can(const QString& code) const;
    bool can(const char* code) const { return can(QString::fromLatin1(code)); }
    Q_INVOKABLE bool hasModule(const QString& code) const;
    bool hasModule(const char* code) const { return hasModule(QString::fromLatin1(code)); }
    // Whether the profile opens the tab: its module, and one of its permissions.
    bool tabOpen(const TabInfo& tab) const;
    QList<int> availableTabIds() const;

    // Advanced by every sign-in and sign-out. An operation that began in an older generation changes
    // nothing when it resumes (see Operation).
    quint64 generation() const { return m_generation; }

    // --- shared screen pieces -----------------------------------------------------------------
    void message(const QString& text);
    // A modal dialog of plain fields; true only when "Salvar" closed it.
    QCoro::Task<bool> formDialog(QList<FormField*> fields);

    // --- entry points for QML (start an operation and return at once) -------------------------
    Q_INVOKABLE void startSignIn();
    Q_INVOKABLE void startSignOut();
    Q_INVOKABLE void startReload();

    // What the subsystems registered on the window: tab views, dialogs, actions, operations.
    MainScreen& screen() { return *m_screen; }
    const MainScreen& screen() const { return *m_screen; }

    // --- state --------------------------------------------------------------------------------
    bool loading() const { return m_loading; }
    bool initialized() const { return m_initialized; }
    bool signingIn() const { return m_signingIn; }
    bool hasToken() const { return m_api->sessionToken().has_value(); }
    bool profileLoaded() const { return m_profileLoaded; }
    const QString& companyName() const { return m_companyName; }
    const QString& username() const { return m_username; }
    std::optional<qint64> userId() const { return m_userId; }
    const QString& role() const { return m_role; }
    bool isOwner() const { return m_role == QLatin1String("owner"); }
    // The profile as the backend sent it (an empty object without one); profileChanged() when a new
    // one is applied or the session ends. Subsystems read their own settings from it.
    const Json& profile() const { return m_profile; }
    const QSet<QString>& modules() const { return m_modules; }
    const QSet<QString>& permissions() const { return m_permissions; }
    const std::optional<QString>& loadError() const { return m_loadError; }
    QString loadErrorText() const { return m_loadError.value_or(QString()); }
    bool hasLoadError() const { return m_loadError.has_value(); }
    // The last load failed while the lists loaded before stay on screen: they may be out of date, and
    // the screen says so (with loadError) until a load succeeds.
    bool listsOutdated() const;

    SignInForm& signInForm() { return *m_signInForm; }
    const SignInForm& signInForm() const { return *m_signInForm; }

    // What the content area shows.
    ContentState contentState() const;

    // The records loaded for a tab (empty for the reports).
    const RecordList& records(Tab tab) const { return m_lists.at(static_cast<size_t>(tab)); }
    const RecordList& orders() const { return records(OrdersTab); }
    const RecordList& customers() const { return records(CustomersTab); }
    const RecordList& equipment() const { return records(EquipmentTab); }
    const RecordList& products() const { return records(StockTab); }
    const RecordList& services() const { return records(ServicesTab); }
    const RecordList& nfeImports() const { return records(InvoicesTab); }
    // Bumped whenever any of the six lists changes.
    quint64 listsRevision() const { return m_listsRevision; }
    // The value listsRevision() had when this list last changed: a view whose records come from
    // this list rebuilds what it derives from them only when it moved.
    quint64 listRevision(Tab tab) const { return m_listRevisions.at(static_cast<size_t>(tab)); }
    // The backend's tag of the list as it was loaded, sent back on the next load so that an unchanged
    // list is neither sent nor read again; empty when there is none.
    const std::string& listTag(Tab tab) const { return m_listTags.at(static_cast<size_t>(tab)); }

    // Puts a record at the front of a list without a reload (a record registered from a form that
    // goes on before the next load).
    void prependRecord(Tab tab, const Json& record);

signals:
    void sessionChanged();
    // One list was replaced (emitted for each, once all are in place), then listsChanged() once.
    void listChanged(kd::Tab tab);
    void listsChanged();
    void profileChanged();

private:
    QCoro::Task<void> fetchProfile();
    void setLoadError(std::optional<QString> text);
    void resetProfile();
    bool primaryListsEmpty() const;
    void clearLists();
    void announceLists(const std::vector<Tab>& changed);
    // Forgets the tags of the lists: nothing loaded for one user is ever named to the backend for
    // another.
    void dropListTags();

    ApiClient* m_api;
    Ui& m_ui;

    SignInForm* signInFormObject() const { return m_signInForm; }
    SignInForm* m_signInForm;

    bool m_loading = false;
    bool m_initialized = false;
    bool m_signingIn = false;
    bool m_profileLoaded = false;
    QString m_companyName;
    QString m_username;
    std::optional<qint64> m_userId;
    QString m_role = QStringLiteral("employee");
    Json m_profile = Json::object();
    QSet<QString> m_modules;
    QSet<QString> m_permissions;
    std::optional<QString> m_loadError;
    quint64 m_generation = 0;

    std::array<RecordList, listCount> m_lists;
    std::array<std::string, listCount> m_listTags;
    std::array<quint64, listCount> m_listRevisions{};
    quint64 m_listsRevision = 0;
    // Loads are numbered as they start; each list remembers the load it was last taken from, so a
    // load that finishes after a newer one never puts its older answer (or its tag) in place.
    quint64 m_loadsStarted = 0;
    std::array<quint64, listCount> m_listLoads{};

    MainScreen* m_screen;
    // Lets the JSON reader's working buffers go once no load has come for a while: the loads of a
    // run of actions reuse them, a quiet session does not keep them.
    QTimer m_readerIdle;
};

} // namespace kd
