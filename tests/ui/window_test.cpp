#include "api/api_client.h"
#include "app/dialog_form.h"
#include "app/home_screen_state.h"
#include "app/main_screen.h"
#include "app/tabs.h"
#include "app/qml_ui.h"
#include "screens/main_screen.h"
#include "screens/widgets.h"
#include "shell/application.h"
#include "support/async.h"
#include "support/fake_backend.h"
#include "window_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlContext>
#include <QFont>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using namespace kd;
using namespace kd::test;

namespace {

using AppBar = MainWindowScreen::AppBar;
using Rail = MainWindowScreen::Rail;
using BottomBar = MainWindowScreen::BottomBar;
using FieldsDialog = Widgets::FieldsDialog;

const std::string shellOwner = ownerProfile();

// A whole window over a fake backend, as the program builds it.
class WindowTest : public WindowFixture {
protected:
    void start(bool withToken, const std::string& profile = shellOwner) {
        backend.json("GET", "/auth/me", profile);
        answerLists({"/work-orders", "/customers", "/equipment", "/products", "/services", "/nfe/imports"},
                    R"([{"id": 1}])");
        if (withToken)
            keepSessionToken();
        preferences.values.insert(QStringLiteral("login_username"), QStringLiteral("maria"));
        createSession();
        session->screen().registerTabAction(
            OrdersTab, {QStringLiteral("orders.create"), QStringLiteral("Nova ordem"), QStringLiteral("add"), [] {}});
        ASSERT_NO_FATAL_FAILURE(openWindow());
    }

    void resize(int width) { resizeWindow(window, width, 720); }

    QQuickItem* item(const QString& name) {
        if (auto* found = window->findChild<QQuickItem*>(name))
            return found;
        return findItem(window->contentItem(), name);
    }
    bool shown(const QString& name) {
        auto* found = item(name);
        return found && found->isVisible() && found->width() > 0 && found->height() > 0;
    }
};

TEST_F(WindowTest, NarrowWindowHasBottomBarAndRoundButtonWideHasRailAndExtendedButton) {
    start(true);
    ASSERT_EQ(session->contentState(), Screen::TabContent);

    resize(699);
    EXPECT_TRUE(shown(BottomBar::bar));
    EXPECT_FALSE(shown(Rail::rail));
    EXPECT_TRUE(shown(BottomBar::roundActionButton));
    EXPECT_FALSE(shown(Rail::extendedActionButton));
    EXPECT_FALSE(shown(AppBar::companyName)); // only on wide windows
    EXPECT_TRUE(shown(BottomBar::entry(0)));
    EXPECT_TRUE(shown(BottomBar::entry(6)));
    screenshot(QStringLiteral("main-699"));

    resize(700);
    EXPECT_TRUE(shown(Rail::rail));
    EXPECT_FALSE(shown(BottomBar::bar));
    EXPECT_TRUE(shown(Rail::extendedActionButton));
    EXPECT_FALSE(shown(BottomBar::roundActionButton));
    EXPECT_TRUE(shown(AppBar::companyName));
    EXPECT_TRUE(shown(AppBar::teamAccessButton));
    EXPECT_TRUE(shown(AppBar::companySettingsButton)); // the stock subsystem opens it for the owner
    screenshot(QStringLiteral("main-700"));
}

// The sign-in card's fields show what the sign-in form holds and report what is typed into them.
TEST_F(WindowTest, SignInFieldsShowAndFillTheSignInForm) {
    start(false);
    resize(1000);
    auto* user = item(MainWindowScreen::SignIn::userField);
    auto* password = item(MainWindowScreen::SignIn::passwordField);
    ASSERT_NE(user, nullptr);
    ASSERT_NE(password, nullptr);
    // The name saved by the last sign-in is offered; the password starts empty.
    EXPECT_EQ(user->property("text").toString(), QStringLiteral("maria"));
    EXPECT_EQ(password->property("text").toString(), QString());

    clickItem(window, password);
    typeText(window, QStringLiteral("s3nha"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return session->signInForm().passwordText() == QStringLiteral("s3nha"); }, 2000));
    EXPECT_EQ(session->signInForm().userText(), QStringLiteral("maria"));

