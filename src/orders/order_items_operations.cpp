// The orders controller's operations on the lines of an order and on its printed document.
#include "app/home_screen_state.h"
#include "app/operation.h"
#include "common/answers.h"
#include "documents/fonts_folder.h"
#include "orders/order_details_form.h"
#include "orders/order_item_forms.h"
#include "orders/orders_controller.h"
#include "orders/work_order_pdf.h"

#include <QSaveFile>

namespace kd {

namespace {} // namespace

// A build already running keeps its own shared pointer to the earlier folder, so replacing it here
// affects later builds only.
void OrdersController::setFontsFolder(std::shared_ptr<const FontsFolder> fonts) {
    m_fonts = std::move(fonts);
}

// --- parts and services -------------------------------------------------------------------------

QCoro::Task<bool> OrdersController::addOrderItem(Json order) {
    // `order` is taken by value and the form below is a local, so both live in the coroutine's
    // frame and stay valid across the awaits that follow.
    Operation op(m_session, this, FailureText::whole());
    // The form keeps its own copies of the offered products, so its selected product doesn't point
    // into the session's list, which may change while the dialog is open.
    OrderPartForm form(order, m_session.products().toVector());
    if (!form.hasOffers()) {
        op.message(QStringLiteral("Não há produtos ativos disponíveis para adicionar a esta OS."));
        co_return false;
    }
    // Booked with the dialog open: a refusal ("Saldo insuficiente") shows in it, the choice and the
    // quantity kept.
    const QString path = orderPath(field(order, "id"), QStringLiteral("/items"));
    // Captures the form by reference, which holds because save() is awaited in this same frame.
    // The body is built on demand from what the form holds at that moment, not from what it held
    // when the dialog opened.
    const Operation::SaveBody makeBody = [&form]() -> std::optional<Json> {
        const Json* product = form.selectedProduct();
        if (!product)
            return std::nullopt;
        // This check must stay ahead of the body below, which dereferences intValue() without
        // testing it. Its problem is set on the form itself, next to the choice that caused it.
        if (const auto problem = withoutIntegerId(*product, QStringLiteral("o produto"))) {
            form.setFailure(*problem);
            return std::nullopt;
        }
        // The quantity travels as a JSON string, so the decimals go out exactly as the form wrote
        // them and not as a binary floating point number.
        return Json{{"product_id", *intValue(field(*product, "id"))},
                    {"quantity", form.quantityForRequest().toStdString()}};
    };
    // The steps run in order: save, reload, then the message. Stopping at either of the first two
    // gives false, and addFromDialog() then doesn't fetch the order again.
    if (!co_await op.save(&form, path, QStringLiteral("POST"), makeBody))
        co_return false;
    if (!co_await op.reload())
        co_return false;
    op.message(QStringLiteral("Peça associada à OS e retirada do estoque."));
    co_return true;
}

QCoro::Task<bool> OrdersController::addServiceToOrder(Json order) {
    Operation op(m_session, this,
                 FailureText::whole(QStringLiteral("Não foi possível adicionar o serviço: ")));
    OrderServiceForm form(m_session.services().toVector());
    if (!form.hasOffers()) {
        op.message(QStringLiteral("Cadastre um serviço antes de adicioná-lo à OS."));
        co_return false;
    }
    // The numbers are checked while the dialog is open ("Adicionar" keeps it open when they are not
    // valid), so what was typed is never lost.
    const QString path = orderPath(field(order, "id"), QStringLiteral("/items"));
    const Operation::SaveBody makeBody = [&form]() -> std::optional<Json> {
        const Json* service = form.selectedService();
        // numbers() checks the typed text again and is empty when it can't be sent, so the pointer
        // and the optional are both tested before either is used.
        const auto numbers = form.numbers();
        if (!service || !numbers)
            return std::nullopt;
        if (const auto problem = withoutIntegerId(*service, QStringLiteral("o serviço"))) {
            form.setFailure(*problem);
            return std::nullopt;
        }
        // Posts to the same "/items" path as a part does; the id's key is what differs, and a
        // service also carries the unit price typed in the dialog, which may not be its registered
        // one.
        return Json{{"service_id", *intValue(field(*service, "id"))},
                    {"quantity", numbers->quantity.toStdString()},
                    {"unit_price", numbers->unitPrice.toStdString()}};
    };
    if (!co_await op.save(&form, path, QStringLiteral("POST"), makeBody))
        co_return false;
    if (!co_await op.reload())
        co_return false;
    op.message(QStringLiteral("Serviço associado à OS."));
    co_return true;
}

QCoro::Task<bool> OrdersController::removeOrderItem(Json order, Json item) {
    Operation op(m_session, this, FailureText::whole(QStringLiteral("Não foi possível remover o item: ")));
    // The id is resolved before the form exists, so no confirmation is asked for an item that
    // can't be addressed in the path.
    const auto itemId = op.integerId(item, QStringLiteral("o item"));
    if (!itemId)
        co_return false;
    ItemRemovalForm form(order, item);
    // A removal has no body; the item is named by the path alone, which ends in "/items/7" for id
    // 7.
    if (!co_await op.save(&form,
                          orderPath(field(order, "id"), QStringLiteral("/items/") + QString::number(*itemId)),
                          QStringLiteral("DELETE")))
        co_return false;
    // The quantity comes from the `item` copy held by this coroutine, so it can still be told
    // after the item is deleted. There is no reload here, unlike in the two add operations;
    // removeItemFromDialog() does it after refreshing its dialog.
    op.message(ItemRemovalForm::isPart(item)
                   ? QStringLiteral("Peça removida; ") + ItemRemovalForm::quantityText(item) +
                         QStringLiteral(" voltou ao estoque e foi registrada no histórico.")
                   : QStringLiteral("Serviço removido da OS."));
    co_return true;
}

// Runs one of the add operations for the order shown in a details dialog, then fetches that order
// again and merges it into the dialog. The operation comes in as a member pointer, so parts and
// services share the checks around it.
QCoro::Task<void> OrdersController::addFromDialog(QPointer<OrderDetailsForm> form,
                                                  QCoro::Task<bool> (OrdersController::*add)(Json),
                                                  QString refreshFailureLeadIn) {
    if (!form)
        co_return;
    // This lead-in covers just the fetch below. The add operation makes its own Operation with its
    // own failure text, so a failed add isn't announced as a failed refresh.
    Operation op(m_session, this, FailureText::whole(std::move(refreshFailureLeadIn)));
    const bool added = co_await (this->*add)(form->shownOrder());
    // The user may have closed the details dialog while the add was awaited, so it is tested again
    // here. The null test has to come before isOpen(), which would otherwise be called through a
    // cleared pointer.
    if (!op.alive() || !added || !form || !form->isOpen())
        co_return;
    const auto fresh = co_await op.request(orderPath(field(form->shownOrder(), "id")));
    // The fetch is another suspension, so `form` is tested once more before it is used. The answer
    // must also be an object before it is merged.
    if (fresh && op.isObject(*fresh, QStringLiteral("a OS")) && form)
        form->mergeShownOrder(*fresh);
}

QCoro::Task<void> OrdersController::addPartFromDialog(QPointer<OrderDetailsForm> form) {
    co_await addFromDialog(
        form, &OrdersController::addOrderItem,
        QStringLiteral("A peça foi adicionada, mas não consegui atualizar a OS na tela: "));
}

QCoro::Task<void> OrdersController::addServiceFromDialog(QPointer<OrderDetailsForm> form) {
    co_await addFromDialog(
        form, &OrdersController::addServiceToOrder,
        QStringLiteral("O serviço foi adicionado, mas não consegui atualizar a OS na tela: "));
}

QCoro::Task<void> OrdersController::removeItemFromDialog(QPointer<OrderDetailsForm> form, int index) {
    if (!form)
        co_return;
    // A copy, because the dialog can go away during the removal. `items` refers into this copy,
    // not into the form.
    const Json order = form->shownOrder();
    const Json& items = field(order, "items");
    // The index comes from the dialog, so it is checked against the list before indexing: with
    // three items only 0, 1 and 2 pass. An "items" that isn't an array ends the call in the same
    // way.
    if (!items.is_array() || index < 0 || static_cast<size_t>(index) >= items.size())
        co_return;
    const Json item = items[static_cast<size_t>(index)];
    // removeOrderItem() reports through its own Operation, so this one, used for the closing
    // reload, stays silent.
    Operation op(m_session, this, FailureText::silent());
    const bool removed = co_await removeOrderItem(order, item);
    if (!op.alive() || !removed || !form || !form->isOpen())
        co_return;
    // The dialog stays open with what was typed in it, saved or not; only the record it shows is
    // fetched again. The lists follow the stock the removal gave back.
    co_await refreshShownOrder(form);
    co_await op.reload();
}

// --- the printed work order ---------------------------------------------------------------------

QCoro::Task<std::optional<WorkOrderPdf>> OrdersController::buildWorkOrderPdf(Json order, QString diagnosis,
                                                                             QString solution,
                                                                             QString observations,
                                                                             QPointer<DialogForm> from) {
    Operation op(m_session, this, FailureText::whole(workOrderPdfFailureLeadIn()));
    // Progress in the dialog the document was asked from, at once and until it is built.
    BusyScope busy(from);
    // The tracking link goes into the document's input, so it has to be there before layout
    // starts; without it no document is built.
    const auto link = co_await op.attempt(getTrackingUrl(order));
    if (!link)
        co_return std::nullopt;
    // The company name is read from the session here, before the work moves to another thread, so
    // the build function itself never touches m_session.
    const WorkOrderPdfInput input{order, diagnosis, solution, observations, m_session.companyName(), *link};
    // Reading the fonts, laying out the pages and writing the PDF: off the UI thread.
    const std::shared_ptr<const FontsFolder> fonts = m_fonts;
    // Captures by value and leaves `this` out, so the worker depends on neither this frame nor the
    // controller, and its shared pointer keeps the fonts alive. The kd:: prefix is needed because
    // the member function of the same name hides the free ones.
    const std::function<WorkOrderPdf()> build = [input, fonts] {
        return fonts ? kd::buildWorkOrderPdf(input, *fonts) : kd::buildWorkOrderPdf(input);
    };
    const auto pdf = co_await op.offThread(build);
    // There are two ways to fail: no result at all from the off-thread run, or a finished result
    // that carries a failure text. Only the second has a text to show here.
    if (!pdf)
        co_return std::nullopt;
    if (!pdf->ok()) {
        op.message(pdf->failure);
        co_return std::nullopt;
    }
    co_return pdf;
}

QCoro::Task<void> OrdersController::printWorkOrder(Json order, QString diagnosis, QString solution,
                                                   QString observations, QPointer<DialogForm> from) {
    Operation op(m_session, this);
    const auto pdf = co_await buildWorkOrderPdf(order, diagnosis, solution, observations, from);
    // alive() is tested after the build has been awaited and before op.ui() is used. The false
    // below starts the print dialog in portrait; only the preview lets the user choose landscape
    // beforehand.
    if (!pdf || !op.alive())
        co_return;
    // The print dialog's own failures are not reported.
    co_await op.ui().printDocument(workOrderPrintJob(pdf->pages, workOrderDocumentName(order), false));
}

QCoro::Task<void> OrdersController::previewWorkOrderPdf(Json order, QString diagnosis, QString solution,
                                                        QString observations, QPointer<DialogForm> from) {
    Operation op(m_session, this);
    // Taken before the first await, so runs are numbered in the order they were asked for.
    // Numbered after the build, a slow earlier document could finish last and count as the newest.
    const quint64 run = m_previewRuns.begin();
    const auto pdf = co_await buildWorkOrderPdf(order, diagnosis, solution, observations, from);
    // Of two previews asked for one after the other, only the later one opens.
    if (!pdf || !op.alive() || !m_previewRuns.current(run))
        co_return;
    // The page is a local of this coroutine and lives until the dialog is over. That is why the
    // print and share operations started from it hold it through a QPointer.
    WorkOrderPreviewForm page(std::move(*pdf), textOrEmpty(field(order, "number")), this);
    co_await op.dialog(&page);
}

QCoro::Task<void> OrdersController::printPreviewed(QPointer<WorkOrderPreviewForm> page) {
    if (!page)
        co_return;
    Operation op(m_session, this);
    // printJob() hands over its own copy of the pages, so printing doesn't need the preview to
    // stay open.
    co_await op.ui().printDocument(page->printJob());
}

QCoro::Task<void> OrdersController::sharePreviewed(QPointer<WorkOrderPreviewForm> page) {
    if (!page)
        co_return;
    Operation op(m_session, this);
    // The bytes are taken before the file chooser is awaited, because the preview may be closed in
    // the meantime; `page` isn't used after that wait.
    const QByteArray bytes = page->pdf();
    const auto path = co_await op.ui().chooseSaveFile(page->documentName(), QStringLiteral("PDF (*.pdf)"),
                                                      QStringLiteral("Salvar cópia"));
    // No path means no file was chosen, so the operation ends without a message.
    if (!path || !op.alive())
        co_return;
    // A copy that could not be written is told: the user would otherwise take it as saved.
    QSaveFile file(*path);
    // QSaveFile writes to a temporary file and puts it in place only on commit(), so a failed or
    // short write leaves an existing file at that path untouched. The tests run left to right: a
    // write that stored fewer bytes than asked is never committed.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        op.message(QStringLiteral("Não foi possível salvar a cópia do PDF em ") + *path +
                   QStringLiteral("."));
        co_return;
    }
    // Whether the system has a PDF handler is not reported: the copy is saved either way.
    op.ui().openUrl(QUrl::fromLocalFile(*path));
}

