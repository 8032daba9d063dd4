#include "app/main_screen.h"
#include "app/home_screen_state.h"
#include "common/qt_printers.h"
#include "shell/application.h"
#include "support/fake_backend.h"
#include "team/team_forms.h"
#include "window_support.h"

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <atomic>

using namespace kd;
using namespace kd::test;

namespace {

const char* ownerProfile =
    R"({"company_name": "Oficina Demo", "username": "dono", "user_id": 1, "role": "owner",
    "modules": ["work_orders", "inventory"], "permissions": []})";

const char* users = R"([
    {"id": 1, "username": "dono", "role": "owner", "active": true, "modules": ["work_orders", "inventory"]},
    {"id": 5, "username": "joao.tecnico", "role": "technician", "active": true,
     "modules": ["work_orders", "inventory"]},
    {"id": 6, "username": "bia", "role": "seller", "active": false, "modules": ["work_orders", "nfe_cupom"],
     "permissions": ["orders.view_all", "orders.create"]},
    {"id": 7, "username": "estoquista", "role": "stock", "active": true, "modules": ["inventory"]},
    {"id": 8, "username": "contador", "role": "auditor", "active": true}
])";

const char* usersWithNewOne = R"([
    {"id": 1, "username": "dono", "role": "owner", "active": true, "modules": ["work_orders", "inventory"]},
    {"id": 5, "username": "joao.tecnico", "role": "technician", "active": true, "modules": ["work_orders"]},
    {"id": 9, "username": "maria", "role": "stock", "active": true, "modules": ["inventory"]}
])";

const struct Size { int width, height; } sizes[] = {{1280, 800}, {420, 800}};

class TeamWindowTest : public WindowFixture {
protected:
    void SetUp() override {
        backend.json("GET", "/auth/me", ownerProfile);
        for (const char* path :
             {"/work-orders", "/customers", "/equipment", "/products", "/services", "/nfe/imports"})
            backend.json("GET", path, "[]");
        // The first fetch answers the five users, later ones the list after a creation.
        backend.on("GET", "/users", [this](const RecordedRequest&) {
            return FakeReply{200, ++userFetches == 1 ? users : usersWithNewOne};
        });
        vault.values.insert(QStringLiteral("session_token"), QStringLiteral("t"));
        createSession();
        ASSERT_NO_FATAL_FAILURE(openWindow());
    }

    QString suffix(const Size& size) const { return QStringLiteral("-%1").arg(size.width); }

    // The visible item of that name, scrolled into its dialog's view so a click at its centre reaches it.
    QQuickItem* shownItem(const QString& name, int which = 0) {
        const auto found = visibleItems(window, name);
        if (which >= found.size())
            return nullptr;
        scrollIntoView(found[which]);
        return found[which];
    }

    template <typename Form> Form* formOf(QObject* dialog) {
        return dialog ? qobject_cast<Form*>(dialog->property("form").value<QObject*>()) : nullptr;
    }

    // "Acessos da equipe" clicked in the app bar; the list's form once its dialog is open.
    UsersForm* openUsers() {
        auto* button = shownItem(QStringLiteral("teamAccessButton"));
        EXPECT_NE(button, nullptr);
        if (!button)
            return nullptr;
        clickItem(window, button);
        return formOf<UsersForm>(waitForDialog(window, QStringLiteral("usersDialog")));
    }

    EmployeeForm* waitForEditor() {
        return formOf<EmployeeForm>(waitForDialog(window, QStringLiteral("employeeEditorDialog")));
    }

    // Waits until the open dialog tells `text` above its fields.
    ::testing::AssertionResult showsFailure(const QString& text) {
        QString seen;
        if (QTest::qWaitFor(
                [&] {
                    auto* label = shownItem(QStringLiteral("dialogFailureText"));
                    seen = label ? label->property("text").toString() : QString();
                    return seen == text;
                },
                10000))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the dialog tells " << seen.toStdString();
    }

    // A click on a field, the cursor to its end, and keys typed.
    void typeInto(const QString& field, const QString& text) {
        auto* item = shownItem(field);
        ASSERT_NE(item, nullptr) << field.toStdString();
        clickItem(window, item);
        QTest::keyClick(window, Qt::Key_End);
        typeText(window, text);
    }

