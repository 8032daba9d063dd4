#include "routes/common.h"

#include <algorithm>
#include <array>

#include <fcntl.h>
#include <malloc.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

namespace kovra::server {

namespace {

// The query keys as the reports screen labels them.
namespace field {
constexpr Field fromAt{"from_at", "De"};
constexpr Field toAt{"to_at", "Até"};
constexpr Field status{"status_filter", "Status da OS"};
constexpr Field customerId{"customer_id", "Cliente"};
constexpr Field number{"number", "Número da OS"};
constexpr Field kind{"kind", "Tipo de movimentação"};
constexpr Field productId{"product_id", "Produto"};
} // namespace field

// The most rows one report answers; a longer period is refused with the advice to narrow it.
constexpr size_t kMaxReportRows = 200'000;

constexpr std::array<const char*, 6> kStatuses = {"Aberta",    "Em andamento", "Aguardando peça",
                                                  "Concluída", "Entregue",     "Cancelada"};

std::optional<std::string> param(const Call& c, const Field& f) {
    if (!c.http.has_param(f.key))
        return std::nullopt;
    return c.http.get_param_value(f.key);
}

// A bound of the period in whole seconds. Rows are stamped in seconds, so a row at second s lies
// inside [from, to) exactly when s * 1000 >= from and s * 1000 < to, that is s >= ceil(from / 1000)
// and s < ceil(to / 1000).
std::optional<int64_t> instantParam(const Call& c, const Field& f) {
    auto text = param(c, f);
    if (!text)
        return std::nullopt;
    auto millis = parseIsoInstantMillis(*text);
    if (!millis)
        fail(422, fieldRefusal(f, "deve ser uma data e hora ISO 8601 com fuso horário, como "
                                  "2025-03-01T03:00:00.000Z."));
    const int64_t floor = *millis / 1000 - (*millis % 1000 < 0 ? 1 : 0);
    return floor + (*millis - floor * 1000 > 0 ? 1 : 0);
}

std::optional<int64_t> integerParam(const Call& c, const Field& f, const std::string& refusal,
                                    bool positive) {
    auto text = param(c, f);
    if (!text)
        return std::nullopt;
    auto value = parseDecimalText(*text, 0);
    if (!value || (positive && *value < 1))
        fail(422, fieldRefusal(f, refusal));
    return value;
}

// A report's answer written to an unnamed temporary file as its rows are read, a few hundred
// kilobytes at a time, then sent from that file piece by piece: neither the rows nor their text are
// ever held whole, however many there are and however slowly the client reads.
class ReportFile {
public:
    ReportFile() {
        const std::string dir = std::filesystem::temp_directory_path().string();
        fd_ = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (fd_ < 0) { // a file system without unnamed files
            std::string name = dir + "/kovra-report-XXXXXX";
            fd_ = ::mkostemp(name.data(), O_CLOEXEC);
            if (fd_ >= 0)
                ::unlink(name.c_str());
        }
        if (fd_ < 0)
            throw std::runtime_error("no temporary file for a report");
        text_.reserve(kFlushBytes + 64 * 1024);
    }
    ~ReportFile() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    ReportFile(const ReportFile&) = delete;
    ReportFile& operator=(const ReportFile&) = delete;

    std::string& text() { return text_; }
    // Called after each row.
    void rowWritten() {
        if (text_.size() >= kFlushBytes)
            flush();
    }
    std::shared_ptr<OpenFile> finish() {
        flush();
        auto file = std::make_shared<OpenFile>(fd_, size_);
        fd_ = -1;
        return file;
    }

private:
    static constexpr size_t kFlushBytes = 256 * 1024;

    void flush() {
        size_t done = 0;
        while (done < text_.size()) {
            const ssize_t n = ::write(fd_, text_.data() + done, text_.size() - done);
            if (n <= 0)
                throw std::runtime_error("report not written to its temporary file");
            done += static_cast<size_t>(n);
        }
        size_ += text_.size();
        text_.clear();
    }

