#pragma once

#include "app/dialog_form.h"
#include "common/qt_printers.h"
#include "registry/registry_controller.h"
#include "registry/registry_forms.h"
#include "support/session_fixture.h"

#include <QStringList>

#include <string>
#include <vector>

namespace kd::test {

// An employee of the work orders module holding exactly these permissions.
inline Json registryProfile(const std::vector<std::string>& permissions,
                            const std::string& role = "employee") {
    return profileOf(role, 3, "ana", permissions, {"work_orders"});
}

// The session fixture signed in with the registry controller installed.
class RegistryTest : public SessionFixture {
protected:
    void SetUp() override {
        SessionFixture::SetUp();
        signIn(startingProfile());
    }

    void addControllers() override {
        registry = new RegistryController(*session);
        registry->registerActions();
    }

    virtual Json startingProfile() const {
        return registryProfile({"customers.view", "customers.manage", "equipment.view", "equipment.manage",
                                "services.view", "services.manage", "orders.view_all"});
    }

    RegistryController* registry = nullptr;
};


} // namespace kd::test
