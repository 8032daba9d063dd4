#pragma once

#include "store/store.h"

namespace kovra::server {

// Who sees which order and who may change what on it. Pure rules over the order and the user; the
// module test (work_orders) is the caller's.

// Every order for the owner and orders.view_all; otherwise the union of the orders assigned to the
// user or waiting without technician (orders.view_assigned) and the orders the user created
// (orders.view_own or orders.create).
OrderScope orderScopeFor(const User& u);
bool orderVisibleTo(const WorkOrder& o, const User& u);
// Whether the user may ask for the order list at all.
bool canListOrders(const User& u);

// Diagnosis and solution are shown to the owner and with orders.view_technical; an order's parts and
// services with orders.view_items, and to whoever may manage them on that order (nobody changes lines
// they cannot see). Others receive them as null and as an empty list.
bool canViewTechnical(const User& u);
bool canViewItems(const WorkOrder& o, const User& u);

// complaint and due_date: the creator with orders.edit_intake while the order has no technician.
bool canEditIntake(const WorkOrder& o, const User& u);
// diagnosis, solution and labor_cost: the assigned technician with orders.edit_technical.
bool canEditTechnical(const WorkOrder& o, const User& u);
// accompanied_items and observations: whoever may edit the intake or the technical data.
bool canEditSharedTexts(const WorkOrder& o, const User& u);
// The equipment password is read by the assigned technician with orders.password.read, and written
// by one who may also edit the technical data.
bool canReadPassword(const WorkOrder& o, const User& u);
bool canEditPassword(const WorkOrder& o, const User& u);
// The assigned user with orders.change_status.
bool canChangeStatus(const WorkOrder& o, const User& u);
// Parts and services: the assigned technician with orders.manage_items.
bool canManageItems(const WorkOrder& o, const User& u);
// Photos: the assigned technician, or the creator while the order has no technician, with
// orders.manage_photos.
bool canManagePhotos(const WorkOrder& o, const User& u);
// Taking an order from the queue needs orders.claim; the order's own state is checked by the store.
bool canClaim(const User& u);
// Only the owner assigns technicians.
bool canAssign(const User& u);

} // namespace kovra::server