    int fd_ = -1;
    uint64_t size_ = 0;
    std::string text_;
};

// The refusal of a period with more rows than one report answers.
[[noreturn]] void refuseTooManyRows(const std::optional<int64_t>& fromAt, const std::optional<int64_t>& toAt) {
    std::string period = fromAt && toAt ? "no período escolhido"
                         : fromAt       ? "a partir da data “De”"
                         : toAt         ? "até a data “Até”"
                                        : "sem período definido";
    fail(422, "O relatório passa de 200.000 registros " + period +
                  ". Escolha um período menor nos campos “De” e “Até” e gere o relatório de novo.");
}

// Sends the finished report and gives the memory its reading took back to the system.
void answerReport(Call& c, ReportFile& file) {
    c.res.status = 200;
    c.res.contentType = "application/json; charset=utf-8";
    c.res.file = file.finish();
    ::malloc_trim(0);
}

void writeReportOrder(JsonWriter& w, const WorkOrder& o, const User& viewer) {
    const bool seesTechnical = canViewTechnical(viewer);
    const std::optional<std::string> hidden;
    w.beginObject();
    w.key("id").value(o.id);
    w.key("number").value(o.number);
    w.key("created_at").value(isoTimestamp(o.createdAt));
    w.key("customer_id").value(o.customerId);
    w.key("customer_name").value(o.customerName);
    w.key("equipment").value(o.equipment);
    w.key("status").value(o.status);
    w.key("labor_cost").value(formatDecimal(o.laborCost, kMoneyScale));
    w.key("complaint").value(o.complaint);
    w.key("diagnosis").value(seesTechnical ? std::optional(o.diagnosis) : hidden);
    w.key("solution").value(seesTechnical ? std::optional(o.solution) : hidden);
    static const std::vector<OrderItem> kNoItems;
    w.key("items").beginArray();
    for (const auto& i : canViewItems(o, viewer) ? o.items : kNoItems) {
        w.beginObject();
        w.key("description").value(i.description);
        w.key("quantity").value(formatDecimal(i.quantity, kQuantityScale));
        w.key("unit_price").value(formatDecimal(i.unitPrice, kMoneyScale));
        w.endObject();
    }
    w.endArray();
    w.endObject();
}

// Every order of the company, whoever created or holds it: the report is the shop's. What a user is
// shown of each order follows the order routes (technical texts and items need their permissions).
void workOrders(Call& c) {
    requireModule(c, "work_orders", "acessar ordens de serviço");
    requirePermission(c, "reports.view", "consultar relatórios");
    OrderReportFilter f;
    f.fromAt = instantParam(c, field::fromAt);
    f.toAt = instantParam(c, field::toAt);
    f.status = param(c, field::status);
    if (f.status && std::find(kStatuses.begin(), kStatuses.end(), *f.status) == kStatuses.end())
        fail(422, fieldRefusal(field::status, "deve ser Aberta, Em andamento, Aguardando peça, Concluída, "
                                              "Entregue ou Cancelada."));
    f.customerId = integerParam(c, field::customerId, "deve ser o número de um cliente.", true);
    f.number = integerParam(c, field::number, "deve ser um número inteiro.", false);
    ReportFile file;
    JsonWriter w(file.text());
    w.beginArray();
    size_t rows = 0;
    c.store.eachReportOrder(c.companyId(), f, [&](const WorkOrder& o) {
        if (++rows > kMaxReportRows)
            return false;
        writeReportOrder(w, o, c.me());
        file.rowWritten();
        return true;
    });
    if (rows > kMaxReportRows)
        refuseTooManyRows(f.fromAt, f.toAt);
    w.endArray();
    // Not kept in the answer cache: a report is asked for now and then, and each period differs.
    answerReport(c, file);
}

void writeReportMovement(JsonWriter& w, const StockMovement& m) {
    w.beginObject();
    w.key("id").value(m.id);
    w.key("created_at").value(isoTimestamp(m.createdAt));
    w.key("product_id").value(m.productId);
    w.key("product_name").value(m.productName);
    w.key("product_code").value(m.productCode);
    w.key("ean").value(m.ean);
    w.key("kind").value(m.kind);
    w.key("quantity").value(formatDecimal(m.quantity, kQuantityScale));
    w.key("balance_after").value(formatDecimal(m.balanceAfter, kQuantityScale));
    w.key("unit").value(m.unit);
    w.key("note").value(m.note);
    w.key("work_order_id").value(m.workOrderId);
    w.key("work_order_item_id").value(m.workOrderItemId);
    w.key("user_id").value(m.userId);
    w.endObject();
}

void stockMovements(Call& c) {
    requireModule(c, "inventory", "acessar o estoque");
    requirePermission(c, "reports.view", "consultar relatórios");
    MovementReportFilter f;
    f.fromAt = instantParam(c, field::fromAt);
    f.toAt = instantParam(c, field::toAt);
    f.kind = param(c, field::kind);
    if (f.kind && *f.kind != "entrada" && *f.kind != "saida" && *f.kind != "ajuste")
        fail(422, fieldRefusal(field::kind, "deve ser Entradas, Saídas ou Ajustes de saldo."));
    f.productId = integerParam(c, field::productId, "deve ser o número de um produto.", true);
    ReportFile file;
    JsonWriter w(file.text());
    w.beginArray();
    size_t rows = 0;
    c.store.eachReportMovement(c.companyId(), f, [&](const StockMovement& m) {
        if (++rows > kMaxReportRows)
            return false;
        writeReportMovement(w, m);
        file.rowWritten();
        return true;
    });
    if (rows > kMaxReportRows)
        refuseTooManyRows(f.fromAt, f.toAt);
    w.endArray();
    answerReport(c, file);
}

} // namespace

void registerReportRoutes(Router& r) {
    r.get("/reports/work-orders", workOrders).runsAsReport();
    r.get("/reports/stock-movements", stockMovements).runsAsReport();
}

} // namespace kovra::server
