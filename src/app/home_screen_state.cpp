#include "app/home_screen_state.h"

#include "app/access.h"
#include "app/dialog_form.h"
#include "app/tabs.h"
#include "app/ui.h"
#include "common/errors.h"

#include <QPointer>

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

constexpr std::array<const char*, 4> orderViewPermissions{"orders.view_all", "orders.view_assigned",
                                                          "orders.view_own", "orders.create"};

} // namespace

HomeScreenState::HomeScreenState(ApiClient* api, Ui& ui, QObject* parent) : QObject(parent), m_api(api), m_ui(ui) {
    // The client is a child so that, when the session goes away, running requests end after every
    // QPointer to the session has already been cleared.
    m_api->setParent(this);
    connect(m_api, &ApiClient::sessionTokenChanged, this, &HomeScreenState::sessionChanged);
}

HomeScreenState::~HomeScreenState() = default;

void HomeScreenState::setLoginUserText(const QString& text) {
    if (m_loginUserText == text)
        return;
    m_loginUserText = text;
    emit loginUserTextChanged();
}

void HomeScreenState::setLoginPasswordText(const QString& text) {
    if (m_loginPasswordText == text)
        return;
    m_loginPasswordText = text;
    emit loginPasswordTextChanged();
}

void HomeScreenState::setLoadError(std::optional<QString> text) {
    m_loadError = std::move(text);
    emit sessionChanged();
}

void HomeScreenState::setSelectedTab(int tab) {
    if (tab < 0 || tab >= tabCount || tab == m_selectedTab)
        return;
    m_selectedTab = tab;
    emit sessionChanged();
}

// --- profile and permissions ------------------------------------------------------------------

bool HomeScreenState::can(const QString& code) const {
    return m_role == QLatin1String("owner") || m_permissions.contains(code);
}

bool HomeScreenState::hasModule(const QString& code) const { return m_modules.contains(code); }

QList<int> HomeScreenState::availableTabIds() const {
    const bool workOrders = hasModule(QString::fromLatin1(moduleWorkOrders));
    bool anyOrderView = false;
    for (const char* code : orderViewPermissions)
        anyOrderView = anyOrderView || can(QString::fromLatin1(code));

    QList<int> ids;
    if (workOrders && anyOrderView)
        ids << OrdersTab;
    if (workOrders && can(QStringLiteral("customers.view")))
        ids << CustomersTab;
    if (workOrders && can(QStringLiteral("equipment.view")))
        ids << EquipmentTab;
    if (hasModule(QString::fromLatin1(moduleInventory)) && can(QStringLiteral("products.view")))
        ids << StockTab;
    if (workOrders && can(QStringLiteral("services.view")))
        ids << ServicesTab;
    if (hasModule(QString::fromLatin1(moduleNfe)))
        ids << InvoicesTab;
    if (can(QStringLiteral("reports.view")))
        ids << ReportsTab;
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
    m_requireProductPrice = field(profile, "require_product_price") != Json(false);
    m_requireProductFiscalData = field(profile, "require_product_fiscal_data") != Json(false);
    m_modules = textSet(field(profile, "modules"));
    m_permissions = textSet(field(profile, "permissions"));
    m_profileLoaded = true;

    if (const auto tabs = availableTabIds(); !tabs.isEmpty())
        m_selectedTab = tabs.first();

    if (hasModule(QString::fromLatin1(moduleInventory)))
        m_reportType = QStringLiteral("Movimentações de estoque");
    else if (hasModule(QString::fromLatin1(moduleNfe)))
        m_reportType = QStringLiteral("Notas fiscais de entrada");
    else
        m_reportType = QStringLiteral("Ordens de serviço");
    emit reportSettingsChanged();
    emit sessionChanged();
}

void HomeScreenState::resetProfile() {
    m_companyName.clear();
    m_username.clear();
    m_userId.reset();
    m_role = QStringLiteral("employee");
    m_requireProductPrice = true;
    m_requireProductFiscalData = true;
    m_modules.clear();
    m_permissions.clear();
    m_profileLoaded = false;
}

// --- start-up, loading, sign-in ---------------------------------------------------------------

QCoro::Task<void> HomeScreenState::fetchProfile() {
    const Json profile = co_await m_api->request(QStringLiteral("/auth/me"));
    if (!profile.is_object())
        fail(QStringLiteral("Resposta inválida da API: o perfil não é um objeto JSON."));
    applyProfile(profile);
}

