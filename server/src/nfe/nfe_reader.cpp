/*
 * Reads the XML of a Brazilian electronic invoice (NF-e) into an NfeInvoice, keeping amounts as
 * checked decimal text. The entry point, readNfe, bounds and parses the input, finds infNFe, fills
 * the header fields and passes each det element to readItem, which calls readTax for the four
 * taxes. Elements are found by local name, so namespace prefixes do not matter, and their text
 * passes through one function that checks UTF-8 and trims. A refusal throws NfeError, so a caller
 * never receives a half-filled invoice.
 */
#include "nfe/nfe_reader.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cstring>

namespace kovra::server {

namespace {

// Being noreturn, it lets callers use a value right after the check that refuses a bad one, and
// lets accessKeyOf end without a return.
[[noreturn]] void refuse(const std::string& text) {
    throw NfeError(text);
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string trimmed(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && isBlank(s[b]))
        ++b;
    while (e > b && isBlank(s[e - 1]))
        --e;
    return std::string(s.substr(b, e - b));
}

// False for empty text, so callers need no separate test for a missing number.
bool allDigits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool containsNoCase(std::string_view hay, std::string_view needle) {
    auto it = std::search(hay.begin(), hay.end(), needle.begin(), needle.end(), [](char a, char b) {
        // The casts matter: tolower is undefined for negative values, which a plain char gives for
        // bytes from 0x80 up.
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
    return it != hay.end();
}

// Well-formed UTF-8 without overlong forms, surrogates or code points past U+10FFFF.
bool strictUtf8(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        // The lead byte tells the length: 110xxxxx starts 2 bytes, 1110xxxx 3 and 11110xxx 4.
        // Anything else, such as a stray continuation byte, gives 0 and is refused.
        size_t n = (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (n == 0 || i + n > s.size())
            return false;
        // The mask keeps the lead byte's payload bits, 0x1F for n = 2. For "ç", bytes C3 A7, cp
        // starts as 3 and ends as (3 << 6) | 0x27 = 0xE7.
        uint32_t cp = c & (0xFF >> (n + 1));
        for (size_t k = 1; k < n; ++k) {
            unsigned char d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        // Indexed by length: the smallest code point that needs that many bytes. C0 80 decodes to
        // 0, below 0x80, so it is refused as overlong.
        static const uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < kLeast[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += n;
    }
    return true;
}

// The element's name without its namespace prefix.
std::string_view localName(const pugi::xml_node& n) {
    std::string_view name = n.name();
    size_t colon = name.rfind(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// Gives the first match in document order. An empty parent gives an empty node, so lookups can be
// chained and tested once at the end.
pugi::xml_node child(const pugi::xml_node& parent, std::string_view name) {
    if (!parent)
        return {};
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && localName(c) == name)
            return c;
    return {};
}

// A path of child names from `from`; an empty node when any step is missing.
pugi::xml_node path(pugi::xml_node from, std::initializer_list<std::string_view> names) {
    for (auto name : names)
        from = child(from, name);
    return from;
}

// The element's text (character data and CDATA of its direct children), trimmed.
std::string text(const pugi::xml_node& n) {
    // A missing element and an empty one both read as "", so callers cannot tell them apart.
    if (!n)
        return "";
    std::string out;
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata)
            out += c.value();
    // Character references may name code points that UTF-8 cannot carry (surrogates).
    if (!strictUtf8(out))
        refuse("O XML da NF-e tem texto que não é UTF-8 válido em " + std::string(localName(n)) + ".");
    return trimmed(out);
}

std::string childText(const pugi::xml_node& parent, std::string_view name) {
    return text(child(parent, name));
}

// An element with only text, or with nothing in it, counts as a leaf.
bool isLeaf(const pugi::xml_node& n) {
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element)
            return false;
    return true;
}

// The leaf elements directly under `n`, by local name.
NfeFields leaves(const pugi::xml_node& n) {
    // Document order and repeated names are kept, since the result is a list and not a map.
    NfeFields out;
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && isLeaf(c))
            out.emplace_back(std::string(localName(c)), text(c));
    return out;
}

// The first element child of `n`: the one group of ICMS, PIS and COFINS.
pugi::xml_node firstElement(const pugi::xml_node& n) {
    if (!n)
        return {};
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element)
            return c;
    return {};
}

// With required false an absent value comes back empty, but one that is present must still be a
// valid decimal. With required true, empty text fails isNfeDecimal and is refused. The item number
// serves only the message.
std::string decimalOf(const pugi::xml_node& parent, std::string_view name, int item, bool required) {
    std::string v = childText(parent, name);
    if (v.empty() && !required)
        return v;
    if (!isNfeDecimal(v))
        refuse("O item " + std::to_string(item) + " da NF-e tem um valor inválido em " + std::string(name) +
               ": “" + v.substr(0, 40) + "”.");
    return v;
}

std::optional<std::string> rateOf(const pugi::xml_node& group, std::string_view name, int item) {
    std::string v = decimalOf(group, name, item, false);
    if (v.empty())
        return std::nullopt;
    return v;
}

// A tax of the line: `wrapper` is ICMS, IPI, PIS or COFINS; the group is its element child with a CST
// or CSOSN (for IPI the one that is not cEnq and the like).
NfeTax readTax(const pugi::xml_node& imposto, std::string_view wrapperName, std::string_view rateName,
               int item) {
    NfeTax t;
    pugi::xml_node wrapper = child(imposto, wrapperName);
    if (!wrapper)
        return t;
    pugi::xml_node group;
    // The group is the first child that has elements of its own. In IPI, cEnq stands beside the
    // group as a leaf and is passed over.
    for (pugi::xml_node c = wrapper.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && !isLeaf(c)) {
            group = c;
            break;
        }
    if (!group)
        group = firstElement(wrapper);
    if (!group || isLeaf(group))
        return t;
    t.group = std::string(localName(group));
    // The wrapper's own leaves come first, then the group's, so for IPI cEnq precedes CST in the
    // list.
    t.fields = leaves(wrapper);
    for (auto& f : leaves(group))
        t.fields.push_back(std::move(f));
    // Issuers under the Simples Nacional regime state a CSOSN in place of a CST for ICMS.
    t.cst = childText(group, "CST");
    if (t.cst.empty())
        t.cst = childText(group, "CSOSN");
    // A missing rate stays unset, except in a group whose name ends in "NT": PISNT without pPIS
    // gets "0", while ICMS60 without pICMS keeps none.
    t.rate = rateOf(group, rateName, item);
    // Groups of goods not taxed state no rate: theirs is zero.
    if (!t.rate && t.group.size() > 2 && t.group.compare(t.group.size() - 2, 2, "NT") == 0)
        t.rate = "0";
    return t;
}

std::string accessKeyOf(const pugi::xml_node& infNFe, const pugi::xml_node& root) {
    // The Id attribute is "NFe" followed by the 44 digits of the key. If it does not fit, the key
    // is taken from the authorisation protocol, which a bare NFe root does not have.
    std::string id = trimmed(infNFe.attribute("Id").value());
    if (id.rfind("NFe", 0) == 0)
        id = id.substr(3);
    if (id.size() == 44 && allDigits(id))
        return id;
    std::string fromProtocol = text(path(root, {"protNFe", "infProt", "chNFe"}));
    if (fromProtocol.size() == 44 && allDigits(fromProtocol))
        return fromProtocol;
    refuse("A NF-e não traz uma chave de acesso válida (44 dígitos).");
}

void checkLayout(const std::string& layout) {
    if (layout.empty())
        return;
    // Two decimals make the version an integer: "3.10" becomes 310 and "4.00" becomes 400, so the
    // accepted range is 2.00 to 4.00. A document that states no version has already been let
    // through.
    auto v = nfeFixedPoint(layout, 2, 100000);
    if (!v || *v < 200 || *v > 400)
        refuse("Versão de leiaute da NF-e não suportada: " + layout.substr(0, 20) + ".");
}

NfeItem readItem(const pugi::xml_node& det) {
    NfeItem it;
    std::string number = trimmed(det.attribute("nItem").value());
    // The order of the tests matters: stoi runs only on one to three digits, so it can neither
    // throw nor overflow.
    if (!allDigits(number) || number.size() > 3 || std::stoi(number) < 1 || std::stoi(number) > kMaxNfeItems)
        refuse("Um item da NF-e tem número inválido (nItem “" + number.substr(0, 20) + "”).");
    it.itemNumber = std::stoi(number);
    const int n = it.itemNumber;
    pugi::xml_node prod = child(det, "prod");
    if (!prod)
        refuse("O item " + std::to_string(n) + " da NF-e não tem os dados do produto (prod).");
    it.code = childText(prod, "cProd");
    it.name = childText(prod, "xProd");
    if (it.name.empty())
        refuse("O item " + std::to_string(n) + " da NF-e não tem descrição (xProd).");
    it.ean = nfeBarCode(childText(prod, "cEAN"));
    it.eanTributary = nfeBarCode(childText(prod, "cEANTrib"));
    it.ncm = childText(prod, "NCM");
    it.cest = childText(prod, "CEST");
    it.cfop = childText(prod, "CFOP");
    it.unit = childText(prod, "uCom");
    it.quantity = decimalOf(prod, "qCom", n, true);
    it.unitPrice = decimalOf(prod, "vUnCom", n, true);
    it.total = decimalOf(prod, "vProd", n, true);
    // Keeps all the simple product fields as read, including those without a member of their own.
    it.product = leaves(prod);

    // Without an imposto element the node is empty, and readTax then returns taxes with nothing
    // filled in.
    pugi::xml_node imposto = child(det, "imposto");
    it.icms = readTax(imposto, "ICMS", "pICMS", n);
    // The origin of the goods is stated inside the ICMS group, so it is picked out of the fields
    // already gathered there.
    for (const auto& [name, value] : it.icms.fields)
        if (name == "orig")
            it.origin = value;
    it.ipi = readTax(imposto, "IPI", "pIPI", n);
    it.pis = readTax(imposto, "PIS", "pPIS", n);
    it.cofins = readTax(imposto, "COFINS", "pCOFINS", n);
    return it;
}

} // namespace

// "SEM GTIN" is the phrase an NF-e uses for goods without a bar code; in any case of letters it
// becomes "". Other values come back trimmed and otherwise as written, with no check of their
// digits.
std::string nfeBarCode(std::string_view value) {
    std::string t = trimmed(value);
    std::string upper = t;
    for (auto& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper == "SEM GTIN" ? "" : t;
}

// Takes 1 to 15 digits, then optionally a point and 1 to 10 more. Signs, commas and exponents are
// refused, and so are "12." and ".5", because each side of the point needs a digit.
bool isNfeDecimal(std::string_view s) {
    size_t point = s.find('.');
    std::string_view whole = s.substr(0, point);
    if (!allDigits(whole) || whole.size() > 15)
        return false;
    if (point == std::string_view::npos)
        return true;
    std::string_view fraction = s.substr(point + 1);
    return allDigits(fraction) && fraction.size() <= 10;
}

// Gives the value times 10^scale, rounded half up, and max is in those scaled units. With scale 2,
// "12.345" runs 12, 123, 1234, and the next digit 5 makes it 1235.
std::optional<int64_t> nfeFixedPoint(std::string_view s, int scale, int64_t max) {
    if (!isNfeDecimal(s) || scale < 0 || scale > 6)
        return std::nullopt;
    size_t point = s.find('.');
    std::string_view whole = s.substr(0, point);
    std::string_view fraction = point == std::string_view::npos ? std::string_view() : s.substr(point + 1);
    int64_t value = 0;
    // Scaling can only make the number larger, so a whole part already above max can be refused
    // here.
    for (char c : whole) {
        value = value * 10 + (c - '0');
        if (value > max)
            return std::nullopt;
    }
    for (int i = 0; i < scale; ++i) {
        // Missing decimals count as zeros: "7" with scale 2 gives 700.
        int digit = i < static_cast<int>(fraction.size()) ? fraction[i] - '0' : 0;
        if (__builtin_mul_overflow(value, 10, &value) || __builtin_add_overflow(value, digit, &value))
            return std::nullopt;
    }
    if (static_cast<int>(fraction.size()) > scale && fraction[scale] >= '5')
        ++value;
    // Tested again because scaling and rounding may pass the limit: with scale 2 and max 999,
    // "9.995" rounds up to 1000 and is refused.
    if (value > max)
        return std::nullopt;
    return value;
}

std::string nfeShortDecimal(std::string_view s) {
    std::string out(s);
    // Without a point the zeros belong to the number, so "100" stays as it is, while "10.500"
    // becomes "10.5" and "3.000" becomes "3".
    if (out.find('.') == std::string::npos)
        return out;
    while (!out.empty() && out.back() == '0')
        out.pop_back();
    if (!out.empty() && out.back() == '.')
        out.pop_back();
    return out;
}

NfeInvoice readNfe(std::string_view xml) {
    // Comes first, so the scan and the parse below have bounded work.
    if (xml.size() > kMaxNfeXmlBytes)
        refuse("O XML da NF-e excede o tamanho máximo de 4 MB.");
    // Declarations are refused outright: the reader never expands entities nor reads a DTD.
    if (containsNoCase(xml, "<!DOCTYPE") || containsNoCase(xml, "<!ENTITY"))
        refuse("O XML da NF-e não pode conter declarações DOCTYPE ou ENTITY.");

    pugi::xml_document doc;
    const unsigned options = pugi::parse_default & ~pugi::parse_doctype;
    // The encoding is fixed to UTF-8 whatever the XML declaration says. A Latin-1 "São" holds the
    // byte E3 followed by "o", which is not UTF-8, so text refuses it instead of misreading it.
    pugi::xml_parse_result parsed = doc.load_buffer(xml.data(), xml.size(), options, pugi::encoding_utf8);
    if (!parsed)
        refuse("O arquivo não é um XML válido (erro perto da posição " + std::to_string(parsed.offset) +
               ").");

    pugi::xml_node root = doc.document_element();
    pugi::xml_node nfe;
    if (localName(root) == "nfeProc")
        nfe = child(root, "NFe");
    else if (localName(root) == "NFe")
        nfe = root;
    // Any other root leaves nfe empty, so this one lookup covers both a foreign document and an
    // NFe without infNFe.
    pugi::xml_node inf = child(nfe, "infNFe");
    if (!inf)
        refuse("O arquivo não é uma NF-e: esperado nfeProc ou NFe com infNFe.");

    NfeInvoice out;
    out.layout = trimmed(inf.attribute("versao").value());
    checkLayout(out.layout);
    // Takes root and not nfe, because the protocol stands beside NFe inside nfeProc.
    out.accessKey = accessKeyOf(inf, root);

    pugi::xml_node ide = child(inf, "ide");
    // These header fields may be absent and are then empty; the total and the items are what the
    // reader insists on.
    out.invoiceNumber = childText(ide, "nNF");
    out.series = childText(ide, "serie");
    out.issuedAt = childText(ide, "dhEmi");
    if (out.issuedAt.empty()) {
        // Layouts before 3.10 give only the day; NF-e times are Brasília's.
        std::string day = childText(ide, "dEmi");
        if (!day.empty())
            out.issuedAt = day + "T00:00:00-03:00";
    }

    pugi::xml_node emit = child(inf, "emit");
    // An issuer who is a natural person has a CPF instead of a CNPJ.
    out.issuerDocument = childText(emit, "CNPJ");
    if (out.issuerDocument.empty())
        out.issuerDocument = childText(emit, "CPF");
    out.issuerName = childText(emit, "xNome");

    out.total = text(path(inf, {"total", "ICMSTot", "vNF"}));
    if (!isNfeDecimal(out.total))
        refuse("A NF-e não traz um valor total válido (vNF).");

    for (pugi::xml_node c = inf.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element || localName(c) != "det")
            continue;
        // Tested before reading, so an item past the limit is refused without being parsed.
        if (static_cast<int>(out.items.size()) == kMaxNfeItems)
            refuse("A NF-e tem mais de 990 itens.");
        NfeItem item = readItem(c);
        // Item numbers must be unique within the invoice. With at most 990 items this plain scan
        // stays under half a million comparisons.
        for (const auto& earlier : out.items)
            if (earlier.itemNumber == item.itemNumber)
                refuse("A NF-e repete o item " + std::to_string(item.itemNumber) + ".");
        out.items.push_back(std::move(item));
    }
    if (out.items.empty())
        refuse("A NF-e não tem itens (det).");
    return out;
}

} // namespace kovra::server