    // What a text field draws: the characters on screen, not what its form holds.
    static QString drawnText(QQuickItem* field) {
        auto* input = field->property("input").value<QQuickItem*>();
        return input ? input->property("displayText").toString() : QStringLiteral("(no input)");
    }

    // Opens the "Perfil" selector with a click and clicks the entry with that label.
    void chooseRole(const QString& label) {
        auto* selector = shownItem(QStringLiteral("roleSelector"));
        ASSERT_NE(selector, nullptr);
        clickItem(window, selector);
        auto* popup = selector->property("popup").value<QObject*>();
        ASSERT_NE(popup, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return popup->property("opened").toBool(); }, 3000));
        auto* list = popup->property("contentItem").value<QQuickItem*>();
        ASSERT_NE(list, nullptr);
        settle(window);
        QQuickItem* entry = nullptr;
        const std::function<void(QQuickItem*)> find = [&](QQuickItem* item) {
            for (auto* child : item->childItems()) {
                if (!entry && child->isVisible() && child->inherits("QQuickAbstractButton") &&
                    child->property("text").toString() == label)
                    entry = child;
                find(child);
            }
        };
        find(list);
        ASSERT_NE(entry, nullptr) << label.toStdString();
        clickItem(window, entry);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !popup->property("visible").toBool(); }, 3000));
    }

    QList<bool> boxes(const char* prefix, int count) {
        QList<bool> out;
        for (int i = 0; i < count; ++i) {
            auto* box = shownItem(QString::fromLatin1(prefix) + QString::number(i));
            out << (box && box->property("checked").toBool());
        }
        return out;
    }

    std::atomic<int> userFetches{0};
};

// The list as the owner opens it from the app bar on any tab: rows with their state icons and
// subtitles, an edit button on every row but the owner's, and "Fechar".
TEST_F(TeamWindowTest, UsersList) {
    for (const auto& size : sizes) {
        SCOPED_TRACE(size.width);
        resizeWindow(window, size.width, size.height);
        session->screen().setSelectedTab(3); // a tab without a view of its own: the button is there all the same
        settle(window);
        userFetches = 0;
        auto* form = openUsers();
        ASSERT_NE(form, nullptr);
        settle(window);
        const auto rows = visibleItems(window, QStringLiteral("userRow"));
        ASSERT_EQ(rows.size(), 5);
        QStringList subtitles;
        for (auto* label : visibleItems(window, QStringLiteral("userSubtitle")))
            subtitles << label->property("text").toString();
        EXPECT_EQ(subtitles, (QStringList{"Administrador", "Ativo · Técnico · Ordens de serviço, Estoque",
                                          "Desativado · Vendedor/atendente · Ordens de serviço, NF-e",
                                          "Ativo · Estoque · Estoque", "Ativo · Personalizado · "}));
        QStringList icons;
        for (auto* icon : visibleItems(window, QStringLiteral("userStateIcon")))
            icons << icon->property("name").toString();
        EXPECT_EQ(icons, (QStringList{"person", "person", "person_off", "person", "person"}));
        // No edit button on the owner's row.
        EXPECT_EQ(visibleItems(window, QStringLiteral("editUserButton")).size(), 4);
        EXPECT_TRUE(namedItems(rows[0], QStringLiteral("editUserButton")).first()->isVisible() == false);
        screenshot(QStringLiteral("team-users") + suffix(size));

        clickItem(window, shownItem(QStringLiteral("closeUsersButton")));
        EXPECT_TRUE(waitForDialogGone(window, QStringLiteral("usersDialog")));
        EXPECT_EQ(userFetches, 1);
    }
}

