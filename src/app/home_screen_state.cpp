#include "app/home_screen_state.h"

#include "app/access.h"
#include "app/dialog_form.h"
#include "app/lists_seen.h"
#include "app/main_screen.h"
#include "app/operation.h"
#include "app/tabs.h"
#include "app/ui.h"
#include "common/answers.h"
#include "common/errors.h"
#include "common/json_reader.h"

#include <array>

namespace kd {

namespace {

QSet<QString> textSet(const Json& value) {
    QSet<QString> out;
    if (!value.is_array())
        return out;
    for (const auto& element : value)
        out.insert(textForm(element));
    return out;
}

} // namespace

HomeScreenState::HomeScreenState(ApiClient* api, Ui& ui, QObject* parent)
    : QObject(parent), m_api(api), m_ui(ui), m_signInForm(new SignInForm(this)), m_screen(new MainScreen(*this)) {
    // The client is a child so that, when the session goes away, running requests end after every
    // QPointer to the session has already been cleared.
    m_api->setParent(this);
    connect(m_api, &ApiClient::sessionTokenChanged, this, &HomeScreenState::sessionChanged);
    m_readerIdle.setSingleShot(true);
    m_readerIdle.setInterval(readerIdleMs);
    connect(&m_readerIdle, &QTimer::timeout, this, [] { releaseJsonReader(); });
}

HomeScreenState::~HomeScreenState() = default;

void HomeScreenState::setLoadError(std::optional<QString> text) {
    m_loadError = std::move(text);
    emit sessionChanged();
}

// --- profile and permissions ------------------------------------------------------------------

bool HomeScreenState::can(const QString& code) const {
    return m_role == QLatin1String("owner") || m_permissions.contains(code);
}

bool HomeScreenState::hasModule(const QString& code) const {
    return m_modules.contains(code);
}

bool HomeScreenState::tabOpen(const TabInfo& tab) const {
    if (tab.module && !hasModule(tab.module))
        return false;
    if (tab.anyPermission.empty())
        return true;
    for (const char* code : tab.anyPermission) {
        if (can(code))
            return true;
    }
    return false;
}

QList<int> HomeScreenState::availableTabIds() const {
    QList<int> ids;
    for (const auto& tab : tabTable()) {
        if (tabOpen(tab))
            ids << tab.id;
    }
    return ids;
}

void HomeScreenState::applyProfile(const Json& profile) {
    const Json& company = field(profile, "company_name");
    m_companyName = company.is_null() ? QString() : textForm(company);
    if (const Json& name = field(profile, "username"); !name.is_null())
        m_username = textForm(name);
    if (const auto id = intValue(field(profile, "user_id")))
        m_userId = id;
    const Json& role = field(profile, "role");
    m_role = role.is_null() ? QStringLiteral("employee") : textForm(role);
    m_modules = textSet(field(profile, "modules"));
    m_permissions = textSet(field(profile, "permissions"));
    m_profile = profile.is_object() ? profile : Json::object();
    m_profileLoaded = true;

    emit profileChanged();
    emit sessionChanged();
}

void HomeScreenState::resetProfile() {
    m_companyName.clear();
    m_username.clear();
    m_userId.reset();
    m_role = QStringLiteral("employee");
    m_modules.clear();
    m_permissions.clear();
    m_profile = Json::object();
    m_profileLoaded = false;
    emit profileChanged();
}

// --- start-up, loading, sign-in ---------------------------------------------------------------

QCoro::Task<void> HomeScreenState::fetchProfile() {
    const Lifetime life(*this, this);
    const Json profile = co_await m_api->request(QStringLiteral("/auth/me"));
    if (!life.alive())
        co_return;
    applyProfile(requireObject(profile, QStringLiteral("o perfil")));
}

QCoro::Task<void> HomeScreenState::initialize() {
    const Lifetime life(*this, this);
    try {
        co_await m_api->restore();
        if (!life.alive())
            co_return;
        m_signInForm->setUserText(m_api->savedUsername());
        if (!m_api->configError().isEmpty())
            setLoadError(m_api->configError());
        if (hasToken()) {
            bool rejected = false;
            try {
                co_await fetchProfile();
                if (!life.alive())
                    co_return;
                co_await load();
            } catch (const std::exception& error) {
                if (!life.alive())
                    co_return;
                const QString text = errorText(error);
                rejected = text.contains(QLatin1String("401"));
                if (!rejected)
                    setLoadError(stripException(text));
            }
            if (rejected)
                co_await m_api->clearToken();
        }
    } catch (const std::exception& error) {
        if (!life.alive())
            co_return;
        setLoadError(stripException(errorText(error)));
    }
    if (!life.ownerAlive())
        co_return;
    m_initialized = true;
    emit sessionChanged();
}

QCoro::Task<void> HomeScreenState::load() {
    const Lifetime life(*this, this);
    const quint64 loadNumber = ++m_loadsStarted;
    m_loading = true;
    m_loadError.reset();
    emit sessionChanged();

    // Every list the profile opens is asked for at once, each with the tag of the list held (the
    // backend then answers an unchanged list with its tag alone); the answers are taken in tab order.
    std::array<std::optional<QCoro::Task<ApiClient::ListAnswer>>, listCount> requests;
    std::array<std::string, listCount> sent;
    for (const auto& tab : tabTable()) {
        if (tab.path && tabOpen(tab)) {
            const auto i = static_cast<size_t>(tab.id);
            sent[i] = m_listTags[i];
            requests.at(i).emplace(m_api->requestList(QString::fromLatin1(tab.path), sent[i]));
        }
    }

    // A list not replaced is kept as it is: unchanged, or already empty behind a closed gate.
    std::array<std::optional<RecordList>, listCount> lists;
    std::array<std::optional<std::string>, listCount> tags;
    std::optional<QString> failure;
    const auto take = [&](size_t i, ApiClient::ListAnswer& answer) {
        if (answer.unchanged) {
            tags[i] = std::move(answer.tag);
            return;
        }
        if (!answer.records)
            requireArray(answer.value,
                         QStringLiteral("a lista de ") + QString::fromUtf16(tabInfo(int(i)).listName));
        lists[i].emplace(std::move(*answer.records));
        tags[i] = std::move(answer.tag);
    };
    for (size_t i = 0; i < requests.size(); ++i) {
        if (!requests[i]) {
            tags[i].emplace();
            if (!m_lists[i].empty())
                lists[i].emplace();
            continue;
        }
        try {
            ApiClient::ListAnswer answer = co_await std::move(*requests[i]);
            if (!failure)
                take(i, answer);
        } catch (const std::exception& error) {
            if (!failure)
                failure = stripException(errorText(error));
        }
        if (!life.ownerAlive())
            co_return;
    }
    // An unchanged answer names the list that was held when the request left. When the list held now
    // is another one (a newer load or an edit replaced it meanwhile), "unchanged" says nothing about
    // it: the list is asked for again, whole.
    for (const auto& tab : tabTable()) {
        if (!tab.path)
            continue;
        const auto i = static_cast<size_t>(tab.id);
        if (failure || !life.alive() || !requests.at(i) || lists[i] || !tags[i] ||
            m_listTags[i] == sent[i] || m_listLoads[i] > loadNumber)
            continue;
        try {
            ApiClient::ListAnswer answer = co_await m_api->requestList(QString::fromLatin1(tab.path), {});
            if (!life.ownerAlive())
                co_return;
            take(i, answer);
        } catch (const std::exception& error) {
            if (!life.ownerAlive())
                co_return;
            failure = stripException(errorText(error));
        }
    }
    // The answers are read; the reader's buffers (several times the largest answer) wait for the next
    // load only a short while.
    m_readerIdle.start();
    // Somebody signed in or out meanwhile: these lists belong to a session that has ended.
    if (!life.alive())
        co_return;

    if (failure) {
        m_loadError = failure;
    } else {
        // An unchanged list counts as replaced: all six stand as the backend has them now. A list that a
        // newer load already replaced stays as that load left it.
        std::vector<Tab> changed;
        for (size_t i = 0; i < lists.size(); ++i) {
            if (!tags[i] || m_listLoads[i] > loadNumber)
                continue;
            m_listLoads[i] = loadNumber;
            m_listTags[i] = std::move(*tags[i]);
            if (!lists[i])
                continue;
            if (changed.empty())
                ++m_listsRevision;
            changed.push_back(Tab(i));
            m_lists[i] = std::move(*lists[i]);
            m_listRevisions[i] = m_listsRevision;
        }
        announceLists(changed);
    }
    m_loading = false;
    emit sessionChanged();
}

QCoro::Task<void> HomeScreenState::reload() {
    const Lifetime life(*this, this);
    if (m_profileLoaded || !hasToken()) {
        co_await load();
        co_return;
    }
    m_loading = true;
    m_loadError.reset();
    emit sessionChanged();
    bool rejected = false;
    try {
        co_await fetchProfile();
        if (!life.alive())
            co_return;
        co_await load();
    } catch (const std::exception& error) {
        if (!life.alive())
            co_return;
        const QString text = errorText(error);
        m_loading = false;
        rejected = text.contains(QLatin1String("401"));
        setLoadError(rejected ? std::nullopt : std::optional<QString>(stripException(text)));
    }
    if (rejected)
        co_await signOut();
}

QCoro::Task<void> HomeScreenState::signIn() {
    // A new session begins: nothing started before it may change what it shows.
    ++m_generation;
    const Lifetime life(*this, this);
    dropListTags();
    m_signingIn = true;
    emit sessionChanged();
    try {
        co_await m_api->saveUsername(m_signInForm->userText());
        const Json body{{"username", m_signInForm->userText().trimmed().toStdString()},
                        {"password", m_signInForm->passwordText().toStdString()}};
        const Json answer =
            co_await m_api->request(QStringLiteral("/auth/login"), QStringLiteral("POST"), body);
        if (!life.alive())
            co_return;
        const Json& token = field(answer, "access_token");
        if (!token.is_string())
            fail(QStringLiteral("Resposta inválida da API: o login não trouxe um token de acesso."));
        co_await m_api->saveToken(QString::fromStdString(token.get<std::string>()));
        if (!life.alive())
            co_return;
        applyProfile(answer);
        setLoadError(std::nullopt);
        co_await load();
    } catch (const std::exception& error) {
        if (!life.alive())
            co_return;
        message(stripException(errorText(error)));
    }
    if (!life.alive())
        co_return;
    m_signingIn = false;
    emit sessionChanged();
}

QCoro::Task<void> HomeScreenState::signOut() {
    // Whatever is still running for the user who leaves changes nothing from here on.
    ++m_generation;
    dropListTags();
    m_readerIdle.stop();
    releaseJsonReader();
    const Lifetime life(*this, this);
    try {
        co_await m_api->clearToken();
    } catch (const std::exception& error) {
        if (life.alive())
            message(stripException(errorText(error)));
    }
    if (!life.alive())
        co_return;
    resetProfile();
    clearLists();
    m_loadError.reset();
    m_loading = false;
    m_signingIn = false;
    // On a shared shop computer the next person must not sign in as the one who left.
    m_signInForm->setPasswordText(QString());
    emit sessionChanged();
}

void HomeScreenState::clearLists() {
    // Swapped out rather than cleared, so the memory of the records goes too.
    for (auto& list : m_lists)
        list = RecordList();
    dropListTags();
    ++m_listsRevision;
    m_listRevisions.fill(m_listsRevision);
    std::vector<Tab> all;
    for (int i = 0; i < listCount; ++i)
        all.push_back(Tab(i));
    announceLists(all);
}

void HomeScreenState::announceLists(const std::vector<Tab>& changed) {
    if (changed.empty())
        return;
    // Every list is in place before anyone hears of one: a view that reads two lists sees both new.
    for (const Tab tab : changed)
        emit listChanged(tab);
    emit listsChanged();
}

void HomeScreenState::dropListTags() {
    for (auto& tag : m_listTags)
        tag.clear();
}

void HomeScreenState::prependRecord(Tab tab, const Json& record) {
    const auto i = static_cast<size_t>(tabInfo(tab).id);
    if (i >= listCount)
        return;
    m_lists.at(i).prepend(record);
    // The list held is no longer the one its tag names.
    m_listTags.at(i).clear();
    ++m_listsRevision;
    m_listRevisions.at(i) = m_listsRevision;
    announceLists({tab});
}

bool ListsSeen::changed(const HomeScreenState& session) {
    bool moved = !m_seen;
    for (size_t i = 0; i < m_tabs.size(); ++i) {
        const quint64 now = session.listRevision(m_tabs[i]);
        if (m_seen && m_revisions[i] != now)
            moved = true;
        m_revisions[i] = now;
    }
    m_seen = true;
    return moved;
}

// --- shared pieces ----------------------------------------------------------------------------

void HomeScreenState::message(const QString& text) {
    m_ui.message(text);
}

QCoro::Task<bool> HomeScreenState::formDialog(QList<FormField*> fields) {
    FieldsForm form(std::move(fields));
    co_return co_await m_ui.showDialog(&form);
}

// --- QML entry points -------------------------------------------------------------------------

void HomeScreenState::startSignIn() {
    signIn();
}
void HomeScreenState::startSignOut() {
    signOut();
}
void HomeScreenState::startReload() {
    reload();
}

// --- what the screen shows --------------------------------------------------------------------

bool HomeScreenState::primaryListsEmpty() const {
    // The equipment list alone does not count: it is only ever shown beside its customers.
    return orders().empty() && customers().empty() && products().empty() && services().empty() &&
           nfeImports().empty();
}

ContentState HomeScreenState::contentState() const {
    if (!m_initialized)
        return Screen::Starting;
    // While signing in the token is kept before the profile is applied; the sign-in card stays until
    // the profile is there, instead of the error card of a session without one.
    if (!hasToken() || (m_signingIn && !m_profileLoaded))
        return Screen::SignIn;
    // Without a profile (the backend could not be reached at start) the user gets the error and a
    // way to retry, not the claim that no module is open to them.
    if (!m_profileLoaded)
        return m_loading ? Screen::Loading : Screen::LoadError;
    if (availableTabIds().isEmpty())
        return Screen::NoModules;
    if (m_loading && primaryListsEmpty())
        return Screen::Loading;
    if (m_loadError && primaryListsEmpty())
        return Screen::LoadError;
    return Screen::TabContent;
}

bool HomeScreenState::listsOutdated() const {
    return m_loadError && !m_loading && contentState() == Screen::TabContent;
}

} // namespace kd