QCoro::Task<void> HomeScreenState::initialize() {
    QPointer<HomeScreenState> self(this);
    try {
        co_await m_api->restore();
        if (!self)
            co_return;
        setLoginUserText(m_api->savedUsername());
        if (!m_api->configError().isEmpty())
            setLoadError(m_api->configError());
        if (hasToken()) {
            bool rejected = false;
            try {
                co_await fetchProfile();
                if (!self)
                    co_return;
                co_await load();
            } catch (const std::exception& error) {
                if (!self)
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
        if (!self)
            co_return;
        setLoadError(stripException(errorText(error)));
    }
    if (!self)
        co_return;
    m_initialized = true;
    emit sessionChanged();
}

QCoro::Task<void> HomeScreenState::load() {
    QPointer<HomeScreenState> self(this);
    m_loading = true;
    m_loadError.reset();
    emit sessionChanged();

    const bool workOrders = hasModule(QString::fromLatin1(moduleWorkOrders));
    bool anyOrderView = false;
    for (const char* code : orderViewPermissions)
        anyOrderView = anyOrderView || can(QString::fromLatin1(code));

    struct Source {
        bool open;
        const char* path;
        const char* name;
    };
    const std::array<Source, 6> sources{{
        {workOrders && anyOrderView, "/work-orders", "ordens de serviço"},
        {workOrders && can(QStringLiteral("customers.view")), "/customers", "clientes"},
        {workOrders && can(QStringLiteral("equipment.view")), "/equipment", "equipamentos"},
        {hasModule(QString::fromLatin1(moduleInventory)) && can(QStringLiteral("products.view")), "/products",
         "produtos"},
        {workOrders && can(QStringLiteral("services.view")), "/services", "serviços"},
        {hasModule(QString::fromLatin1(moduleNfe)), "/nfe/imports", "importações de NF-e"},
    }};

    // Every permitted request goes out at once; the answers are then taken in table order.
    std::array<std::optional<QCoro::Task<Json>>, 6> requests;
    for (size_t i = 0; i < sources.size(); ++i) {
        if (sources[i].open)
            requests[i].emplace(m_api->request(QString::fromLatin1(sources[i].path)));
    }

    std::array<RecordList, 6> lists;
    std::optional<QString> failure;
    for (size_t i = 0; i < sources.size(); ++i) {
        if (!requests[i])
            continue;
        try {
            Json answer = co_await std::move(*requests[i]);
            if (!answer.is_array())
                fail(QStringLiteral("Resposta inválida da API: a lista de %1 não é um array JSON.")
                         .arg(QString::fromUtf8(sources[i].name)));
            if (!failure) {
                lists[i].reserve(answer.size());
                for (auto& record : answer)
                    lists[i].push_back(std::move(record));
            }
        } catch (const std::exception& error) {
            if (!failure)
                failure = stripException(errorText(error));
        }
        if (!self)
            co_return;
    }

    if (failure) {
        m_loadError = failure;
    } else {
        m_orders = std::move(lists[0]);
        m_customers = std::move(lists[1]);
        m_equipment = std::move(lists[2]);
        m_products = std::move(lists[3]);
        m_services = std::move(lists[4]);
        m_nfeImports = std::move(lists[5]);
        ++m_listsRevision;
        emit listsChanged();
    }
    m_loading = false;
    emit sessionChanged();
}

QCoro::Task<void> HomeScreenState::reload() {
    QPointer<HomeScreenState> self(this);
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
        if (!self)
            co_return;
        co_await load();
    } catch (const std::exception& error) {
        if (!self)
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
    QPointer<HomeScreenState> self(this);
    m_signingIn = true;
    emit sessionChanged();
    try {
        co_await m_api->saveUsername(m_loginUserText);
        const Json body{{"username", m_loginUserText.trimmed().toStdString()},
                        {"password", m_loginPasswordText.toStdString()}};
        const Json answer = co_await m_api->request(QStringLiteral("/auth/login"), QStringLiteral("POST"), body);
        if (!self)
            co_return;
        const Json& token = field(answer, "access_token");
        if (!token.is_string())
            fail(QStringLiteral("Resposta inválida da API: o login não trouxe um token de acesso."));
        co_await m_api->saveToken(QString::fromStdString(token.get<std::string>()));
        if (!self)
            co_return;
        applyProfile(answer);
        setLoadError(std::nullopt);
        co_await load();
    } catch (const std::exception& error) {
        if (!self)
            co_return;
        message(stripException(errorText(error)));
    }
    if (!self)
        co_return;
    m_signingIn = false;
    emit sessionChanged();
}

QCoro::Task<void> HomeScreenState::signOut() {
    QPointer<HomeScreenState> self(this);
    try {
        co_await m_api->clearToken();
    } catch (const std::exception& error) {
        if (self)
            message(stripException(errorText(error)));
    }
    if (!self)
        co_return;
    resetProfile();
    m_orders.clear();
    m_customers.clear();
    m_equipment.clear();
    m_products.clear();
    m_services.clear();
    m_nfeImports.clear();
    ++m_listsRevision;
    m_loadError.reset();
    m_selectedTab = 0;
    emit listsChanged();
    emit sessionChanged();
}

void HomeScreenState::prependEquipment(Json record) {
    m_equipment.insert(m_equipment.begin(), std::move(record));
    ++m_listsRevision;
    emit listsChanged();
}

// --- shared pieces ----------------------------------------------------------------------------

void HomeScreenState::message(const QString& text) { m_ui.message(text); }

QCoro::Task<bool> HomeScreenState::formDialog(QList<FormField*> fields) {
    FieldsForm form(std::move(fields));
    co_return co_await m_ui.showDialog(&form);
}

// --- QML entry points -------------------------------------------------------------------------

void HomeScreenState::startSignIn() { signIn(); }
void HomeScreenState::startSignOut() { signOut(); }
void HomeScreenState::startReload() { reload(); }

void HomeScreenState::selectPosition(int position) {
    const auto ids = availableTabIds();
    if (position < 0 || position >= ids.size())
        return;
    setSelectedTab(ids[position]);
}

void HomeScreenState::registerTabAction(int tabId, TabAction action) {
    m_tabActions[tabId] = std::move(action);
    emit sessionChanged();
}

void HomeScreenState::registerOperation(const QString& name, std::function<void()> run) {
    m_operations.insert(name, std::move(run));
    emit sessionChanged();
}

void HomeScreenState::runOperation(const QString& name) {
    if (const auto it = m_operations.constFind(name); it != m_operations.cend())
        (*it)();
}

const HomeScreenState::TabAction* HomeScreenState::currentAction() const {
    if (!hasToken())
        return nullptr;
    const auto it = m_tabActions.find(m_selectedTab);
    if (it == m_tabActions.end() || !can(it->second.permission))
        return nullptr;
    return &it->second;
}

void HomeScreenState::runAction() {
    if (const auto* action = currentAction())
        action->run();
}

// --- what the screen shows --------------------------------------------------------------------

QString HomeScreenState::title() const { return tabTitles().value(m_selectedTab); }
QStringList HomeScreenState::tabTitleList() const { return tabTitles(); }

bool HomeScreenState::primaryListsEmpty() const {
    return m_orders.empty() && m_customers.empty() && m_products.empty() && m_services.empty() &&
           m_nfeImports.empty();
}

QString HomeScreenState::contentState() const {
    if (!m_initialized)
        return QStringLiteral("starting");
    if (!hasToken())
        return QStringLiteral("signIn");
    // Without a profile (the backend could not be reached at start) the user gets the error and a
    // way to retry, not the claim that no module is open to them.
    if (!m_profileLoaded)
        return m_loading ? QStringLiteral("loading") : QStringLiteral("error");
    if (availableTabIds().isEmpty())
        return QStringLiteral("noModules");
    if (m_loading && primaryListsEmpty())
        return QStringLiteral("loading");
    if (m_loadError && primaryListsEmpty())
        return QStringLiteral("error");
    return QStringLiteral("tab");
}

bool HomeScreenState::railAllowed() const { return m_initialized && barAllowed(); }

bool HomeScreenState::barAllowed() const { return hasToken() && !availableTabIds().isEmpty(); }

namespace {
QVariantList destinations(const QList<int>& ids, TabDestination (*make)(int)) {
    QVariantList out;
    for (const int id : ids) {
        const auto d = make(id);
        out.append(QVariantMap{{QStringLiteral("tabId"), id},
                               {QStringLiteral("label"), d.label},
                               {QStringLiteral("icon"), d.icon},
                               {QStringLiteral("selectedIcon"), d.selectedIcon}});
    }
    return out;
}
} // namespace

QVariantList HomeScreenState::railEntries() const { return destinations(availableTabIds(), railDestination); }
QVariantList HomeScreenState::barEntries() const { return destinations(availableTabIds(), barDestination); }

int HomeScreenState::selectedPosition() const { return availableTabIds().indexOf(m_selectedTab); }

QString HomeScreenState::actionText() const {
    const auto* action = currentAction();
    return action ? action->text : QString();
}

QString HomeScreenState::actionIcon() const {
    const auto* action = currentAction();
    return action ? action->icon : QString();
}

} // namespace kd
