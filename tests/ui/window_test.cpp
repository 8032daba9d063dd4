#include "api/api_client.h"
#include "shell/application.h"
#include "app/dialog_form.h"
#include "app/home_screen_state.h"
#include "app/qml_ui.h"
#include "support/async.h"
#include "support/fake_backend.h"
#include "window_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

using namespace kd;
using namespace kd::test;

namespace {

const char* ownerProfile =
    R"({"company_name": "Oficina Demo", "username": "dono", "user_id": 1, "role": "owner",
    "modules": ["work_orders", "inventory", "nfe_cupom"], "permissions": []})";

// A whole window over a fake backend, as the program builds it.
class WindowTest : public WindowFixture {
protected:
    void start(bool withToken, const char* profile = ownerProfile) {
        backend.json("GET", "/auth/me", profile);
        for (const char* path :
             {"/work-orders", "/customers", "/equipment", "/products", "/services", "/nfe/imports"})
            backend.json("GET", path, R"([{"id": 1}])");
        if (withToken)
            vault.values.insert(QStringLiteral("session_token"), QStringLiteral("t"));
        preferences.values.insert(QStringLiteral("login_username"), QStringLiteral("maria"));
        createSession();
        session->registerOperation(QStringLiteral("manageUsers"), [] {});
        session->registerTabAction(
            0, {QStringLiteral("orders.create"), QStringLiteral("Nova ordem"), QStringLiteral("add"), [] {}});
        ASSERT_NO_FATAL_FAILURE(openWindow());
    }

    void resize(int width) {
        window->resize(width, 720);
        QTest::qWait(100);
        QCoreApplication::processEvents();
    }

    QQuickItem* item(const char* name) {
        if (auto* found = window->findChild<QQuickItem*>(QString::fromLatin1(name)))
            return found;
        return findItem(window->contentItem(), QString::fromLatin1(name));
    }
    bool shown(const char* name) {
        auto* found = item(name);
        return found && found->isVisible() && found->width() > 0 && found->height() > 0;
    }
};

TEST_F(WindowTest, NarrowWindowHasBottomBarAndRoundButtonWideHasRailAndExtendedButton) {
    start(true);
    ASSERT_EQ(session->contentState(), QStringLiteral("tab"));

    resize(699);
    EXPECT_TRUE(shown("navigationBar"));
    EXPECT_FALSE(shown("navigationRail"));
    EXPECT_TRUE(shown("roundActionButton"));
    EXPECT_FALSE(shown("extendedActionButton"));
    EXPECT_FALSE(shown("companyName")); // only on wide windows
    EXPECT_TRUE(shown("barEntry_0"));
    EXPECT_TRUE(shown("barEntry_6"));
    screenshot(QStringLiteral("main-699"));

    resize(700);
    EXPECT_TRUE(shown("navigationRail"));
    EXPECT_FALSE(shown("navigationBar"));
    EXPECT_TRUE(shown("extendedActionButton"));
    EXPECT_FALSE(shown("roundActionButton"));
    EXPECT_TRUE(shown("companyName"));
    EXPECT_TRUE(shown("teamAccessButton"));
    EXPECT_FALSE(shown("companySettingsButton")); // nothing registered to open
    screenshot(QStringLiteral("main-700"));
}

TEST_F(WindowTest, SignInViewWithoutToken) {
    start(false);
    resize(1000);
    EXPECT_EQ(session->contentState(), QStringLiteral("signIn"));
    EXPECT_TRUE(shown("authCard"));
    EXPECT_FALSE(shown("signOutButton"));
    EXPECT_FALSE(shown("navigationRail"));
    EXPECT_FALSE(shown("roundActionButton") || shown("extendedActionButton"));
    screenshot(QStringLiteral("sign-in"));
}

TEST_F(WindowTest, ErrorCardWhenTheBackendCannotBeReachedAtStart) {
    backend.json("GET", "/auth/me", R"({"detail": "Serviço indisponível"})", 503);
    vault.values.insert(QStringLiteral("session_token"), QStringLiteral("t"));
    createSession();
    ASSERT_NO_FATAL_FAILURE(openWindow());
    resize(900);
    EXPECT_TRUE(shown("errorCard"));
    EXPECT_FALSE(shown("noModules"));
    screenshot(QStringLiteral("error-card"));
}