// --- QML entry points ---------------------------------------------------------------------------

void OrdersController::startAddPart(OrderDetailsForm* form) {
    // The returned task is dropped on purpose: a QCoro coroutine starts at the call and runs on
    // without its task object. The raw pointer becomes a QPointer in the call, so later steps can
    // tell when the dialog is gone.
    addPartFromDialog(form);
}
void OrdersController::startAddService(OrderDetailsForm* form) {
    addServiceFromDialog(form);
}
void OrdersController::startRemoveItem(OrderDetailsForm* form, int index) {
    removeItemFromDialog(form, index);
}
void OrdersController::startPreviewWorkOrder(OrderDetailsForm* form) {
    // Takes the texts as they stand in the dialog, saved or not. They are passed by value, so
    // typing while the document is being built doesn't change it. The form also goes along as the
    // dialog that shows the progress.
    previewWorkOrderPdf(form->shownOrder(), form->diagnosisText(), form->solutionText(),
                        form->observationsText(), form);
}
void OrdersController::startPrintWorkOrder(OrderDetailsForm* form) {
    printWorkOrder(form->shownOrder(), form->diagnosisText(), form->solutionText(), form->observationsText(),
                   form);
}
void OrdersController::startPrintPreviewed(WorkOrderPreviewForm* page) {
    printPreviewed(page);
}
void OrdersController::startSharePreviewed(WorkOrderPreviewForm* page) {
    sharePreviewed(page);
}

} // namespace kd
