/*
 * Decides what a user may see or change on a work order by combining permission codes with two
 * facts of the order: who created it and who is assigned. Nothing is stored or looked up, so each
 * answer holds only for the order and user passed in. The edit rules build on one another, so
 * tightening the technical or item rule also narrows the password, shared text or item view rule
 * that calls it.
 */
#include "auth/order_rights.h"

#include "auth/permissions.h"

namespace kovra::server {

namespace {
bool isAssigned(const WorkOrder& o, const User& u) {
    // An order without technician belongs to nobody; the presence test must come before the
    // dereference.
    return o.assignedUserId && *o.assignedUserId == u.id;
}
bool assignedTechnician(const WorkOrder& o, const User& u) {
    return u.role == "technician" && isAssigned(o, u);
}
} // namespace

OrderScope orderScopeFor(const User& u) {
    OrderScope s;
    s.userId = u.id;
    s.all = can(u, "orders.view_all");
    s.assignedAndQueue = can(u, "orders.view_assigned");
    // Creating orders is enough to see one's own, even without orders.view_own.
    s.createdByUser = can(u, "orders.view_own") || can(u, "orders.create");
    return s;
}

bool orderVisibleTo(const WorkOrder& o, const User& u) {
    OrderScope s = orderScopeFor(u);
    if (s.all)
        return true;
    // An empty assignment means the order waits in the queue, visible to whoever holds
    // orders.view_assigned.
    if (s.assignedAndQueue && (!o.assignedUserId || *o.assignedUserId == u.id))
        return true;
    return s.createdByUser && o.createdByUserId == u.id;
}

bool canListOrders(const User& u) {
    return can(u, "orders.view_all") || can(u, "orders.view_assigned") || can(u, "orders.view_own") ||
           can(u, "orders.create");
}

bool canViewTechnical(const User& u) {
    return can(u, "orders.view_technical");
}

bool canViewItems(const WorkOrder& o, const User& u) {
    return can(u, "orders.view_items") || canManageItems(o, u);
}

bool canEditIntake(const WorkOrder& o, const User& u) {
    // Assigning a technician ends the creator's right, even if the creator is the one assigned.
    return isOwner(u) || (can(u, "orders.edit_intake") && o.createdByUserId == u.id && !o.assignedUserId);
}

bool canEditTechnical(const WorkOrder& o, const User& u) {
    return isOwner(u) || (assignedTechnician(o, u) && can(u, "orders.edit_technical"));
}

bool canEditSharedTexts(const WorkOrder& o, const User& u) {
    return canEditIntake(o, u) || canEditTechnical(o, u);
}

bool canReadPassword(const WorkOrder& o, const User& u) {
    return isOwner(u) || (assignedTechnician(o, u) && can(u, "orders.password.read"));
}

bool canEditPassword(const WorkOrder& o, const User& u) {
    // Apart from the owner, this takes both orders.password.read and orders.edit_technical, so
    // nobody can overwrite a password they may not read.
    return canReadPassword(o, u) && canEditTechnical(o, u);
}

bool canChangeStatus(const WorkOrder& o, const User& u) {
    // Unlike the technical rules, this one ignores the role: any assigned user with the permission
    // passes.
    return isOwner(u) || (isAssigned(o, u) && can(u, "orders.change_status"));
}

bool canManageItems(const WorkOrder& o, const User& u) {
    return isOwner(u) || (assignedTechnician(o, u) && can(u, "orders.manage_items"));
}

bool canManagePhotos(const WorkOrder& o, const User& u) {
    return isOwner(u) || (can(u, "orders.manage_photos") &&
                          (assignedTechnician(o, u) || (o.createdByUserId == u.id && !o.assignedUserId)));
}

bool canClaim(const User& u) {
    return can(u, "orders.claim");
}

bool canAssign(const User& u) {
    return isOwner(u);
}

} // namespace kovra::server