    session->signInForm().setUserText(QStringLiteral("joana"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return user->property("text").toString() == QStringLiteral("joana"); }, 2000));
}

TEST_F(WindowTest, SignInViewWithoutToken) {
    start(false);
    resize(1000);
    EXPECT_EQ(session->contentState(), Screen::SignIn);
    EXPECT_TRUE(shown(MainWindowScreen::SignIn::card));
    EXPECT_FALSE(shown(AppBar::signOutButton));
    EXPECT_FALSE(shown(Rail::rail));
    EXPECT_FALSE(shown(BottomBar::roundActionButton) || shown(Rail::extendedActionButton));
    screenshot(QStringLiteral("sign-in"));
}

TEST_F(WindowTest, ErrorCardWhenTheBackendCannotBeReachedAtStart) {
    backend.json("GET", "/auth/me", R"({"detail": "Serviço indisponível"})", 503);
    keepSessionToken();
    createSession();
    ASSERT_NO_FATAL_FAILURE(openWindow());
    resize(900);
    EXPECT_TRUE(shown(MainWindowScreen::LoadError::card));
    EXPECT_FALSE(shown(MainWindowScreen::NoModules::text));
    screenshot(QStringLiteral("error-card"));
}

TEST_F(WindowTest, NoModulesText) {
    start(true, R"({"username": "joao", "role": "seller", "modules": [], "permissions": []})");
    resize(900);
    EXPECT_TRUE(shown(MainWindowScreen::NoModules::text));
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
        QObject* dialog = waitForDialog(window, FieldsDialog::dialog);
        ASSERT_NE(dialog, nullptr);
        ASSERT_EQ(dialog->property("form").value<QObject*>(), name->parent());
        if (save) {
            screenshot(QStringLiteral("fields-dialog"));
            notes->setText(QStringLiteral("Cliente antigo"));
            qobject_cast<DialogForm*>(name->parent())->submit();
        } else {
            QMetaObject::invokeMethod(dialog, "close");
        }
        EXPECT_EQ(await(std::move(task)), save);
        EXPECT_TRUE(waitForDialogGone(window, FieldsDialog::dialog));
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
        auto* label = findItem(qobject_cast<QQuickItem*>(list.get()), Widgets::SearchableList::emptyText);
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

// A search label longer than its field at 420 wide is set smaller to fit inside the outline, never cut.
TEST_F(WindowTest, LongSearchLabelFitsANarrowField) {
    start(true);
    resize(420);
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQuick
        import KovraDunel
        SearchField {
            width: 396
            label: "Tipo, marca, modelo, cliente, CPF/CNPJ ou telefone"
        }
    )",
                      QUrl(QStringLiteral("qrc:/KovraDunel/SearchProbe.qml")));
    std::unique_ptr<QObject> field(component.create(engine.rootContext()));
    ASSERT_NE(field, nullptr) << component.errorString().toStdString();
    auto* root = qobject_cast<QQuickItem*>(field.get());
    root->setParentItem(window->contentItem());
    settle(window);
    QQuickItem* label = nullptr;
    std::function<void(QQuickItem*)> find = [&](QQuickItem* item) {
        if (item->inherits("QQuickText") && item->property("text") == field->property("label"))
            label = item;
        for (auto* child : item->childItems())
            find(child);
    };
    find(root);
    ASSERT_NE(label, nullptr);
    EXPECT_FALSE(label->property("truncated").toBool());
    const QRectF rect = sceneRect(label);
    const qreal painted = label->property("contentWidth").toReal();
    EXPECT_LE(rect.center().x() + painted / 2, sceneRect(root).right() - 4);
    EXPECT_GT(painted, 0);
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
        // Dialogs and delegates declare required properties of their root (their form, their row's
        // roles) that only whoever opens them can give; they are compiled here, opened by the other
        // window tests, and their bindings checked against the C++ types by qmllint.
        QFile source(path);
        ASSERT_TRUE(source.open(QIODevice::ReadOnly));
        static const QRegularExpression rootRequired(QStringLiteral("^    required "),
                                                     QRegularExpression::MultilineOption);
        if (rootRequired.match(QString::fromUtf8(source.readAll())).hasMatch())
            continue;
        std::unique_ptr<QObject> object(component.create(engine.rootContext()));
        ASSERT_NE(object, nullptr) << component.errorString().toStdString();
        if (auto* visual = qobject_cast<QQuickItem*>(object.get()))
            visual->setParentItem(window->contentItem());
        QCoreApplication::processEvents();
    }
    EXPECT_GT(files, 10);
}