// "Adicionar usuário": focus in "Usuário", Enter presses "Criar acesso"; a short password is refused
// on screen with the dialog open and the characters hidden; "Estoque" ticks its preset; the created
// user shows in the list fetched again.
TEST_F(TeamWindowTest, NewUserTypedAndCreated) {
    backend.json("POST", "/users", R"({"id": 9})", 201);
    for (const auto& size : sizes) {
        SCOPED_TRACE(size.width);
        resizeWindow(window, size.width, size.height);
        userFetches = 0;
        backend.clearRequests();
        auto* list = openUsers();
        ASSERT_NE(list, nullptr);
        clickItem(window, shownItem(QStringLiteral("addUserButton")));
        auto* form = waitForEditor();
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->title(), QStringLiteral("Adicionar usuário"));
        EXPECT_FALSE(shownItem(QStringLiteral("activeSwitch")));
        EXPECT_EQ(boxes("moduleBox_", 2), (QList<bool>{true, false}));
        EXPECT_EQ(boxes("permissionBox_", 25), QList<bool>(25, false));
        screenshot(QStringLiteral("team-new-user") + suffix(size));

        // The focus starts in "Usuário".
        typeText(window, QStringLiteral("  Maria  "));
        EXPECT_EQ(form->username()->text(), QStringLiteral("  Maria  "));
        typeInto(QStringLiteral("passwordField"), QStringLiteral("1234567"));
        EXPECT_EQ(form->password()->text(), QStringLiteral("1234567"));
        EXPECT_FALSE(drawnText(shownItem(QStringLiteral("passwordField"))).contains(QStringLiteral("123")));
        QTest::keyClick(window, Qt::Key_Return);
        EXPECT_TRUE(showsFailure(QStringLiteral("A senha inicial precisa ter pelo menos 8 caracteres.")));
        EXPECT_TRUE(form->isOpen());
        EXPECT_TRUE(backend.requestsTo("POST", "/users").empty());
        screenshot(QStringLiteral("team-new-user-refused") + suffix(size));

        ASSERT_NO_FATAL_FAILURE(chooseRole(QStringLiteral("Estoque")));
        EXPECT_EQ(boxes("moduleBox_", 2), (QList<bool>{false, true}));
        QList<bool> stock(25, false);
        for (int i : {18, 19, 20, 21, 24})
            stock[i] = true;
        EXPECT_EQ(boxes("permissionBox_", 25), stock);
        // One box by hand: "Consultar serviços".
        clickItem(window, shownItem(QStringLiteral("permissionBox_22")));
        EXPECT_EQ(form->permissions().last(), QStringLiteral("services.view"));
        screenshot(QStringLiteral("team-new-user-stock") + suffix(size));

        typeInto(QStringLiteral("passwordField"), QStringLiteral("8"));
        QTest::keyClick(window, Qt::Key_Return);
        EXPECT_TRUE(waitForDialogGone(window, QStringLiteral("employeeEditorDialog")));
        ASSERT_EQ(backend.requestsTo("POST", "/users").size(), 1u);
        const Json body = Json::parse(backend.requestsTo("POST", "/users")[0].body);
        EXPECT_EQ(body["username"], "maria");
        EXPECT_EQ(body["password"], "12345678");
        EXPECT_EQ(body["modules"], Json::array({"inventory"}));
        EXPECT_EQ(body["role"], "stock");
        // The list is fetched again and shows the new user.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return visibleItems(window, QStringLiteral("userRow")).size() == 3; }, 5000));
        EXPECT_EQ(userFetches, 2);
        QStringList names;
        for (auto* label : visibleItems(window, QStringLiteral("userRowName")))
            names << label->property("text").toString();
        EXPECT_EQ(names, (QStringList{"dono", "joao.tecnico", "maria"}));
        screenshot(QStringLiteral("team-users-after-create") + suffix(size));
        QTest::keyClick(window, Qt::Key_Escape);
        EXPECT_TRUE(waitForDialogGone(window, QStringLiteral("usersDialog")));
    }
}

