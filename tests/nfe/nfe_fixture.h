#pragma once

#include "app/dialog_form.h"
#include "app/ui.h"
#include "common/qt_printers.h"
#include "nfe/nfe_controller.h"
#include "nfe/nfe_forms.h"
#include "support/session_fixture.h"

#include <QByteArray>
#include <QString>

#include <string>
#include <vector>

namespace kd::test {

// A stock clerk of a shop with the inventory and NF-e modules, holding exactly these permissions.
inline Json nfeProfile(const std::vector<std::string>& permissions) {
    return profileOf("employee", 3, "ana", permissions, {"inventory", "nfe_cupom"});
}

// An XML file as the picker hands it over, content already read.
inline PickedFile xmlFile(const QByteArray& bytes, const QString& name = QStringLiteral("nota.xml")) {
    return PickedFile{name, bytes.size(), bytes, {}};
}

// The session fixture with the NF-e controller installed, signed in with startingProfile().
class NfeTest : public SessionFixture {
protected:
    void SetUp() override {
        SessionFixture::SetUp();
        signIn(startingProfile(), startingLists());
    }

    void addControllers() override {
        nfe = new NfeController(*session);
        nfe->registerOperations();
    }

    virtual Json startingProfile() const {
        return nfeProfile({"products.view", "products.manage", "inventory.view", "inventory.manage"});
    }
    virtual Lists startingLists() const { return {}; }

    NfeController* nfe = nullptr;
};

} // namespace kd::test