// The window names no subsystem: each tab's view and each form's dialog come from what the
// subsystems registered. Every tab has a view, every registered name is a file of the module, and
// every dialog file of the module is registered (a new dialog left out would never open).
TEST_F(WindowTest, TabViewsAndDialogsComeFromTheRegistrations) {
    start(true);
    const MainScreen& screen = session->screen();
    for (const TabInfo& tab : tabTable()) {
        SCOPED_TRACE(QString::fromUtf16(tab.title).toStdString());
        const QString file = screen.tabView(tab.id);
        ASSERT_FALSE(file.isEmpty());
        EXPECT_TRUE(QFile::exists(QStringLiteral(":/KovraDunel/") + file));
    }
    QStringList registered = screen.registeredViews();
    for (const QString& view : registered)
        EXPECT_TRUE(QFile::exists(QStringLiteral(":/KovraDunel/%1.qml").arg(view))) << view.toStdString();

    static const QRegularExpression takesForm(QStringLiteral("^    required property \\w*Form form$"),
                                              QRegularExpression::MultilineOption);
    QStringList dialogFiles;
    QDirIterator it(QStringLiteral(":/KovraDunel"), {QStringLiteral("*Dialog.qml"), QStringLiteral("*Page.qml")},
                    QDir::Files);
    while (it.hasNext()) {
        QFile source(it.next());
        ASSERT_TRUE(source.open(QIODevice::ReadOnly));
        if (takesForm.match(QString::fromUtf8(source.readAll())).hasMatch())
            dialogFiles << it.fileInfo().completeBaseName();
    }
    EXPECT_GT(dialogFiles.size(), 20);
    for (const QString& dialog : dialogFiles) {
        EXPECT_FALSE(screen.dialogView(dialog).isEmpty()) << dialog.toStdString() << " is not registered";
    }
    // A form naming no registered dialog is refused at once instead of waiting for an answer.
    DialogForm unknown(QStringLiteral("NoSuchDialog"));
    EXPECT_FALSE(await(ui.showDialog(&unknown)));
}

// Messages that follow one another are shown in turn, each for the whole display time.
TEST_F(WindowTest, MessagesAreShownInTurn) {
    start(true);
    resize(1000);
    auto* bar = findItem(window->contentItem(), Widgets::MessageBar::bar);
    ASSERT_NE(bar, nullptr);
    const int displayMs = 600;
    bar->setProperty("displayMs", displayMs);
    const QString first = QStringLiteral("Arquivo ignorado: frente.heic não é uma imagem aceita.");
    const QString second = QStringLiteral("A OS aceita no máximo 10 fotos.");
    ui.message(first);
    ui.message(second);
    QElapsedTimer since;
    since.start();
    EXPECT_EQ(bar->property("text").toString(), first);
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar->isVisible(); }, 1000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->property("text").toString() == second; }, 5000));
    EXPECT_GE(since.elapsed(), displayMs * 9 / 10);
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar->opacity() >= 1; }, 1000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !bar->isVisible(); }, 5000));
}

