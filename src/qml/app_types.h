#pragma once

// The shell's C++ types as the QML module KovraDunel knows them. The classes themselves stay free of
// QML: each is registered here through a foreign declaration, which also lets qmllint check every
// binding against its properties.

#include "app/dialog_form.h"
#include "app/home_screen_state.h"
#include "app/list_rows.h"
#include "app/main_screen.h"
#include "app/qml_ui.h"
#include "app/record_list_model.h"
#include "app/search_text.h"
#include "app/tabs.h"

#include <QJSEngine>
#include <QQmlEngine>
#include <QtQml/qqmlregistration.h>

namespace kd {

// The singletons are objects the composition root made and keeps: it hands each engine its objects
// before loading the window (provideToQml), and the singletons' create() take them from there.
namespace qmlsingleton {
inline QByteArray key(const QMetaObject& type) { return QByteArrayLiteral("kovraSingleton.") + type.className(); }

// Hands `object` to the engine as the singleton of its own class (its most derived QObject type).
inline void provide(QQmlEngine& engine, QObject* object) {
    engine.setProperty(key(*object->metaObject()).constData(), QVariant::fromValue(object));
}

template <class T>
T* provided(QQmlEngine* engine) {
    auto* object = qobject_cast<T*>(engine->property(key(T::staticMetaObject).constData()).template value<QObject*>());
    if (!object)
        qFatal("QML singleton %s: no object was provided to this engine", T::staticMetaObject.className());
    QJSEngine::setObjectOwnership(object, QJSEngine::CppOwnership);
    return object;
}
} // namespace qmlsingleton

template <class T>
void provideToQml(QQmlEngine& engine, T* object) {
    engine.setProperty(qmlsingleton::key(T::staticMetaObject).constData(), QVariant::fromValue<QObject*>(object));
}

// The session: Session.companyName, Session.startSignIn(), ...
struct SessionForeign {
    Q_GADGET
    QML_FOREIGN(kd::HomeScreenState)
    QML_NAMED_ELEMENT(Session)
    QML_SINGLETON
public:
    static HomeScreenState* create(QQmlEngine* engine, QJSEngine*) {
        return qmlsingleton::provided<HomeScreenState>(engine);
    }
};

// What the subsystems registered on the window: MainScreen.tabView(tab), MainScreen.actionText, ...
struct MainScreenForeign {
    Q_GADGET
    QML_FOREIGN(kd::MainScreen)
    QML_NAMED_ELEMENT(MainScreen)
    QML_SINGLETON
public:
    static MainScreen* create(QQmlEngine* engine, QJSEngine*) { return qmlsingleton::provided<MainScreen>(engine); }
};

// Where the Ui port asks the window for dialogs and messages.
struct QmlUiForeign {
    Q_GADGET
    QML_FOREIGN(kd::QmlUi)
    QML_NAMED_ELEMENT(QmlUi)
    QML_SINGLETON
public:
    static QmlUi* create(QQmlEngine* engine, QJSEngine*) { return qmlsingleton::provided<QmlUi>(engine); }
};

// The tabs and the content states, by name: HomeScreen.OrdersTab, HomeScreen.SignIn. Not "Screen",
// which QtQuick already names.
namespace ScreenForeign {
Q_NAMESPACE
QML_FOREIGN_NAMESPACE(kd::Screen)
QML_NAMED_ELEMENT(HomeScreen)
} // namespace ScreenForeign

struct SignInFormForeign {
    Q_GADGET
    QML_FOREIGN(kd::SignInForm)
    QML_NAMED_ELEMENT(SignInForm)
    QML_UNCREATABLE("The sign-in card's form belongs to the session.")
};

struct DialogFormForeign {
    Q_GADGET
    QML_FOREIGN(kd::DialogForm)
    QML_NAMED_ELEMENT(DialogForm)
    QML_UNCREATABLE("A dialog's form is made by the operation that opens it.")
};

struct FormFieldForeign {
    Q_GADGET
    QML_FOREIGN(kd::FormField)
    QML_NAMED_ELEMENT(FormField)
    QML_UNCREATABLE("Fields belong to their form.")
};

struct FieldsFormForeign {
    Q_GADGET
    QML_FOREIGN(kd::FieldsForm)
    QML_NAMED_ELEMENT(FieldsForm)
    QML_UNCREATABLE("A dialog's form is made by the operation that opens it.")
};

struct DatePickerFormForeign {
    Q_GADGET
    QML_FOREIGN(kd::DatePickerForm)
    QML_NAMED_ELEMENT(DatePickerForm)
    QML_UNCREATABLE("A dialog's form is made by the operation that opens it.")
};

struct ImagePickerFormForeign {
    Q_GADGET
    QML_FOREIGN(kd::ImagePickerForm)
    QML_NAMED_ELEMENT(ImagePickerForm)
    QML_UNCREATABLE("A dialog's form is made by the operation that opens it.")
};

struct XmlPickerFormForeign {
    Q_GADGET
    QML_FOREIGN(kd::XmlPickerForm)
    QML_NAMED_ELEMENT(XmlPickerForm)
    QML_UNCREATABLE("A dialog's form is made by the operation that opens it.")
};

struct SaveFileFormForeign {
    Q_GADGET
    QML_FOREIGN(kd::SaveFileForm)
    QML_NAMED_ELEMENT(SaveFileForm)
    QML_UNCREATABLE("A dialog's form is made by the operation that opens it.")
};

struct SearchTextForeign {
    Q_GADGET
    QML_FOREIGN(kd::SearchText)
    QML_NAMED_ELEMENT(SearchText)
    QML_UNCREATABLE("A tab's search belongs to its subsystem.")
};

struct RecordListModelForeign {
    Q_GADGET
    QML_FOREIGN(kd::RecordListModel)
    QML_NAMED_ELEMENT(RecordListModel)
    QML_UNCREATABLE("Record lists belong to their tab's controller.")
};

// A row of a short list: modelData.title, modelData.subtitle.
struct TwoLineRowForeign {
    Q_GADGET
    QML_FOREIGN(kd::TwoLineRow)
    QML_VALUE_TYPE(twoLineRow)
};

// A destination of the rail and the bar: modelData.tabId, modelData.label, ...
struct TabEntryForeign {
    Q_GADGET
    QML_FOREIGN(kd::TabEntry)
    QML_VALUE_TYPE(tabEntry)
};

} // namespace kd