TEST_F(WindowTest, NoModulesText) {
    start(true, R"({"username": "joao", "role": "seller", "modules": [], "permissions": []})");
    resize(900);
    EXPECT_TRUE(shown("noModules"));
    screenshot(QStringLiteral("no-modules"));
}

// The dialog drawn for a form: dismissing it (what Escape and a click outside do) cancels the form;
// "Salvar" confirms it with the typed texts.
TEST_F(WindowTest, FieldsDialogDismissCancelsAndSaveConfirms) {
    start(true);
    resize(1000);
    for (const bool save : {false, true}) {
        SCOPED_TRACE(save ? "Salvar" : "dismissed");
        auto* name = new FormField(QStringLiteral("Nome"), QStringLiteral("Ana"), {});
        auto* notes = new FormField(QStringLiteral("Observações"), {}, {.lines = 3});
        auto task = session->formDialog({name, notes});
        QTest::qWait(300);
        QObject* dialog = nullptr;
        for (auto* object : window->findChildren<QObject*>()) {
            if (object->property("form").value<QObject*>() == name->parent())
                dialog = object;
        }
        ASSERT_NE(dialog, nullptr);
        if (save) {
            screenshot(QStringLiteral("fields-dialog"));
            notes->setText(QStringLiteral("Cliente antigo"));
            qobject_cast<DialogForm*>(name->parent())->submit();
        } else {
            QMetaObject::invokeMethod(dialog, "close");
        }
        EXPECT_EQ(await(std::move(task)), save);
        QTest::qWait(50);
    }
}

// The shared list: its empty texts, and the search field's clear button.
TEST_F(WindowTest, SearchableListEmptyTextsAndClearButton) {
    start(true);
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQuick
        import KovraDunel
        SearchableList {
            width: 600; height: 400
            label: "Buscar"
            model: []
            onSearchEdited: text => searchText = text
        }
    )",
                      QUrl(QStringLiteral("qrc:/KovraDunel/ListProbe.qml")));
    std::unique_ptr<QObject> list(component.create(engine.rootContext()));
    ASSERT_NE(list, nullptr) << component.errorString().toStdString();
    qobject_cast<QQuickItem*>(list.get())->setParentItem(window->contentItem());
    const auto emptyText = [&] {
        auto* label = findItem(qobject_cast<QQuickItem*>(list.get()), QStringLiteral("emptyListText"));
        return label ? label->property("text").toString() : QStringLiteral("(none)");
    };
    EXPECT_EQ(emptyText(), QStringLiteral("Ainda não há registros."));
    list->setProperty("searchText", QStringLiteral("tela quebrada"));
    EXPECT_EQ(emptyText(), QStringLiteral("Nenhum resultado para “tela quebrada”."));

    // The clear button empties the text and tells the owner of the search text.
    QQuickItem* clear = nullptr;
    std::function<void(QQuickItem*)> find = [&](QQuickItem* item) {
        if (item->property("tip").toString() == QStringLiteral("Limpar"))
            clear = item;
        for (auto* child : item->childItems())
            find(child);
    };
    find(qobject_cast<QQuickItem*>(list.get()));
    ASSERT_NE(clear, nullptr);
    EXPECT_TRUE(clear->isVisible());
    QMetaObject::invokeMethod(clear, "clicked");
    EXPECT_EQ(list->property("searchText").toString(), QString());
    EXPECT_FALSE(clear->isVisible());
}

// Every QML file of the module compiles and instantiates without binding or type errors.
TEST_F(WindowTest, EveryQmlFileLoads) {
    start(true);
    int files = 0;
    QDirIterator it(QStringLiteral(":/KovraDunel"), {QStringLiteral("*.qml")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        SCOPED_TRACE(path.toStdString());
        ++files;
        if (path.endsWith(QLatin1String("/Main.qml")) || path.endsWith(QLatin1String("/Theme.qml")))
            continue; // the window itself is loaded by start(); the theme is a singleton
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc") + path));
        ASSERT_FALSE(component.isError()) << component.errorString().toStdString();
        std::unique_ptr<QObject> object(component.create(engine.rootContext()));
        ASSERT_NE(object, nullptr) << component.errorString().toStdString();
        if (auto* visual = qobject_cast<QQuickItem*>(object.get()))
            visual->setParentItem(window->contentItem());
        QCoreApplication::processEvents();
    }
    EXPECT_GT(files, 10);
}

} // namespace
