#pragma once

// The team subsystem's C++ types as the QML module KovraDunel knows them (see qml/app_types.h).

#include "qml/app_types.h"
#include "team/team_forms.h"

namespace kd {

struct UsersFormForeign {
    Q_GADGET
    QML_FOREIGN(kd::UsersForm)
    QML_NAMED_ELEMENT(UsersForm)
    QML_UNCREATABLE("A dialog's form is made by the operation that opens it.")
};

struct EmployeeFormForeign {
    Q_GADGET
    QML_FOREIGN(kd::EmployeeForm)
    QML_NAMED_ELEMENT(EmployeeForm)
    QML_UNCREATABLE("A dialog's form is made by the operation that opens it.")
};

} // namespace kd
