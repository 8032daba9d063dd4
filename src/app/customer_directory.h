#pragma once

#include "common/json.h"

#include <QCoroTask>

#include <optional>

namespace kd {

// The customers and their equipment as another subsystem reaches them: the new-order form registers
// and edits them through this, without knowing who keeps them. The registry implements it; the
// composition root hands it to whoever needs it.
class CustomerDirectory {
public:
    virtual ~CustomerDirectory() = default;

    // Shows the customer's dialog (editable with the right); the lists are reloaded after a save.
    virtual QCoro::Task<void> showCustomer(Json customer) = 0;
    // "Novo cliente": the record the backend created (with its id), or none (cancelled, no right,
    // refused, or an answer without an integer id).
    virtual QCoro::Task<std::optional<Json>> addCustomer() = 0;
    // Shows the equipment's dialog (editable with the right); the lists are reloaded after a save.
    virtual QCoro::Task<void> showEquipment(Json record) = 0;
    // "Novo equipamento", for the given customer when there is one: the id of the new record, or none
    // (cancelled, no right, no customer, refused).
    virtual QCoro::Task<std::optional<qint64>> addEquipment(std::optional<qint64> initialCustomerId) = 0;

protected:
    CustomerDirectory() = default;
    CustomerDirectory(const CustomerDirectory&) = default;
    CustomerDirectory& operator=(const CustomerDirectory&) = default;
};

} // namespace kd