// The user editor by wheel and by keys. The wheel over the permissions reaches the last one, which a
// click ticks, and goes back to the top. Tab walks the fields, the drop-down, the check boxes and the
// buttons, each scrolled into view with the focus ring around it; Space ticks the box with the focus.
TEST_F(TeamWindowTest, EditorByWheelAndKeys) {
    for (const auto& size : sizes) {
        SCOPED_TRACE(size.width);
        resizeWindow(window, size.width, size.height);
        ASSERT_NE(openUsers(), nullptr);
        clickItem(window, shownItem(QStringLiteral("addUserButton")));
        auto* form = waitForEditor();
        ASSERT_NE(form, nullptr);
        settle(window);
        auto* scroll = visibleItems(window, QStringLiteral("employeeEditorScroll")).front();
        auto* flickable = scroll->property("contentItem").value<QQuickItem*>();
        ASSERT_NE(flickable, nullptr);
        const auto still = [flickable] { return !flickable->property("moving").toBool(); };
        auto* last = visibleItems(window, QStringLiteral("permissionBox_24")).front();
        // Between the view's top and bottom edges (the boxes reach a little left of the view on purpose).
        const auto inView = [&](QQuickItem* item) {
            return sceneRect(item).top() >= sceneRect(scroll).top() - 0.5 &&
                   sceneRect(item).bottom() <= sceneRect(scroll).bottom() + 0.5;
        };
        ASSERT_FALSE(inView(last)) << "the last permission starts out of view";
        for (int turn = 0; turn < 20 && !inView(last); ++turn) {
            wheelOver(window, scroll, -3);
            (void)QTest::qWaitFor(still, 2000);
        }
        ASSERT_TRUE(inView(last))
            << "last box from " << sceneRect(last).y() << " to " << sceneRect(last).bottom() << ", view from "
            << sceneRect(scroll).y() << " to " << sceneRect(scroll).bottom() << " contentY "
            << flickable->property("contentY").toReal() << " contentHeight "
            << flickable->property("contentHeight").toReal() << " height " << flickable->height();
        screenshot(QStringLiteral("team-editor-wheeled") + suffix(size));
        clickItem(window, last);
        EXPECT_TRUE(form->permissionTicks().at(24).toBool());
        for (int turn = 0; turn < 20 && flickable->property("contentY").toReal() > 0; ++turn) {
            wheelOver(window, scroll, 3);
            (void)QTest::qWaitFor(still, 2000);
        }
        EXPECT_EQ(flickable->property("contentY").toReal(), 0.0);

        // The keys, from "Usuário".
        window->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        clickItem(window, shownItem(QStringLiteral("usernameField")));
        const auto tab = [this] {
            QTest::keyClick(window, Qt::Key_Tab);
            settle(window);
            return window->activeFocusItem();
        };
        tab(); // "Senha inicial"
        auto* role = tab();
        ASSERT_NE(role, nullptr);
        ASSERT_EQ(role->objectName(), QStringLiteral("roleSelector"));
        EXPECT_TRUE(showsFocusRing(window, role));
        screenshot(QStringLiteral("team-editor-focus-role") + suffix(size));
        auto* module = tab();
        ASSERT_EQ(module->objectName(), QStringLiteral("moduleBox_0"));
        EXPECT_TRUE(showsFocusRing(window, module));
        QTest::keyClick(window, Qt::Key_Space);
        EXPECT_FALSE(form->moduleTicks().at(0).toBool());
        ASSERT_EQ(tab()->objectName(), QStringLiteral("moduleBox_1"));
        QQuickItem* box = nullptr;
        for (int i = 0; i < 25; ++i) {
            SCOPED_TRACE(i);
            box = tab();
            ASSERT_EQ(box->objectName(), QStringLiteral("permissionBox_%1").arg(i));
            EXPECT_TRUE(inView(box))
                << "box at " << sceneRect(box).y() << ", view to " << sceneRect(scroll).bottom();
        }
        EXPECT_TRUE(showsFocusRing(window, box));
        QTest::keyClick(window, Qt::Key_Space);
        EXPECT_FALSE(form->permissionTicks().at(24).toBool());
        screenshot(QStringLiteral("team-editor-focus-last-box") + suffix(size));
        auto* cancel = tab();
        ASSERT_EQ(cancel->objectName(), QStringLiteral("cancelEmployeeButton"));
        EXPECT_TRUE(showsFocusRing(window, cancel));
        screenshot(QStringLiteral("team-editor-focus-button") + suffix(size));

        QTest::keyClick(window, Qt::Key_Escape);
        ASSERT_TRUE(waitForDialogGone(window, QStringLiteral("employeeEditorDialog")));
        QTest::keyClick(window, Qt::Key_Escape);
        ASSERT_TRUE(waitForDialogGone(window, QStringLiteral("usersDialog")));
    }
}

