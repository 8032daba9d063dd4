/*
 * Serves work orders: the list, intake, edits, status, technician, tracking link, items and
 * photos. Handlers for a single order start with visibleOrder, then ask whether this user may do
 * this action to that order, and only then read the body and write to the store. Changes to the
 * order itself are answered by reading it back, so the client sees the stored state. Parts also
 * move stock, so their outcome can be a stock refusal. The sizes kept for the list are the one
 * state shared between requests.
 */
#include "auth/tokens.h"
#include "routes/common.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <unordered_map>

namespace kovra::server {

namespace {

// changeStatus compares these texts exactly, accents included. claim spells "Cancelada" on its
// own, so a renamed status must change there too.
constexpr std::array<const char*, 6> kStatuses = {"Aberta",    "Em andamento", "Aguardando peça",
                                                  "Concluída", "Entregue",     "Cancelada"};
// 5,242,880 bytes. The refusals in addPhoto spell out "5 MB" and "10 fotos", so they must change
// together with these two limits.
constexpr size_t kMaxPhotoBytes = 5 * 1024 * 1024;
constexpr int kMaxPhotosPerOrder = 10;

// The order's keys as the new-order form, the details dialog, the item and photo dialogs and the
// technician choice label them.
namespace field {
constexpr Field customerId{"customer_id", "Cliente"};
constexpr Field equipmentId{"equipment_id", "Equipamento"};
constexpr Field complaint{"complaint", "Problema relatado"};
constexpr Field accompaniedItems{"accompanied_items", "Acompanha (itens recebidos junto)"};
constexpr Field dueDate{"due_date", "Entrega prevista"};
constexpr Field equipmentPassword{"equipment_password", "Senha do equipamento"};
constexpr Field noPassword{"equipment_has_no_password", "Equipamento não possui senha"};
constexpr Field observations{"observations", "Observações"};
constexpr Field diagnosis{"diagnosis", "Diagnóstico"};
constexpr Field solution{"solution", "Solução realizada"};
constexpr Field laborCost{"labor_cost", "Mão de obra"};
constexpr Field status{"status", "Status"};
constexpr Field technician{"user_id", "Técnico"};
constexpr Field part{"product_id", "Peça"};
// Shares the key "quantity" with serviceQuantity; the labels differ because the part and the
// service dialogs name the box differently.
constexpr Field partQuantity{"quantity", "Quantidade usada"};
constexpr Field service{"service_id", "Serviço"};
constexpr Field serviceQuantity{"quantity", "Quantidade"};
constexpr Field unitPrice{"unit_price", "Preço unitário (R$)"};
constexpr Field filename{"filename", "Nome do arquivo"};
constexpr Field mimeType{"mime_type", "Tipo da imagem"};
constexpr Field photoData{"data_base64", "Foto"};
} // namespace field

std::optional<std::string> readDueDate(const BodyReader& in) {
    auto due = in.optText(field::dueDate, 10);
    if (due && !isValidDate(*due))
        fail(422, fieldRefusal(field::dueDate, "deve ser uma data válida no formato AAAA-MM-DD."));
    return due;
}

// The size of each user's last orders answer: the next one is reserved at once instead of growing by
// copies, whose fresh pages cost more than writing a list of thousands of orders.
class AnswerSizes {
public:
    // A user without an entry gets 0, which makes the reservation a plain start from empty.
    size_t forUser(int64_t userId) {
        std::lock_guard lock(m_);
        auto it = bytes_.find(userId);
        return it == bytes_.end() ? 0 : it->second;
    }
    void set(int64_t userId, size_t bytes) {
        std::lock_guard lock(m_);
        // Keeps the map bounded at 10001 entries. Dropping them loses only size hints: the next
        // answer for a user grows by copies once and is noted again.
        if (bytes_.size() > 10000)
            bytes_.clear();
        bytes_[userId] = bytes;
    }

private:
    std::mutex m_;
    std::unordered_map<int64_t, size_t> bytes_;
};

void listOrders(Call& c) {
    // Static, so it outlives the request and is shared by concurrent ones; that is why the class
    // locks.
    static AnswerSizes sizes;
    requireModule(c, "work_orders", "acessar ordens de serviço");
    const User& u = c.me();
    if (!canListOrders(u))
        fail(403, "Seu perfil não permite ver ordens de serviço.");
    c.listAnswer(bit(DataSet::Orders) | bit(DataSet::Customers) | bit(DataSet::Equipment), [&] {
        std::string text;
        const size_t last = sizes.forUser(u.id);
        // Leaves a sixteenth of room for growth: a last answer of 1,600,000 bytes reserves
        // 1,700,000.
        text.reserve(last + last / 16);
        JsonWriter w(text);
        w.beginArray();
        // Orders are written straight into the text one by one, with no Json tree between. Both
        // the scope and the writer take the user, so two users of one company can get different
        // lists, and the sizes are kept per user.
        c.store.eachOrder(c.companyId(), orderScopeFor(u), [&](const WorkOrder& o) { writeOrder(w, o, u); });
        w.endArray();
        sizes.set(u.id, text.size());
        // Applies when the list has become much shorter than last time. An answer of 100,000 bytes
        // is shrunk only above a capacity of 129,096, so the usual sixteenth of slack does not
        // cost another copy.
        if (text.capacity() > text.size() + text.size() / 4 + 4096)
            text.shrink_to_fit(); // the kept answer holds no more than it says
        return text;
    });
}

void createOrder(Call& c) {
    requireModule(c, "work_orders", "acessar ordens de serviço");
    requirePermission(c, "orders.create", "criar OS");
    Json body = c.body();
    BodyReader in(body);
    NewOrder o;
    o.customerId = in.id(field::customerId);
    if (!c.store.customer(c.companyId(), o.customerId))
        fail(422, "Cliente não encontrado.");
    o.equipmentId = in.optId(field::equipmentId);
    if (o.equipmentId) {
        auto e = c.store.equipment(c.companyId(), *o.equipmentId);
        // Equipment must belong to the chosen customer, or the order would tie one customer to
        // another one's device.
        if (!e || e->customerId != o.customerId)
            fail(422, "Equipamento não encontrado para este cliente.");
    }
    o.complaint = in.textOr(field::complaint, kLongText, "");
    o.accompaniedItems = in.textOr(field::accompaniedItems, kLongText, "");
    o.dueDate = readDueDate(in);
    o.equipmentHasNoPassword = in.isNull(field::noPassword) ? false : in.boolean(field::noPassword);
    o.equipmentPassword = in.optText(field::equipmentPassword, kShortText);
    // The flag wins over a password sent along with it, so a stored order never says "no password"
    // and holds one. patchOrder keeps the same rule.
    if (o.equipmentHasNoPassword)
        o.equipmentPassword.reset();
    o.createdByUserId = c.me().id;
    int64_t id = c.store.createOrder(c.companyId(), o);
    c.json(201, orderJson(*c.store.order(c.companyId(), id), c.me()));
}

void getOrder(Call& c) {
    WorkOrder o = visibleOrder(c, c.pathId(1));
    c.json(200, orderJson(o, c.me()));
}

// Applies a partial edit. Keys that were not sent leave their part of the patch unset and need no
// permission; keys that were sent are checked group by group. The single write comes after the
// last check, so one refused field means that nothing from the request is saved.
void patchOrder(Call& c) {
    WorkOrder o = visibleOrder(c, c.pathId(1));
    const User& u = c.me();
    Json body = c.body();
    BodyReader in(body);
    OrderPatch p;
    auto textField = [&](const Field& f, size_t max) { return in.textOr(f, max, ""); };

    if (in.has(field::complaint) || in.has(field::dueDate)) {
        if (!canEditIntake(o, u))
            fail(403, "Seu perfil não permite editar o relato e o prazo desta OS.");
        if (in.has(field::complaint))
            p.complaint = textField(field::complaint, kLongText);
        if (in.has(field::dueDate))
            p.dueDate = readDueDate(in);
    }
    if (in.has(field::accompaniedItems) || in.has(field::observations)) {
        if (!canEditSharedTexts(o, u))
            fail(403, "Seu perfil não permite editar esta OS.");
        if (in.has(field::accompaniedItems))
            p.accompaniedItems = textField(field::accompaniedItems, kLongText);
        if (in.has(field::observations))
            p.observations = textField(field::observations, kLongText);
    }
    // A technician who edits the technical data without being shown diagnosis and solution saves a
    // form that never showed them: those keys are ignored, so the save cannot erase them.
    const bool hiddenFromEditor = canEditTechnical(o, u) && !canViewTechnical(u);
    // A user who may not edit the technical data at all is not covered by this exception: the keys
    // still count as sent and lead to the 403 below. Labor cost is not covered either and is saved
    // normally.
    const bool diagnosisSent = in.has(field::diagnosis) && !hiddenFromEditor;
    const bool solutionSent = in.has(field::solution) && !hiddenFromEditor;
    if (diagnosisSent || solutionSent || in.has(field::laborCost)) {
        if (!canEditTechnical(o, u))
            fail(403, "Seu perfil não permite editar diagnóstico e solução desta OS.");
        if (diagnosisSent)
            p.diagnosis = textField(field::diagnosis, kLongText);
        if (solutionSent)
            p.solution = textField(field::solution, kLongText);
        if (in.has(field::laborCost)) {
            int64_t cost = in.decimal(field::laborCost, kMoneyScale);
            if (cost < 0)
                fail(422, "O custo de mão de obra não pode ser negativo.");
            p.laborCost = cost;
        }
    }
    if (in.has(field::equipmentPassword) || in.has(field::noPassword)) {
        if (!canEditPassword(o, u))
            fail(403, "Seu perfil não permite alterar a senha do equipamento.");
        // A password sent without the flag is judged by the stored flag. If the order is marked as
        // having no password, the client must also send the flag as false, or the new password is
        // dropped.
        bool none = in.has(field::noPassword) ? in.boolean(field::noPassword) : o.equipmentHasNoPassword;
        p.equipmentHasNoPassword = none;
        // Two levels of optional: the outer one unset means "leave as it is", the outer one set
        // with an empty inner one means "clear it". With none false and no password sent, the
        // stored password is left alone.
        if (none)
            p.equipmentPassword = std::optional<std::string>();
        else if (in.has(field::equipmentPassword))
            p.equipmentPassword = in.optText(field::equipmentPassword, kShortText);
    }
    c.store.updateOrder(c.companyId(), o.id, p);
    c.json(200, orderJson(*c.store.order(c.companyId(), o.id), u));
}

void changeStatus(Call& c) {
    WorkOrder o = visibleOrder(c, c.pathId(1));
    if (!canChangeStatus(o, c.me()))
        fail(403, "Seu perfil não permite alterar o status desta OS.");
    Json body = c.body();
    std::string status = BodyReader(body).text(field::status, 40);
    // Only membership in the list is checked here; the handler sets no order in which statuses
    // must follow each other.
    if (std::find(kStatuses.begin(), kStatuses.end(), status) == kStatuses.end())
        fail(422, "Status inválido.");
    c.store.setOrderStatus(c.companyId(), o.id, status);
    c.json(200, orderJson(*c.store.order(c.companyId(), o.id), c.me()));
}

void claim(Call& c) {
    WorkOrder o = visibleOrder(c, c.pathId(1));
    if (!canClaim(c.me()))
        fail(403, "Seu perfil não permite assumir OS.");
    if (o.status == "Cancelada")
        fail(422, "Uma OS cancelada não pode ser assumida.");
    // The first test uses the order as read above. Another technician may claim it after that, so
    // the result of claimOrder has the last word, and both cases give the same 409.
    if (o.assignedUserId || !c.store.claimOrder(c.companyId(), o.id, c.me().id))
        fail(409, "Esta OS já tem técnico.");
    c.json(200, orderJson(*c.store.order(c.companyId(), o.id), c.me()));
}

void assign(Call& c) {
    WorkOrder o = visibleOrder(c, c.pathId(1));
    if (!canAssign(c.me()))
        fail(403, "Seu perfil não permite atribuir técnicos; somente o administrador.");
    Json body = c.body();
    BodyReader in(body);
    // A missing key and a null one differ: null deliberately leaves the order without a
    // technician, while a missing key is refused so that an incomplete body cannot remove one.
    if (!in.has(field::technician))
        fail(422, fieldRefusal(field::technician,
                               "é obrigatório; para deixar a OS sem técnico, escolha “Deixar sem técnico”."));
    auto userId = in.optId(field::technician);
    if (userId) {
        auto t = c.store.user(c.companyId(), *userId);
        // The user is looked up in the caller's company and must have exactly the role
        // "technician"; an owner or a user with another role is refused even when active.
        if (!t || !t->active || t->role != "technician")
            fail(422, "Escolha um técnico ativo da empresa.");
    }
    c.store.assignOrder(c.companyId(), o.id, userId);
    c.json(200, orderJson(*c.store.order(c.companyId(), o.id), c.me()));
}

void trackingLink(Call& c) {
    WorkOrder o = visibleOrder(c, c.pathId(1));
    // The new token is only an offer: the link is built from the token the store returns. The
    // "/t/" below must match the path of the tracking route.
    std::string token = c.store.trackingToken(c.companyId(), o.id, newToken());
    c.json(200, Json{{"tracking_url", c.config.publicUrl + "/t/" + token}});
}

void addItem(Call& c) {
    WorkOrder o = visibleOrder(c, c.pathId(1));
    if (!canManageItems(o, c.me()))
        fail(403, "Seu perfil não permite adicionar peças ou serviços nesta OS.");
    Json body = c.body();
    BodyReader in(body);
    int64_t itemId = 0;
    // If both ids are sent, the part wins and the service is ignored.
    if (!in.isNull(field::part)) {
        // Using a part reads and lowers the stock, so it needs inventory access on top of the
        // right to manage items. A service needs only the latter.
        requireModule(c, "inventory", "usar peças do estoque");
        requirePermission(c, "inventory.view", "consultar o estoque");
        int64_t productId = in.id(field::part);
        int64_t quantity = readQuantity(in, field::partQuantity);
        if (quantity <= 0)
            fail(422, "Informe uma quantidade maior que zero.");
        // One store call both takes the quantity from stock and adds the item, whose id comes back
        // in the outcome.
        StockOutcome r = c.store.bookPart(c.companyId(), o.id, productId, quantity, c.me().id);
        // The refusal cases have no break because fail and refuseInsufficient leave the handler. A
        // new case that goes on normally needs its own break.
        switch (r.result) {
        case StockResult::NotFound:
            fail(422, "Produto não encontrado.");
        case StockResult::Inactive:
            fail(422, "Produto inativo não pode ser usado em novas OS.");
        case StockResult::Insufficient:
            refuseInsufficient(r.balance, r.unit);
        case StockResult::TooLarge: // a booking only lowers the balance
        case StockResult::Ok:
            break;
        }
        itemId = r.id;
    } else if (!in.isNull(field::service)) {
        auto service = c.store.service(c.companyId(), in.id(field::service));
        if (!service)
            fail(422, "Serviço não encontrado.");
        if (!service->active)
            fail(422, "Serviço inativo não pode ser usado em novas OS.");
        int64_t quantity = readQuantity(in, field::serviceQuantity);
        auto price = in.optDecimal(field::unitPrice, kMoneyScale);
        if (quantity <= 0)
            fail(422, "Informe uma quantidade maior que zero.");
        if (price && *price < 0)
            fail(422, "O preço unitário não pode ser negativo.");
        // Without a unit_price the service's catalogue price applies. A price of 0 is kept as
        // sent, since value_or replaces only a missing value.
        itemId = c.store.addServiceItem(c.companyId(), o.id, *service, quantity,
                                        price.value_or(service->unitPrice), c.me().id);
    } else {
        fail(422, "Escolha uma peça do estoque ou um serviço.");
    }
    // Read back so that the answer shows the description and price the item was stored with.
    auto item = c.store.orderItem(c.companyId(), o.id, itemId);
    c.json(201, Json{{"id", item->id},
                     {"product_id", item->productId ? Json(*item->productId) : Json(nullptr)},
                     {"service_id", item->serviceId ? Json(*item->serviceId) : Json(nullptr)},
                     {"description", item->description},
                     {"quantity", formatDecimal(item->quantity, kQuantityScale)},
                     {"unit_price", formatDecimal(item->unitPrice, kMoneyScale)}});
}

void removeItem(Call& c) {
    WorkOrder o = visibleOrder(c, c.pathId(1));
    if (!canManageItems(o, c.me()))
        fail(403, "Seu perfil não permite remover peças ou serviços desta OS.");
    auto item = c.store.orderItem(c.companyId(), o.id, c.pathId(2));
    if (!item)
        fail(404, "Item não encontrado nesta OS.");
    // Removing a part puts it back in stock, so it needs the inventory module; a service item can
    // be removed without it.
    if (item->productId)
        requireModule(c, "inventory", "devolver peças ao estoque");
    StockOutcome removed = c.store.removeItem(c.companyId(), o.id, item->id, c.me().id);
    // The item was found above, but another request may have removed it since, so the store's
    // answer is checked again.
    if (removed.result == StockResult::NotFound)
        fail(404, "Item não encontrado nesta OS.");
    // Unlike a booking, a return raises the balance and can reach its ceiling.
    if (removed.result == StockResult::TooLarge)
        refuseBalanceCeiling("Devolver esta peça ao estoque ", removed.unit);
    c.noContent();
}

// The picture's own bytes decide its type; the name and the declared type are not trusted.
std::optional<std::string> imageType(const std::string& d) {
    // The size is tested first, so a short file is refused before compare is given a position past
    // its end.
    auto starts = [&](size_t at, std::string_view sig) {
        return d.size() >= at + sig.size() && d.compare(at, sig.size(), sig) == 0;
    };
    if (starts(0, "\xFF\xD8\xFF"))
        return "image/jpeg";
    if (starts(0, "\x89PNG\r\n\x1A\n"))
        return "image/png";
    // Bytes 4 to 7 hold the length of the RIFF container and differ from file to file, so they are
    // skipped.
    if (starts(0, "RIFF") && starts(8, "WEBP"))
        return "image/webp";
    return std::nullopt;
}

void addPhoto(Call& c) {
    WorkOrder o = visibleOrder(c, c.pathId(1));
    if (!canManagePhotos(o, c.me()))
        fail(403, "Seu perfil não permite adicionar fotos nesta OS.");
    Json body = c.body();
    BodyReader in(body);
    Photo p;
    p.filename = trim(in.text(field::filename, 255));
    if (p.filename.empty())
        fail(422, "Informe o nome do arquivo da foto.");
    // Read only to refuse a malformed value; the result is dropped, and the stored type comes from
    // imageType.
    in.optText(field::mimeType, 100);
    // The non-const lookup yields null for a missing key, which the string test below refuses. The
    // text is used by reference and not copied, so body must stay alive and unchanged until it is
    // decoded.
    const Json& data = body[field::photoData.key];
    if (!data.is_string())
        fail(422, fieldRefusal(field::photoData, "deve ser um texto em base64."));
    const auto& encoded = data.get_ref<const std::string&>();
    // Refuses oversized text before decoding it. The limit is 5,242,882 / 3 = 1,747,627 groups of
    // 4, or 6,990,508 characters. Without padding these decode to 5,242,881 bytes, one too many,
    // so the decoded size is checked again below.
    if (encoded.size() > (kMaxPhotoBytes + 2) / 3 * 4)
        fail(422, "A foto excede o limite de 5 MB.");
    auto bytes = base64Decode(encoded);
    if (!bytes || bytes->empty())
        fail(422, "A foto não está em base64 válido.");
    if (bytes->size() > kMaxPhotoBytes)
        fail(422, "A foto excede o limite de 5 MB.");
    auto type = imageType(*bytes);
    if (!type)
        fail(422, "Formato não aceito. Use JPG, PNG ou WebP.");
    p.mimeType = *type;
    p.data = std::move(*bytes);
    // The store is given the limit and answers 0 when the order is full, so the photos are not
    // counted here beforehand.
    int64_t id = c.store.addPhoto(c.companyId(), o.id, p, kMaxPhotosPerOrder);
    if (id == 0)
        fail(422, "A OS aceita no máximo 10 fotos.");
    c.json(201, Json{{"id", id}, {"filename", p.filename}, {"mime_type", p.mimeType}});
}

void getPhoto(Call& c) {
    WorkOrder o = visibleOrder(c, c.pathId(1));
    // Seeing the order is enough to fetch its photos; canManagePhotos is asked only for adding.
    // The photo is looked up within this order, so the id of another order's photo gives 404.
    auto p = c.store.photo(c.companyId(), o.id, c.pathId(2));
    if (!p)
        fail(404, "Foto não encontrada.");
    c.json(200, Json{{"id", p->id},
                     {"filename", p->filename},
                     {"mime_type", p->mimeType},
                     {"data_base64", base64Encode(p->data)}});
}

} // namespace

// The first group in a path is the order id, read as pathId(1); the second is the item or photo
// id, read as pathId(2). A group added in front would shift both.
void registerWorkOrderRoutes(Router& r) {
    r.get("/work-orders", listOrders);
    r.post("/work-orders", createOrder);
    r.get(R"(/work-orders/(\d+))", getOrder);
    r.patch(R"(/work-orders/(\d+))", patchOrder);
    r.patch(R"(/work-orders/(\d+)/status)", changeStatus);
    r.post(R"(/work-orders/(\d+)/claim)", claim);
    r.patch(R"(/work-orders/(\d+)/assignment)", assign);
    r.post(R"(/work-orders/(\d+)/tracking-link)", trackingLink);
    r.post(R"(/work-orders/(\d+)/items)", addItem);
    r.del(R"(/work-orders/(\d+)/items/(\d+))", removeItem);
    r.post(R"(/work-orders/(\d+)/photos)", addPhoto);
    r.get(R"(/work-orders/(\d+)/photos/(\d+))", getPhoto);
}

} // namespace kovra::server