// At 420 wide the seven labels of the bottom bar are whole and keep apart.
TEST_F(WindowTest, BottomBarLabelsKeepApartWhenNarrow) {
    start(true);
    resize(420);
    QList<QRectF> painted;
    QStringList texts;
    for (int tab = 0; tab <= 6; ++tab) {
        auto* entry = item(BottomBar::entry(tab));
        ASSERT_NE(entry, nullptr) << tab;
        QQuickItem* label = nullptr;
        for (auto* child : entry->childItems()) {
            if (child->inherits("QQuickText"))
                label = child;
        }
        ASSERT_NE(label, nullptr) << tab;
        EXPECT_FALSE(label->property("truncated").toBool()) << tab;
        const qreal width = label->property("contentWidth").toReal();
        // Inside its own entry, with a little room on either side.
        EXPECT_LE(width, entry->width() - 4) << label->property("text").toString().toStdString();
        const QRectF rect = sceneRect(label);
        painted << QRectF(rect.center().x() - width / 2, rect.y(), width, rect.height());
        texts << label->property("text").toString();
    }
    for (qsizetype i = 0; i + 1 < painted.size(); ++i)
        EXPECT_LE(painted[i].right() + 4, painted[i + 1].left())
            << texts[i].toStdString() << " / " << texts[i + 1].toStdString();
    // One size for every label: "Relatórios" is not drawn smaller than "OS".
    QList<int> sizes;
    for (int tab = 0; tab <= 6; ++tab)
        sizes << item(BottomBar::label(tab))->property("font").value<QFont>().pixelSize();
    for (const int size : sizes) {
        EXPECT_EQ(size, sizes.first()) << texts.join(u", ").toStdString();
        EXPECT_GE(size, 9);
    }
    screenshot(QStringLiteral("bottom-bar-420"));
}

// The form dialog ("Novo cliente") as a keyboard user meets it: focus in the first field, Tab out of a
// multi-line field to the next one, Enter in a one-line field presses the filled "Salvar".
TEST_F(WindowTest, FormDialogByKeyboardWithFilledSave) {
    start(true);
    resizeWindow(window, 1280, 800);
    auto* name = new FormField(QStringLiteral("Nome"), {}, {});
    auto* notes = new FormField(QStringLiteral("Observações"), {}, {.lines = 3});
    auto* phone = new FormField(QStringLiteral("Telefone"), {}, {.keyboard = QStringLiteral("phone")});
    auto task = session->formDialog({name, notes, phone});
    ASSERT_TRUE(QTest::qWaitFor([&] { return openDialog(window, FieldsDialog::dialog) != nullptr; }, 3000));

    auto* save = findItem(window->contentItem(), FieldsDialog::saveButton);
    ASSERT_NE(save, nullptr);
    EXPECT_TRUE(save->property("filled").toBool());
    const QRectF rect = sceneRect(save);
    EXPECT_TRUE(showsColour(window, QPointF(rect.left() + 8, rect.center().y()), QColor("#006A67")));
    screenshot(QStringLiteral("fields-dialog-1280"));

    typeText(window, QStringLiteral("Ana Lima"));
    QTest::keyClick(window, Qt::Key_Tab);
    typeText(window, QStringLiteral("Cliente antigo"));
    QTest::keyClick(window, Qt::Key_Tab);
    typeText(window, QStringLiteral("11 5555"));
    EXPECT_EQ(name->text(), QStringLiteral("Ana Lima"));
    EXPECT_EQ(notes->text(), QStringLiteral("Cliente antigo"));
    EXPECT_EQ(phone->text(), QStringLiteral("11 5555"));
    QTest::keyClick(window, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return task.isReady(); }, 2000));
    EXPECT_TRUE(await(std::move(task)));
}

} // namespace