// "Editar acesso": the switch and the optional password of an existing user; a short new password is
// refused on screen; the backend's refusal keeps the dialog; Escape cancels without a request.
TEST_F(TeamWindowTest, ExistingUserEdited) {
    std::atomic<int> patches{0};
    backend.on("PATCH", "/users/6", [&patches](const RecordedRequest&) {
        return ++patches == 1 ? FakeReply{422, R"({"detail": "Permissão desconhecida: orders.export."})"}
                              : FakeReply{200, R"({"id": 6})"};
    });
    for (const auto& size : sizes) {
        SCOPED_TRACE(size.width);
        resizeWindow(window, size.width, size.height);
        userFetches = 0;
        patches = 0;
        backend.clearRequests();
        auto* list = openUsers();
        ASSERT_NE(list, nullptr);
        settle(window);
        // The third row, "bia" (the owner's row has no button).
        clickItem(window, shownItem(QStringLiteral("editUserButton"), 1));
        auto* form = waitForEditor();
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->title(), QStringLiteral("Acesso de bia"));
        auto* activeSwitch = shownItem(QStringLiteral("activeSwitch"));
        ASSERT_NE(activeSwitch, nullptr);
        EXPECT_FALSE(activeSwitch->property("checked").toBool());
        EXPECT_FALSE(shownItem(QStringLiteral("usernameField")));
        EXPECT_EQ(boxes("moduleBox_", 2), (QList<bool>{true, false}));
        screenshot(QStringLiteral("team-edit-user") + suffix(size));

        // The focus starts in the password field.
        typeText(window, QStringLiteral("abc"));
        EXPECT_EQ(form->password()->text(), QStringLiteral("abc"));
        QTest::keyClick(window, Qt::Key_Return);
        EXPECT_TRUE(showsFailure(QStringLiteral("A nova senha precisa ter pelo menos 8 caracteres.")));
        EXPECT_TRUE(form->isOpen());
        screenshot(QStringLiteral("team-edit-user-refused") + suffix(size));

        // Empty the password again, switch the access on, save: the backend refuses.
        clickItem(window, shownItem(QStringLiteral("passwordField")));
        QTest::keyClick(window, Qt::Key_End);
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(window, Qt::Key_Backspace);
        EXPECT_EQ(form->password()->text(), QString());
        clickItem(window, shownItem(QStringLiteral("activeSwitch")));
        EXPECT_TRUE(form->active());
        clickItem(window, shownItem(QStringLiteral("saveEmployeeButton")));
        // The backend's refusal shows inside the open editor.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return form->failure() == QStringLiteral("Permissão desconhecida: orders.export."); }, 3000))
            << form->failure().toStdString();
        EXPECT_TRUE(form->isOpen());
        EXPECT_TRUE(form->active());
        ASSERT_EQ(backend.requestsTo("PATCH", "/users/6").size(), 1u);
        const Json body = Json::parse(backend.requestsTo("PATCH", "/users/6")[0].body);
        EXPECT_FALSE(body.contains("password"));
        EXPECT_EQ(body["active"], true);
        EXPECT_EQ(body["modules"], Json::array({"work_orders", "nfe_cupom"}));
        EXPECT_EQ(userFetches, 1);
        screenshot(QStringLiteral("team-edit-user-backend-refused") + suffix(size));

        // Escape cancels: no second request, no refetch.
        QTest::keyClick(window, Qt::Key_Escape);
        EXPECT_TRUE(waitForDialogGone(window, QStringLiteral("employeeEditorDialog")));
        EXPECT_TRUE(list->isOpen());
        EXPECT_EQ(backend.requestsTo("PATCH", "/users/6").size(), 1u);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !list->busy(); }, 3000));
        EXPECT_EQ(userFetches, 1);
        clickItem(window, shownItem(QStringLiteral("closeUsersButton")));
        EXPECT_TRUE(waitForDialogGone(window, QStringLiteral("usersDialog")));
    }
}

} // namespace
