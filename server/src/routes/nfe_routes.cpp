/*
 * Brings Brazilian electronic invoices (NF-e) from their XML into stock and keeps a history of
 * them. The preview parses the XML and answers each line with the product it matches; the import
 * gets the XML again with the lines the user completed, and repeats the parsing, the duplicate
 * check and the matching. Nothing is remembered between the two requests, so both must go through
 * matchLines and optionalFields. The import gathers new products, stock entries and the history
 * record in one plan and hands it to the store in a single call. The history routes list and show
 * imports, and can add the lines to an import that was kept without them.
 */
#include "fiscal/fiscal_rules.h"
#include "nfe/nfe_reader.h"
#include "routes/common.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>

namespace kovra::server {

namespace {

// The keys of the NF-e requests, labelled as the review dialog labels its inputs (without " *").
namespace field {
constexpr Field xml{"xml", "Arquivo XML"};
constexpr Field items{"items", "Itens"};
constexpr Field itemNumber{"item_number", "Item"};
constexpr Field name{"name", "Descrição"};
constexpr Field code{"code", "Código interno"};
constexpr Field ean{"ean", "EAN/GTIN"};
constexpr Field unit{"unit", "Unidade"};
constexpr Field brand{"brand", "Marca"};
constexpr Field category{"category", "Categoria"};
constexpr Field price{"price", "Preço de venda"};
constexpr Field ncm{"ncm", "NCM"};
constexpr Field cest{"cest", "CEST (se aplicável)"};
constexpr Field cfop{"cfop", "CFOP"};
constexpr Field origin{"origin", "Origem (0 a 8)"};
constexpr Field icmsCst{"icms_cst", "CST/CSOSN ICMS"};
constexpr Field pisCst{"pis_cst", "CST PIS"};
constexpr Field cofinsCst{"cofins_cst", "CST COFINS"};
constexpr Field ipiCst{"ipi_cst", "CST IPI"};
constexpr Field icmsRate{"icms_rate", "ICMS %"};
constexpr Field pisRate{"pis_rate", "PIS %"};
constexpr Field cofinsRate{"cofins_rate", "COFINS %"};
constexpr Field ipiRate{"ipi_rate", "IPI %"};
} // namespace field

const char* const kAlreadyImported =
    "Esta NF-e já foi importada por esta empresa. Consulte o histórico de NF-e.";
const char* const kNotFound = "NF-e não encontrada.";

void gateEntry(const Call& c) {
    requireModule(c, "inventory", "acessar o estoque");
    requirePermission(c, "inventory.manage", "dar entrada de NF-e no estoque");
}

void gateHistory(const Call& c, const char* action) {
    requireModule(c, "nfe_cupom", action);
}

NfeInvoice readInvoice(const Json& body) {
    // The reader measures the text in bytes and refuses it past its own limit.
    std::string xml = BodyReader(body).text(field::xml, std::numeric_limits<size_t>::max());
    // A parser error becomes a 422 with the parser's own message. Callers therefore get either a
    // complete invoice or an ApiError, and need no catch of their own; fail throws, which is why
    // nothing is returned after the catch.
    try {
        return readNfe(xml);
    } catch (const NfeError& e) {
        fail(422, e.what());
    }
}

// An early check, so that the user learns of a repeated invoice before any line is examined. It
// does not replace the Duplicate result of importNfe, which covers the time between this check and
// the write.
void refuseImported(Call& c, const std::string& accessKey) {
    if (c.store.nfeImportByKey(c.companyId(), accessKey))
        fail(409, kAlreadyImported);
}

// How each line of the invoice meets the company's products: the product with its bar code, or, for a
// line without one, the product with the supplier's document and the supplier's code of the line (an
// active one first); and the earlier line with the same bar code or supplier's code.
struct LineMatch {
    // A copy and not a pointer, so the match does not depend on the lifetime of the product list
    // given to matchLines.
    std::optional<Product> product;
    std::optional<size_t> sameAs; // index of the first line with this bar code or code
};

// Only the digits of a text: CNPJs are kept with or without punctuation.
std::string onlyDigits(std::string_view text) {
    std::string out;
    for (char c : text)
        if (c >= '0' && c <= '9')
            out += c;
    return out;
}

// The key by which a line without a bar code finds its product: "" when the supplier or code is missing.
std::string supplierKey(std::string_view document, std::string_view code) {
    std::string digits = onlyDigits(document);
    std::string trimmed = trim(code);
    if (digits.empty() || trimmed.empty())
        return "";
    // The document part holds digits only, so the first line break always marks where it ends and
    // two different pairs cannot give the same key. Example: document "11.222/33" and code " A-7 "
    // give "1122233", a line break and "A-7".
    return digits + '\n' + trimmed;
}

// Indexes the products once by bar code and once by supplier key, then walks the invoice lines in
// order. The result has one element per line, at the line's own index. A line with a bar code is
// looked up by that code alone: when no product has it, the supplier's code is not tried.
std::vector<LineMatch> matchLines(const NfeInvoice& inv, const std::vector<Product>& products) {
    std::map<std::string, const Product*> byEan, byCode;
    const auto keep = [](std::map<std::string, const Product*>& index, const std::string& key,
                         const Product& p) {
        if (key.empty())
            return;
        auto [it, fresh] = index.emplace(key, &p);
        const Product* held = it->second;
        // When products share a key, an active one beats an inactive one, and between equals the
        // lower id wins, so the choice does not depend on the order of the list. Example: ids 9
        // (active), 4 (inactive) and 7 (active) arrive in this order; 9 is held, 4 is passed over,
        // and 7 replaces 9.
        if (!fresh && ((p.active && !held->active) || (p.active == held->active && p.id < held->id)))
            it->second = &p;
    };
    for (const auto& p : products) {
        keep(byEan, p.ean, p);
        keep(byCode, supplierKey(p.supplierDocument, p.supplierCode), p);
    }
    std::vector<LineMatch> out(inv.items.size());
    std::map<std::string, size_t> firstWithEan, firstWithCode;
    for (size_t i = 0; i < inv.items.size(); ++i) {
        const std::string& ean = inv.items[i].lookupEan();
        const std::string key = ean.empty() ? supplierKey(inv.issuerDocument, inv.items[i].code) : ean;
        if (key.empty())
            continue;
        // Bar codes and supplier keys stay in separate indexes, so a text of one kind is never
        // compared with the other.
        auto& index = ean.empty() ? byCode : byEan;
        if (auto p = index.find(key); p != index.end())
            out[i].product = *p->second;
        auto [it, fresh] = (ean.empty() ? firstWithCode : firstWithEan).emplace(key, i);
        if (!fresh)
            out[i].sameAs = it->second;
    }
    return out;
}

// The fields of a new product that may stay empty because the invoice line carries no value for them:
// the bar code of a line "SEM GTIN", and the codes and rates of taxes it does not state (no IPI group,
// an ICMS group without a rate).
std::vector<const char*> optionalFields(const NfeItem& it) {
    // Preview sends this list to the client and readNewProduct computes it again on import, so a
    // change here alters both what is announced and what is accepted. CEST is not in it because
    // readNewProduct accepts it empty in any case.
    std::vector<const char*> out;
    if (it.lookupEan().empty())
        out.push_back("ean");
    const std::pair<const char*, const std::string*> codes[] = {
        {"ncm", &it.ncm},           {"cfop", &it.cfop},       {"origin", &it.origin},
        {"icms_cst", &it.icms.cst}, {"pis_cst", &it.pis.cst}, {"cofins_cst", &it.cofins.cst},
        {"ipi_cst", &it.ipi.cst}};
    for (const auto& [key, value] : codes)
        if (value->empty())
            out.push_back(key);
    const std::pair<const char*, const NfeTax*> rates[] = {
        {"icms_rate", &it.icms}, {"pis_rate", &it.pis}, {"cofins_rate", &it.cofins}, {"ipi_rate", &it.ipi}};
    // What counts is whether the invoice states a rate, not its amount: a stated rate of zero is
    // not optional.
    for (const auto& [key, tax] : rates)
        if (!tax->rate)
            out.push_back(key);
    return out;
}

bool isOptional(const std::vector<const char*>& optional, const char* key) {
    // The keys are C strings from different places, so their text must be compared; == would
    // compare addresses.
    return std::any_of(optional.begin(), optional.end(),
                       [key](const char* k) { return std::strcmp(k, key) == 0; });
}

std::string rateText(const NfeTax& t) {
    return t.rate ? nfeShortDecimal(*t.rate) : "";
}

Json fieldsJson(const NfeFields& fields) {
    Json out = Json::object();
    for (const auto& [name, value] : fields)
        out[name] = value;
    return out;
}

// The product as the invoice states it: every leaf of `prod`, and the origin from ICMS.
std::string productData(const NfeItem& it) {
    Json out = fieldsJson(it.product);
    // Set after the leaves of the product group, so these values win over a leaf of the same name.
    out["nItem"] = std::to_string(it.itemNumber);
    if (!it.origin.empty())
        out["orig"] = it.origin;
    // With the replace handler, bytes that are not valid UTF-8 become the replacement character.
    // The default handler would throw and stop the whole request because of one damaged text.
    return out.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The taxes of the line, one object per tax with its group.
std::string taxData(const NfeItem& it) {
    Json out = Json::object();
    const std::pair<const char*, const NfeTax*> taxes[] = {
        {"ICMS", &it.icms}, {"IPI", &it.ipi}, {"PIS", &it.pis}, {"COFINS", &it.cofins}};
    for (const auto& [name, tax] : taxes) {
        // A tax without a group is left out altogether, so a reader of the stored text must expect
        // any of the four keys to be missing.
        if (tax->group.empty())
            continue;
        Json group = Json{{"grupo", tax->group}};
        group.update(fieldsJson(tax->fields));
        out[name] = group;
    }
    return out.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Used by import and recover alike, so a recovered line has the same shape as an imported one.
// Quantity, unit price and total are taken over without rounding, and the bar code is the one used
// for the lookup. The product id stays empty when the line found no existing product.
NfeImportLine lineRecord(const NfeItem& it, std::optional<int64_t> productId) {
    NfeImportLine l;
    l.description = it.name;
    l.productCode = it.code;
    l.ean = it.lookupEan();
    l.ncm = it.ncm;
    l.cest = it.cest;
    l.cfop = it.cfop;
    l.quantity = it.quantity;
    l.unit = it.unit;
    l.unitPrice = it.unitPrice;
    l.total = it.total;
    l.productData = productData(it);
    l.taxData = taxData(it);
    l.productId = productId;
    return l;
}

// A decimal of the invoice as a JSON number with the same digits: JSON allows no leading zeros.
std::string exactNumber(const std::string& decimal) {
    // A zero is dropped only when another character follows and that character is not the point.
    // "007.50" becomes "7.50", "0.50" stays as it is and "000" becomes "0". The input must already
    // be a plain decimal, because preview writes the result into the JSON unquoted.
    size_t start = 0;
    while (start + 1 < decimal.size() && decimal[start] == '0' && decimal[start + 1] != '.')
        ++start;
    return decimal.substr(start);
}

// Expects an object already open on the writer and leaves it open, so the caller can add the items
// to the same object.
void writeHeader(JsonWriter& w, const NfeInvoice& inv) {
    w.key("access_key").value(inv.accessKey);
    w.key("invoice_number").value(inv.invoiceNumber);
    w.key("series").value(inv.series);
    w.key("issuer_name").value(inv.issuerName);
    w.key("issuer_document").value(inv.issuerDocument);
    w.key("issued_at").value(inv.issuedAt);
    w.key("invoice_total").value(inv.total);
}

// Writes nothing to the store: the answer only shows how the lines would be treated if the import
// ran now. The matches share their index with the invoice's items, which the loop depends on.
void preview(Call& c) {
    gateEntry(c);
    const NfeInvoice inv = readInvoice(c.body());
    refuseImported(c, inv.accessKey);
    const auto matches = matchLines(inv, c.store.products(c.companyId()));
    std::string text;
    JsonWriter w(text);
    w.beginObject();
    writeHeader(w, inv);
    w.key("items").beginArray();
    for (size_t i = 0; i < inv.items.size(); ++i) {
        const NfeItem& it = inv.items[i];
        w.beginObject();
        w.key("item_number").value(static_cast<int64_t>(it.itemNumber));
        w.key("code").value(it.code);
        w.key("name").value(it.name);
        w.key("ean").value(it.ean);
        w.key("ean_tributary").value(it.eanTributary);
        w.key("lookup_ean").value(it.lookupEan());
        w.key("unit").value(it.unit);
        // The invoice's decimals travel as JSON numbers with the digits as written.
        w.key("quantity").raw(exactNumber(it.quantity));
        w.key("unit_price").raw(exactNumber(it.unitPrice));
        w.key("total").raw(exactNumber(it.total));
        w.key("ncm").value(it.ncm);
        w.key("cest").value(it.cest);
        w.key("cfop").value(it.cfop);
        w.key("origin").value(it.origin);
        w.key("icms_cst").value(it.icms.cst);
        w.key("pis_cst").value(it.pis.cst);
        w.key("cofins_cst").value(it.cofins.cst);
        w.key("ipi_cst").value(it.ipi.cst);
        w.key("icms_rate").value(rateText(it.icms));
        w.key("pis_rate").value(rateText(it.pis));
        w.key("cofins_rate").value(rateText(it.cofins));
        w.key("ipi_rate").value(rateText(it.ipi));
        w.key("existing_product");
        // The product comes as a finished JSON tree, so it is turned into text and inserted raw
        // into the streamed answer. The key has just been written, so one of the two branches must
        // supply its value.
        if (matches[i].product)
            w.raw(productJson(*matches[i].product).dump(-1, ' ', false, Json::error_handler_t::replace));
        else
            w.null();
        w.key("same_invoice_item");
        // sameAs is a position in the list, while the client knows lines by their item number, so
        // the position is translated here.
        if (matches[i].sameAs)
            w.value(static_cast<int64_t>(inv.items[*matches[i].sameAs].itemNumber));
        else
            w.null();
        w.key("optional_fields").beginArray();
        for (const char* key : optionalFields(it))
            w.value(key);
        w.endArray();
        w.endObject();
    }
    w.endArray();
    w.endObject();
    c.res.status = 200;
    c.res.set_content(text, "application/json; charset=utf-8");
}

// A rate of the review dialog, from 0 to 100; required unless the invoice states none.
std::optional<int64_t> readRate(const Json& item, const BodyReader& in, const Field& f, bool optional) {
    // A missing rate and a blank text are treated alike. isNull has to be asked first, because
    // operator[] on a const Json must not be used with a key that is absent.
    if (in.isNull(f) || (item[f.key].is_string() && trim(item[f.key].get<std::string>()).empty())) {
        if (optional)
            return std::nullopt;
        fail(422, fieldRefusal(f, "é obrigatório; use 0 quando não houver alíquota."));
    }
    auto v = in.optDecimal(f, kRateScale);
    if (!v || !fiscalRateValid(*v))
        fail(422, fieldRefusal(f, kFiscalRateRefusal));
    return v;
}

// A line that the user completed in the review dialog, checked by the dialog's own rules and the
// shared fiscal rules. What the invoice does not carry may stay empty (`optionalFields`).
Product readNewProduct(const Json& item, const NfeItem& line, const NfeInvoice& inv) {
    if (!item.is_object())
        fail(422, "Cada item enviado deve ser um objeto.");
    // Fields are checked one after another and the first refusal throws, so the user gets one
    // message at a time. The messages do not name the line; import adds the item number.
    BodyReader in(item);
    // Derived from the invoice line and not from the request, so the client cannot decide by
    // itself which fields may be blank.
    const auto optional = optionalFields(line);
    Product p;
    p.name = trim(in.textOr(field::name, kShortText, ""));
    // The length is counted in characters and not in bytes, so an accented letter counts once. A
    // name for which no length can be given counts as 0 and is refused.
    if (utf8Length(p.name).value_or(0) < 2)
        fail(422, fieldRefusal(field::name, "deve ter pelo menos 2 caracteres."));
    p.code = trim(in.textOr(field::code, 60, ""));
    p.ean = trim(in.textOr(field::ean, 20, ""));
    // An empty bar code skips the check only when the line has none. One that the user typed is
    // checked even where it is optional.
    if (!p.ean.empty() || !isOptional(optional, "ean"))
        if (auto refusal = fiscalCodeRefusal(FiscalCode::Gtin, p.ean))
            fail(422, fieldRefusal(field::ean, *refusal));
    p.unit = trim(in.textOr(field::unit, 10, ""));
    if (p.unit.empty())
        fail(422, fieldRefusal(field::unit, "é obrigatório."));
    p.brand = trim(in.textOr(field::brand, kShortText, ""));
    p.category = trim(in.textOr(field::category, kShortText, ""));
    auto price = in.optDecimal(field::price, kMoneyScale);
    // A product that enters through an invoice needs a price above zero, whatever the company's
    // price setting says; that setting is applied in the product routes only.
    if (!price || *price <= 0)
        fail(422, fieldRefusal(field::price, "deve ser maior que zero."));
    p.price = *price;
    // Ties a fiscal rule to the request field and to the member of p that receives the text. The
    // targets point into p, so the table is usable only while p is in place.
    struct Code {
        FiscalCode code;
        const Field& field;
        std::string* target;
    };
    const Code codes[] = {
        {FiscalCode::Ncm, field::ncm, &p.ncm},
        {FiscalCode::Cest, field::cest, &p.cest},
        {FiscalCode::Cfop, field::cfop, &p.cfop},
        {FiscalCode::Origin, field::origin, &p.origin},
        {FiscalCode::IcmsCst, field::icmsCst, &p.icmsCst},
        {FiscalCode::PisCst, field::pisCst, &p.pisCst},
        {FiscalCode::CofinsCst, field::cofinsCst, &p.cofinsCst},
        {FiscalCode::IpiCst, field::ipiCst, &p.ipiCst},
    };
    // The text is stored in the product before it is judged. A blank one is let through for CEST
    // or for a code the invoice left out; everything else goes to the shared rule.
    for (const auto& k : codes) {
        *k.target = trim(in.textOr(k.field, 20, ""));
        // CEST applies to some goods only: it may always stay empty.
        if (k.target->empty() && (k.code == FiscalCode::Cest || isOptional(optional, k.field.key)))
            continue;
        if (auto refusal = fiscalCodeRefusal(k.code, *k.target))
            fail(422, fieldRefusal(k.field, *refusal));
    }
    p.icmsRate = readRate(item, in, field::icmsRate, isOptional(optional, field::icmsRate.key));
    p.pisRate = readRate(item, in, field::pisRate, isOptional(optional, field::pisRate.key));
    p.cofinsRate = readRate(item, in, field::cofinsRate, isOptional(optional, field::cofinsRate.key));
    p.ipiRate = readRate(item, in, field::ipiRate, isOptional(optional, field::ipiRate.key));
    // The invoice's unit price is the cost; it is rounded to cents.
    p.cost = nfeFixedPoint(line.unitPrice, kMoneyScale, 1'000'000'000'000'000LL / 100).value_or(0);
    p.supplierName = inv.issuerName;
    // This cut and the one at 60 for the supplier's code equal the limits of the product routes,
    // so a later edit is not refused because of their length.
    p.supplierDocument = inv.issuerDocument.substr(0, 30);
    // Later invoices of this supplier find the product by this code when the line has no bar code.
    p.supplierCode = trim(line.code).substr(0, 60);
    // What the invoice left out may stay empty on later edits too (the product routes).
    p.optionalFields.assign(optional.begin(), optional.end());
    return p;
}

// Takes the item number as text or as an unsigned JSON number. 7, "7" and " 007 " all give 7,
// while -1, 1.5 and "1000" give nothing. The limit of three digits also keeps stoi from
// overflowing.
std::optional<int> sentItemNumber(const Json& item) {
    if (!item.is_object() || !item.contains(field::itemNumber.key))
        return std::nullopt;
    const Json& v = item[field::itemNumber.key];
    std::string text = v.is_string()            ? trim(v.get<std::string>())
                       : v.is_number_unsigned() ? std::to_string(v.get<uint64_t>())
                                                : "";
    if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return std::stoi(text);
}

std::string itemPrefix(int number) {
    return "Item " + std::to_string(number) + ": ";
}

// Works in three steps: read the invoice again, index the sent items by item number, and build the
// plan line by line. The store is written only by importNfe near the end, so a refusal before it
// leaves no products, entries or history behind.
void import(Call& c) {
    gateEntry(c);
    Json body = c.body();
    const NfeInvoice inv = readInvoice(body);
    refuseImported(c, inv.accessKey);

    BodyReader in(body);
    if (!in.isNull(field::items) && !body[field::items.key].is_array())
        fail(422, fieldRefusal(field::items, "deve ser uma lista."));
    // A missing or null list counts as empty, which is enough when each line finds its product.
    // The map below keeps pointers into this copy, so it must stay alive and unchanged until the
    // lines have been processed.
    const Json sentList = in.isNull(field::items) ? Json::array() : body[field::items.key];
    if (sentList.size() > inv.items.size())
        fail(422, "Foram enviados mais itens do que a NF-e contém.");
    std::map<int, const Json*> sent;
    for (const auto& item : sentList) {
        auto number = sentItemNumber(item);
        if (!number)
            fail(422, "Cada item enviado deve trazer o número do item da NF-e.");
        // A number that matches no line is refused rather than ignored, since the data typed for
        // it would otherwise be lost without notice.
        bool known = std::any_of(inv.items.begin(), inv.items.end(),
                                 [&](const NfeItem& it) { return it.itemNumber == *number; });
        if (!known)
            fail(422, "O item " + std::to_string(*number) + " não existe nesta NF-e.");
        // emplace does not replace an entry, so a second item with the same number shows up as a
        // failed insertion and is refused.
        if (!sent.emplace(*number, &item).second)
            fail(422, "O item " + std::to_string(*number) + " foi enviado mais de uma vez.");
    }

    const auto products = c.store.products(c.companyId());
    const auto lineMatches = matchLines(inv, products);
    NfeImportPlan plan;
    // For each invoice line, the index in plan.newProducts of the product created for it. It stays
    // empty for lines that matched a product or repeat an earlier line.
    std::vector<std::optional<size_t>> newProductOfLine(inv.items.size());
    std::map<std::string, int> typedEans; // bar code typed for a new product → its item
    for (size_t i = 0; i < inv.items.size(); ++i) {
        const NfeItem& it = inv.items[i];
        NfeEntry e;
        e.line = i;
        // The invoice's decimal text becomes an integer in units of kQuantityScale. No value here
        // is reported to the user as a quantity above the maximum, and zero is refused separately
        // below.
        auto quantity = nfeFixedPoint(it.quantity, kQuantityScale, kMaxQuantity);
        if (!quantity)
            fail(422, itemPrefix(it.itemNumber) + "a quantidade da NF-e excede o máximo de " +
                          formatDecimal(kMaxQuantity, kQuantityScale) + ".");
        if (*quantity <= 0)
            fail(422, itemPrefix(it.itemNumber) + "a quantidade da NF-e deve ser maior que zero.");
        e.quantity = *quantity;
        const LineMatch& m = lineMatches[i];
        // An existing product takes precedence: anything the client sent for this line is then
        // left unread.
        if (m.product) {
            e.productId = m.product->id;
        } else if (m.sameAs) {
            e.newProduct = newProductOfLine[*m.sameAs];
        } else {
            auto s = sent.find(it.itemNumber);
            if (s == sent.end())
                fail(422, itemPrefix(it.itemNumber) + "complete o cadastro do produto novo “" + it.name +
                              "” antes de salvar a entrada.");
            Product p;
            // Caught only to put the item number in front of the message; the status is kept.
            try {
                p = readNewProduct(*s->second, it, inv);
            } catch (const ApiError& err) {
                fail(err.status, itemPrefix(it.itemNumber) + err.what());
            }
            // The user may have typed another bar code than the invoice's, so the matching done
            // before does not rule out a clash. Inactive products count too.
            for (const auto& existing : products)
                if (!p.ean.empty() && existing.ean == p.ean)
                    fail(422,
                         itemPrefix(it.itemNumber) +
                             fieldRefusal(field::ean, "já pertence ao produto “" + existing.name + "”."));
            // Compares with the bar codes typed for earlier new products of this same import,
            // which the product list cannot contain yet. Products without a bar code all share the
            // empty key, hence the extra test: several of them may be created at once.
            if (auto [at, fresh] = typedEans.emplace(p.ean, it.itemNumber); !fresh && !p.ean.empty())
                fail(422,
                     itemPrefix(it.itemNumber) +
                         fieldRefusal(field::ean, "repete o do item " + std::to_string(at->second) + "."));
            // The size before the insertion is the position the product is about to take, so this
            // must stay ahead of push_back.
            newProductOfLine[i] = plan.newProducts.size();
            e.newProduct = newProductOfLine[i];
            plan.newProducts.push_back(std::move(p));
        }
        plan.entries.push_back(e);
        // Entries and record lines grow together, one of each per invoice line. For a product that
        // is yet to be created the line carries no id.
        plan.record.lines.push_back(lineRecord(it, e.productId));
    }

    auto& r = plan.record;
    r.invoiceNumber = inv.invoiceNumber;
    r.series = inv.series;
    r.issuerName = inv.issuerName;
    r.issuerDocument = inv.issuerDocument;
    r.issuedAt = inv.issuedAt;
    r.invoiceTotal = inv.total;
    r.accessKey = inv.accessKey;
    // The XML is kept as it was sent, not as it was parsed. Reading it as a string works here
    // because readInvoice has already accepted the same key as text.
    r.xmlContent = body[field::xml.key].get<std::string>();
    plan.note = "Entrada da NF-e " + inv.invoiceNumber + " série " + inv.series + " — " + inv.issuerName;

    NfeImportOutcome out = c.store.importNfe(c.companyId(), c.me().id, plan);
    // The refusing cases have no break because they leave by exception; only Ok goes on to the
    // answer.
    switch (out.result) {
    case NfeImportResult::Duplicate:
        fail(409, kAlreadyImported);
    case NfeImportResult::ProductGone:
        fail(409, "Um produto encontrado pelo EAN não existe mais. Leia o XML novamente.");
    // out.entry is a position in plan.entries. The entry's line leads back to the invoice item,
    // whose number the user can look up.
    case NfeImportResult::TooLarge:
        refuseBalanceCeiling("A entrada do item " +
                                 std::to_string(inv.items[plan.entries[out.entry].line].itemNumber) + " ",
                             out.unit);
    case NfeImportResult::Ok:
        break;
    }
    c.json(201, Json{{"id", out.importId},
                     {"created_products", out.createdProducts},
                     {"matched_products", out.matchedProducts},
                     {"stock_movements", out.stockMovements}});
}

// Parses with exceptions turned off, so empty or damaged stored text is shown as null instead of
// making the whole import unreadable.
Json storedJson(const std::string& text) {
    if (text.empty())
        return nullptr;
    Json v = Json::parse(text, nullptr, false);
    return v.is_discarded() ? Json(nullptr) : v;
}

Json importJson(const NfeImport& n) {
    return Json{{"id", n.id},
                {"invoice_number", n.invoiceNumber},
                {"series", n.series},
                {"issuer_name", n.issuerName},
                {"issuer_document", n.issuerDocument},
                {"issued_at", n.issuedAt},
                {"invoice_total", n.invoiceTotal},
                {"item_count", n.itemCount},
                {"item_names", n.itemNames},
                {"access_key", n.accessKey}};
}

Json detailJson(const NfeImportDetail& d) {
    // Starts from the list form, so the detail has the same header keys and a key added to
    // importJson appears in both answers.
    Json out = importJson(d);
    Json items = Json::array();
    for (const auto& l : d.lines)
        items.push_back(Json{{"id", l.id},
                             {"description", l.description},
                             {"product_code", l.productCode},
                             {"ean", l.ean},
                             {"ncm", l.ncm},
                             {"cest", l.cest},
                             {"cfop", l.cfop},
                             {"quantity", l.quantity},
                             {"unit", l.unit},
                             {"unit_price", l.unitPrice},
                             {"total", l.total},
                             {"product_data", storedJson(l.productData)},
                             {"tax_data", storedJson(l.taxData)},
                             {"product_id", l.productId ? Json(*l.productId) : Json(nullptr)}});
    out["items"] = std::move(items);
    out["xml_content"] = d.xmlContent ? Json(*d.xmlContent) : Json(nullptr);
    return out;
}

void list(Call& c) {
    gateHistory(c, "consultar notas fiscais importadas");
    c.listAnswer(bit(DataSet::NfeImports), [&] {
        Json out = Json::array();
        for (const auto& n : c.store.nfeImports(c.companyId()))
            out.push_back(importJson(n));
        return jsonText(out);
    });
}

void get(Call& c) {
    gateHistory(c, "consultar notas fiscais importadas");
    auto d = c.store.nfeImport(c.companyId(), c.pathId(1));
    if (!d)
        fail(404, kNotFound);
    c.json(200, detailJson(*d));
}

// A number of the invoice (number, series) as digits without leading zeros: "001" and "1" are one.
std::string invoiceNumber(std::string_view text) {
    std::string digits = onlyDigits(text);
    size_t start = digits.find_first_not_of('0');
    // A text without digits stays "", while "000" becomes "0". refuseOtherInvoice needs the
    // difference, because it treats an empty result as a value that was not kept.
    return start == std::string::npos ? (digits.empty() ? "" : "0") : digits.substr(start);
}

// Refuses XML of another invoice than the one an import kept. The access key decides; an import that
// kept none (older ones) is compared by the key of its kept XML, else by issuer, number, series and
// total, and cannot be completed when it kept neither issuer nor number.
void refuseOtherInvoice(const NfeImportDetail& d, const NfeInvoice& inv) {
    const char* otherKey =
        "O XML enviado é de outra NF-e: a chave de acesso não confere com a desta importação.";
    if (!d.accessKey.empty()) {
        if (inv.accessKey != d.accessKey)
            fail(422, otherKey);
        return;
    }
    if (d.xmlContent && !d.xmlContent->empty()) {
        std::optional<NfeInvoice> kept;
        // Kept XML that can no longer be read is not an error at this point: kept stays empty and
        // the comparison goes on with issuer, number, series and total.
        try {
            kept = readNfe(*d.xmlContent);
        } catch (const NfeError&) {
        }
        if (kept) {
            if (kept->accessKey != inv.accessKey)
                fail(422, otherKey);
            return;
        }
    }
    if (onlyDigits(d.issuerDocument).empty() || invoiceNumber(d.invoiceNumber).empty())
        fail(422, "Esta importação não guardou a chave de acesso, o emitente nem o número da NF-e; não é "
                  "possível confirmar que o XML enviado é desta nota.");
    // Amounts are compared as fixed-point numbers, so "150.5" and "150.50" are equal. A blank or
    // unreadable total counts as 0, and a kept total of 0 is not compared.
    const auto total = [](const std::string& text) {
        return nfeFixedPoint(trim(text), kMoneyScale, std::numeric_limits<int64_t>::max() / 100).value_or(0);
    };
    // Issuer and number must always agree; series and total count only when the import kept them.
    // Example: kept number "001" with an empty series and total agrees with number "1" of the same
    // issuer, whatever the series and total of the sent XML.
    const bool same =
        onlyDigits(d.issuerDocument) == onlyDigits(inv.issuerDocument) &&
        invoiceNumber(d.invoiceNumber) == invoiceNumber(inv.invoiceNumber) &&
        (invoiceNumber(d.series).empty() || invoiceNumber(d.series) == invoiceNumber(inv.series)) &&
        (total(d.invoiceTotal) == 0 || total(d.invoiceTotal) == total(inv.total));
    if (!same)
        fail(422, "O XML enviado é de outra NF-e: emitente, número, série ou total não conferem com os desta "
                  "importação.");
}

// Completes an import kept without its lines from the invoice's XML; stock is not moved again.
void recover(Call& c) {
    gateHistory(c, "completar notas fiscais importadas");
    const int64_t id = c.pathId(1);
    auto d = c.store.nfeImport(c.companyId(), id);
    if (!d)
        fail(404, kNotFound);
    const char* complete = "Esta NF-e já tem os itens detalhados; não há o que completar.";
    // Only an import without lines can be completed. The store can still answer Complete below,
    // which leads to the same message.
    if (!d->lines.empty())
        fail(409, complete);
    Json body = c.body();
    const NfeInvoice inv = readInvoice(body);
    refuseOtherInvoice(*d, inv);
    const char* elsewhere = "O XML enviado é de uma NF-e que já está em outra importação do histórico.";
    // An import that has a key was already found equal to the XML's key above. Without one, the
    // key is about to be added, so it must not belong to another import; finding this same import
    // is no conflict.
    if (d->accessKey.empty())
        if (auto holder = c.store.nfeImportByKey(c.companyId(), inv.accessKey); holder && *holder != id)
            fail(409, elsewhere);
    // Lines are linked to the products as they are now, not as they were when the invoice was
    // imported.
    const auto lineMatches = matchLines(inv, c.store.products(c.companyId()));
    std::vector<NfeImportLine> lines;
    for (size_t i = 0; i < inv.items.size(); ++i)
        lines.push_back(lineRecord(inv.items[i], lineMatches[i].product
                                                     ? std::optional<int64_t>(lineMatches[i].product->id)
                                                     : std::nullopt));
    switch (c.store.recoverNfeLines(c.companyId(), id, lines, body[field::xml.key].get<std::string>(),
                                    inv.accessKey)) {
    case NfeRecoverResult::Complete:
        fail(409, complete);
    case NfeRecoverResult::KeyTaken:
        fail(409, elsewhere);
    case NfeRecoverResult::Ok:
        break;
    }
    // Read again from the store, so the answer shows the lines as stored, with their ids.
    c.json(200, detailJson(*c.store.nfeImport(c.companyId(), id)));
}

} // namespace

void registerNfeRoutes(Router& r) {
    r.post("/nfe/preview", preview);
    r.post("/nfe/import", import);
    r.get("/nfe/imports", list);
    r.get(R"(/nfe/imports/(\d+))", get);
    r.post(R"(/nfe/imports/(\d+)/recover)", recover);
}

} // namespace kovra::server
