// The NF-e reader over real supplier invoices and over hand-made variants of the layout: header,
// every line with its codes, decimals and taxes, and the inputs it must refuse.
#include "nfe/nfe_reader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

using namespace kovra::server;

namespace {

// Expected values for one tax of an item. An empty `rate` means that no rate is expected at all,
// which differs from an expected rate of "0" or "0.0000".
struct Tax {
    std::string group, cst;
    std::optional<std::string> rate;
};

// One expected item. Quantities and prices are strings, so the comparison covers the decimals as
// written: "50" and "50.0000000000" are different results. A code the invoice lacks is expected as
// an empty string.
struct Line {
    int number;
    std::string code, name, ean, eanTributary, ncm, cest, cfop, unit, quantity, unitPrice, total, origin;
    Tax icms, ipi, pis, cofins;
};

struct Invoice {
    std::string file;
    std::string key, layout, number, series, issuedAt, document, issuer, total;
    std::vector<Line> lines;
};

// Compares the text of the three values, so a rate of "12" does not match "12.0000", and an absent
// rate does not match "0". `where` names the file, the item and the tax in the failure message.
void expectTax(const NfeTax& got, const Tax& want, const std::string& where) {
    EXPECT_EQ(got.group, want.group) << where;
    EXPECT_EQ(got.cst, want.cst) << where;
    EXPECT_EQ(got.rate, want.rate) << where;
}

// Checks the header first and then the items by position, so `want.lines` must be in the same
// order as the items the reader returns. The EXPECT checks let one run report several differences.
void expectInvoice(const NfeInvoice& got, const Invoice& want) {
    const std::string& f = want.file;
    EXPECT_EQ(got.accessKey, want.key) << f;
    EXPECT_EQ(got.layout, want.layout) << f;
    EXPECT_EQ(got.invoiceNumber, want.number) << f;
    EXPECT_EQ(got.series, want.series) << f;
    EXPECT_EQ(got.issuedAt, want.issuedAt) << f;
    EXPECT_EQ(got.issuerDocument, want.document) << f;
    EXPECT_EQ(got.issuerName, want.issuer) << f;
    EXPECT_EQ(got.total, want.total) << f;
    // This one must be an ASSERT: the loop below indexes `got.items` by the size of `want.lines`
    // and would run past the end if items were missing. It leaves only this helper, so the caller
    // goes on to its next invoice.
    ASSERT_EQ(got.items.size(), want.lines.size()) << f;
    for (size_t i = 0; i < want.lines.size(); ++i) {
        const NfeItem& g = got.items[i];
        const Line& w = want.lines[i];
        // Gives labels such as "sample1.xml item 3", to which the tax checks below add " ICMS" or
        // " IPI".
        const std::string at = f + " item " + std::to_string(w.number);
        EXPECT_EQ(g.itemNumber, w.number) << at;
        EXPECT_EQ(g.code, w.code) << at;
        EXPECT_EQ(g.name, w.name) << at;
        EXPECT_EQ(g.ean, w.ean) << at;
        EXPECT_EQ(g.eanTributary, w.eanTributary) << at;
        EXPECT_EQ(g.ncm, w.ncm) << at;
        EXPECT_EQ(g.cest, w.cest) << at;
        EXPECT_EQ(g.cfop, w.cfop) << at;
        EXPECT_EQ(g.unit, w.unit) << at;
        EXPECT_EQ(g.quantity, w.quantity) << at;
        EXPECT_EQ(g.unitPrice, w.unitPrice) << at;
        EXPECT_EQ(g.total, w.total) << at;
        EXPECT_EQ(g.origin, w.origin) << at;
        expectTax(g.icms, w.icms, at + " ICMS");
        expectTax(g.ipi, w.ipi, at + " IPI");
        expectTax(g.pis, w.pis, at + " PIS");
        expectTax(g.cofins, w.cofins, at + " COFINS");
    }
}

// PIS and COFINS pairs that several fixture lines share: the 01 pair serves every line of sample1,
// the 49 pair the single lines of sample2 and sample3.
const Tax kPis01{"PISAliq", "01", "1.6500"};
const Tax kCofins01{"COFINSAliq", "01", "7.6000"};
const Tax kPis49{"PISOutr", "49", "0.0000"};
const Tax kCofins49{"COFINSOutr", "49", "0.0000"};

TEST(NfeReader, ReadsEveryFixtureInvoiceExactly) {
    // The taxes cover three kinds of rate: a written one such as "5.0000" for IPITrib, "0" for the
    // IPINT group, and none for the ICMSSN groups. `Tax{}` in sample2 expects an item without IPI,
    // with group and code empty.
    const Invoice invoices[] = {
        {"sample1.xml",
         "42211275277525000178550030000276771368212013",
         "4.00",
         "27677",
         "3",
         "2021-12-15T09:43:49-02:00",
         "75277525000178",
         "Fornos Ltda.",
         "19606.03",
         {{1, "JC10013A09", "[JC10013A09] FORNO LINHA ARTISTICA MODELO JC10013A09", "", "", "85143011", "",
           "6107", "UN", "1.0000", "18216.0000000000", "18216.00", "0", Tax{"ICMS20", "20", "12.0000"},
           Tax{"IPINT", "51", "0"}, kPis01, kCofins01},
          {2, "0900600047", "[0900600047] PORTA CARRETEL FO10 (100MM)", "", "", "69032090", "", "6108", "PC",
           "4.0000", "25.0000000000", "100.00", "0", Tax{"ICMS00", "00", "12.0000"}, Tax{"IPINT", "53", "0"},
           kPis01, kCofins01},
          {3, "AJ2130001", "[AJ2130001] PLACA REFRATARIA CORDIERITA 440X410X16 MM (COM CORTE)", "", "",
           "85149000", "", "6910", "UN", "2.0000", "170.4750000000", "340.95", "0",
           Tax{"ICMS20", "20", "12.0000"}, Tax{"IPITrib", "50", "5.0000"}, kPis01, kCofins01},
          {4, "AJ2240001", "[AJ2240001] TIJOLO ISOLANTE LISO (COM CORTE)", "", "", "85149000", "", "6910",
           "UN", "8.0000", "17.1460000000", "137.17", "0", Tax{"ICMS20", "20", "12.0000"},
           Tax{"IPITrib", "50", "5.0000"}, kPis01, kCofins01}}},
        {"sample2.xml",
         "43180906929383000163550010000000261000010301",
         "4.00",
         "26",
         "1",
         "2018-09-25T00:00:00-03:00",
         "06929383000163",
         "UMA RAZAO SOCIAL DE TESTE QUALQUER",
         "500.00",
         {{1, "11007", "UM PRODUTO TESTE QUALQUER", "", "", "64011000", "1234567", "6101", "UN", "10.0000",
           "50", "500.00", "0", Tax{"ICMSSN202", "202", std::nullopt}, Tax{}, kPis49, kCofins49}}},
        {"sample3.xml",
         "35200159594315000157550010000000012062777161",
         "4.00",
         "1",
         "1",
         "2020-01-01T12:00:00+01:00",
         "59594315000157",
         "TESTE - Simples Nacional",
         "14.00",
         {{1, "E-COM11", "[E-COM11] Cabinet with Doors", "", "", "94033000", "", "5102", "UNID", "1.0000",
           "14.0000000000", "14.00", "0", Tax{"ICMSSN101", "101", std::nullopt},
           Tax{"IPITrib", "99", "0.0000"}, kPis49, kCofins49}}},
    };
    // An NfeError is not caught here, so a refused fixture ends the test and the fixtures after it
    // go unchecked.
    for (const auto& want : invoices)
        expectInvoice(readNfe(nfeFixture(want.file)), want);
}

TEST(NfeReader, KeepsTheFullGroupsForTheHistory) {
    NfeInvoice inv = readNfe(nfeFixture("sample1.xml"));
    const NfeItem& first = inv.items[0];
    NfeFields icms = first.icms.fields;
    // The whole group is compared, including fields that have no member of their own in the checks
    // above. The figures agree with each other: (18216.00 + 788.00 freight) x (1 - 0.2666) gives
    // the base 13937.53, and 12% of that is 1672.50.
    EXPECT_EQ(icms, (NfeFields{{"orig", "0"},
                               {"CST", "20"},
                               {"modBC", "0"},
                               {"pRedBC", "26.6600"},
                               {"vBC", "13937.53"},
                               {"pICMS", "12.0000"},
                               {"vICMS", "1672.50"}}));
    // IPI keeps cEnq, which sits beside its group.
    EXPECT_EQ(first.ipi.fields, (NfeFields{{"cEnq", "999"}, {"CST", "51"}}));
    // Searches the product's name and value pairs for the freight, which shows that `product` also
    // keeps elements the item checks do not compare.
    bool freight = false;
    for (const auto& [name, value] : first.product)
        freight = freight || (name == "vFrete" && value == "788.00");
    EXPECT_TRUE(freight);
}

// A small invoice written by hand: `p` is the prefix of every element ("" or "nfe:").
struct Variant {
    // The defaults together make an invoice the reader is expected to accept, so a case overrides
    // just what it is about. Cases use designated initializers, which must follow the order of
    // declaration; keep that in mind when adding or moving a field.
    std::string p = "";
    bool processed = true;
    // "NFe" followed by the 44 digits of the key. The digits equal `protocolKey`, so a case that
    // spoils the Id can still expect the same key from the protocol.
    std::string id = "NFe35200159594315000157550010000000012062777161";
    std::string layout = "4.00";
    // This field, like `issuer`, `ean`, `eanTrib` and `extraDet`, holds the complete element and
    // not just its text, so a case can change the tag name (dhEmi to dEmi, CNPJ to CPF) or drop
    // the element with an empty string.
    std::string date = "<dhEmi>2020-01-01T12:00:00-03:00</dhEmi>";
    std::string issuer = "<CNPJ>59594315000157</CNPJ>";
    std::string name = "Parafuso sextavado";
    std::string ean = "<cEAN>SEM GTIN</cEAN>";
    std::string eanTrib = "<cEANTrib>7891234567895</cEANTrib>";
    std::string quantity = "3.5000";
    std::string protocolKey = "35200159594315000157550010000000012062777161";
    std::string extraDet = "";
};

// Joins text without escaping anything. That lets a case put CDATA, character references or a bad
// number into the document, but plain text with a special character must arrive already escaped.
std::string build(const Variant& v) {
    auto e = [&](const std::string& name, const std::string& body) {
        return "<" + v.p + name + ">" + body + "</" + v.p + name + ">";
    };
    // The prefix goes on the hand-written tags too.
    auto prefixed = [&](std::string text) {
        // Without a prefix the text is already right. Otherwise the loop copies each character and
        // inserts the prefix after every '<' that opens or closes a tag: with "nfe:",
        // "<CPF>1</CPF>" becomes "<nfe:CPF>1</nfe:CPF>". '<' followed by '!' or '?' is left alone,
        // since CDATA, comments and declarations take no prefix.
        if (v.p.empty())
            return text;
        std::string out;
        for (size_t i = 0; i < text.size(); ++i) {
            out += text[i];
            if (text[i] == '<' && i + 1 < text.size() && text[i + 1] != '!' && text[i + 1] != '?') {
                // In a closing tag the prefix belongs after the slash, so the slash is copied
                // first and skipped in the loop.
                if (text[i + 1] == '/') {
                    out += '/';
                    ++i;
                }
                out += v.p;
            }
        }
        return out;
    };
    // The declaration needs the prefix without its colon: "nfe:" gives xmlns:nfe="...". A
    // non-empty prefix must therefore end in a colon.
    std::string ns =
        v.p.empty() ? "xmlns=\"http://www.portalfiscal.inf.br/nfe\""
                    : "xmlns:" + v.p.substr(0, v.p.size() - 1) + "=\"http://www.portalfiscal.inf.br/nfe\"";
    // The det tags are written out because `e` cannot add attributes. By default 3.5000 x 2.10
    // gives the vProd of 7.35; a case that changes the quantity leaves that total as it is. There
    // is no IPI element, which one of the cases relies on.
    std::string det =
        "<" + v.p + "det nItem=\"1\">" +
        e("prod", e("cProd", "P-01") + prefixed(v.ean) + e("xProd", v.name) + e("NCM", "73181500") +
                      e("CFOP", "5102") + e("uCom", "CX") + e("qCom", v.quantity) + e("vUnCom", "2.10") +
                      e("vProd", "7.35") + prefixed(v.eanTrib)) +
        e("imposto", e("ICMS", e("ICMS40", e("orig", "1") + e("CST", "41"))) +
                         e("PIS", e("PISNT", e("CST", "07"))) +
                         e("COFINS", e("COFINSQtde", e("CST", "03") + e("qBCProd", "1.0000") +
                                                         e("vAliqProd", "0.5000") + e("vCOFINS", "0.50")))) +
        "</" + v.p + "det>" + prefixed(v.extraDet);
    // The series 2 and number 9 differ from the 001 and 000000001 inside the access key, so a
    // check on the number shows that it comes from nNF and not from the key.
    std::string inf = "<" + v.p + "infNFe versao=\"" + v.layout + "\" Id=\"" + v.id + "\">" +
                      e("ide", e("serie", "2") + e("nNF", "9") + prefixed(v.date)) +
                      e("emit", prefixed(v.issuer) + e("xNome", "Distribuidora Ação")) + det +
                      e("total", e("ICMSTot", e("vNF", "7.35"))) + "</" + v.p + "infNFe>";
    // Inside nfeProc the NFe inherits the namespace from the root; on its own it has to declare
    // it.
    std::string nfe = v.processed ? "<" + v.p + "NFe>" + inf + "</" + v.p + "NFe>"
                                  : "<" + v.p + "NFe " + ns + ">" + inf + "</" + v.p + "NFe>";
    // The bare form has no protocol, so `protocolKey` has no effect there and the key can come
    // only from the Id.
    if (!v.processed)
        return nfe;
    // The versao of nfeProc stays 4.00 whatever `layout` says, so the layout 2.00 case shows that
    // the value is taken from infNFe.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><" + v.p + "nfeProc " + ns + " versao=\"4.00\">" + nfe +
           e("protNFe", e("infProt", e("chNFe", v.protocolKey))) + "</" + v.p + "nfeProc>";
}

TEST(NfeReader, ReadsTheShapesOfTheLayout) {
    const std::string key = "35200159594315000157550010000000012062777161";
    struct Case {
        const char* what;
        Variant v;
        std::function<void(const NfeInvoice&)> check;
    };
    // Each case pairs a variant with its own check. The checks capture `key` by reference, so it
    // must stay declared before this array.
    const Case cases[] = {
        {"default namespace, cEAN none, cEANTrib kept", Variant{},
         [&](const NfeInvoice& n) {
             EXPECT_EQ(n.accessKey, key);
             // "SEM GTIN" is how the layout says that a product has no bar code, and it must come
             // out as an empty string for `lookupEan` to fall back to cEANTrib.
             EXPECT_EQ(n.items[0].ean, "");
             EXPECT_EQ(n.items[0].eanTributary, "7891234567895");
             EXPECT_EQ(n.items[0].lookupEan(), "7891234567895");
             EXPECT_EQ(n.issuerName, "Distribuidora Ação");
         }},
        {"prefixed elements", Variant{.p = "nfe:"},
         [&](const NfeInvoice& n) {
             EXPECT_EQ(n.invoiceNumber, "9");
             EXPECT_EQ(n.items.at(0).quantity, "3.5000");
             EXPECT_EQ(n.items[0].lookupEan(), "7891234567895");
             EXPECT_EQ(n.total, "7.35");
         }},
        {"bare NFe with an Id without prefix", Variant{.processed = false, .id = key},
         [&](const NfeInvoice& n) { EXPECT_EQ(n.accessKey, key); }},
        {"Id unreadable: the protocol's key", Variant{.id = "NFe123"},
         [&](const NfeInvoice& n) { EXPECT_EQ(n.accessKey, key); }},
        {"layout 2.00 with dEmi", Variant{.layout = "2.00", .date = "<dEmi>2010-05-03</dEmi>"},
         [&](const NfeInvoice& n) {
             EXPECT_EQ(n.layout, "2.00");
             // dEmi carries only a date, so the expected result is midnight with the offset
             // -03:00, in the same form as dhEmi.
             EXPECT_EQ(n.issuedAt, "2010-05-03T00:00:00-03:00");
         }},
        {"issuer with CPF", Variant{.issuer = "<CPF>12345678909</CPF>"},
         [&](const NfeInvoice& n) { EXPECT_EQ(n.issuerDocument, "12345678909"); }},
        {"cEAN wins over cEANTrib; empty cEANTrib",
         Variant{.ean = "<cEAN>78912345</cEAN>", .eanTrib = "<cEANTrib></cEANTrib>"},
         [&](const NfeInvoice& n) {
             EXPECT_EQ(n.items[0].ean, "78912345");
             EXPECT_EQ(n.items[0].eanTributary, "");
             EXPECT_EQ(n.items[0].lookupEan(), "78912345");
         }},
        {"both bar codes absent or SEM GTIN",
         Variant{.ean = "", .eanTrib = "<cEANTrib> SEM GTIN </cEANTrib>"},
         [&](const NfeInvoice& n) { EXPECT_EQ(n.items[0].lookupEan(), ""); }},
        {"CDATA and character references in texts",
         Variant{.name = "<![CDATA[Broca & bits]]> &#233;&lt;10mm&gt;"},
         [&](const NfeInvoice& n) { EXPECT_EQ(n.items[0].name, "Broca & bits é<10mm>"); }},
        {"ICMS40 without rate; PISNT rate zero; COFINSQtde group", Variant{},
         [&](const NfeInvoice& n) {
             const NfeItem& it = n.items[0];
             EXPECT_EQ(it.origin, "1");
             EXPECT_EQ(it.icms.group, "ICMS40");
             EXPECT_EQ(it.icms.cst, "41");
             // Neither ICMS40 nor PISNT has a rate element in the built XML, yet the expectations
             // differ: no rate for ICMS40, "0" for PISNT.
             EXPECT_EQ(it.icms.rate, std::nullopt);
             EXPECT_EQ(it.pis.group, "PISNT");
             EXPECT_EQ(it.pis.rate, "0");
             EXPECT_EQ(it.cofins.group, "COFINSQtde");
             EXPECT_EQ(it.cofins.cst, "03");
             EXPECT_EQ(it.ipi.group, "");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A refusal becomes a failure of this case alone, so the remaining cases still run.
        try {
            c.check(readNfe(build(c.v)));
        } catch (const NfeError& e) {
            ADD_FAILURE() << "refused: " << e.what();
        }
    }
}

TEST(NfeReader, RefusesWhatIsNotASafeNfe) {
    const std::string good = build(Variant{});
    // Drops the XML declaration, which is allowed only at the very start of a document, so that
    // the cases can put a DOCTYPE before the root element.
    const std::string body = good.substr(good.find("<nfeProc"));
    // The added det repeats nItem 1 of the built item and has its own name, quantity, price and
    // total.
    std::string dup = build(Variant{.extraDet = "<det nItem=\"1\"><prod><xProd>x</xProd><qCom>1</qCom>"
                                                "<vUnCom>1</vUnCom><vProd>1</vProd></prod></det>"});
    std::string noItems = good;
    // Erases from "<det " to the end of "</det>"; the 6 is the length of that closing tag. The
    // total stays, leaving an invoice without items.
    noItems.erase(noItems.find("<det "), noItems.find("</det>") + 6 - noItems.find("<det "));
    struct Case {
        const char* what;
        std::string xml;
        // Checking the text and not just the refusal shows that the input was refused for the
        // intended reason. Rewording a message in the reader can therefore break a case here.
        const char* refusal; // a part of the text
    };
    // The oversized case inserts its spaces 10 characters before the end, just ahead of
    // "</nfeProc>", so the XML stays well formed and its size alone is the reason to refuse it.
    const Case cases[] = {
        {"internal entity (billion laughs)",
         "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\"><!ENTITY lol2 "
         "\"&lol;&lol;&lol;&lol;\">]>" +
             body,
         "DOCTYPE"},
        {"external entity", "<!DOCTYPE x [<!ENTITY xxe SYSTEM \"file:///etc/passwd\">]>" + body, "DOCTYPE"},
        {"doctype in lower case", "<!doctype nfeProc>" + body, "DOCTYPE"},
        {"entity declaration alone", body + "<!ENTITY x \"y\">", "ENTITY"},
        {"broken XML", good.substr(0, good.size() / 2), "não é um XML válido"},
        {"empty text", "", "não é um XML válido"},
        {"not an NF-e", "<html><body>oi</body></html>", "não é uma NF-e"},
        {"layout 5.00", build(Variant{.layout = "5.00"}), "leiaute"},
        {"layout 1.10", build(Variant{.layout = "1.10"}), "leiaute"},
        {"no key anywhere", build(Variant{.id = "NFe1", .protocolKey = "123"}), "chave de acesso"},
        {"quantity with a comma", build(Variant{.quantity = "3,5"}), "qCom"},
        {"quantity with an exponent", build(Variant{.quantity = "1e3"}), "qCom"},
        {"repeated item number", dup, "repete o item 1"},
        {"no items", noItems, "não tem itens"},
        {"surrogate character reference", build(Variant{.name = "a&#xD800;b"}), "UTF-8"},
        {"deeply nested elements",
         [] {
             // All 400,000 elements are closed, so the text is well formed and must be refused as
             // not being an NF-e. Code that recursed once per level could exhaust the stack on it.
             std::string x;
             for (int i = 0; i < 400'000; ++i)
                 x += "<a>";
             for (int i = 0; i < 400'000; ++i)
                 x += "</a>";
             return x;
         }(),
         "não é uma NF-e"},
        {"larger than 4 MB",
         good.substr(0, good.size() - 10) + std::string(kMaxNfeXmlBytes, ' ') + good.substr(good.size() - 10),
         "4 MB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            readNfe(c.xml);
            // Reached only if `readNfe` did not throw. An exception of another type is not caught
            // below and fails the test.
            ADD_FAILURE() << "accepted";
        } catch (const NfeError& e) {
            EXPECT_NE(std::string(e.what()).find(c.refusal), std::string::npos) << e.what();
        }
    }
}

// Damaged files (cut short or with a byte changed) are read or refused with a text, never anything else.
TEST(NfeReader, DamagedFilesAreReadOrRefusedNeverMisread) {
    for (const char* name : {"sample1.xml", "sample2.xml", "sample3.xml"}) {
        const std::string xml = nfeFixture(name);
        std::vector<std::string> damaged;
        // Prefixes of 0, 13, 26 and so on bytes; the first is the empty text and the complete file
        // is never among them.
        for (size_t cut = 0; cut < xml.size(); cut += 13)
            damaged.push_back(xml.substr(0, cut));
        // An array of single characters, so `sizeof` equals their number. '\xff' can never occur
        // in valid UTF-8, and '\0' would end the text early for code that treats it as a C string.
        const char replacements[] = {'<', '>', '&', '"', '\0', '\xff', ' ', '/'};
        for (size_t at = 0, k = 0; at < xml.size(); at += 17, ++k) {
            std::string copy = xml;
            // The replacements take turns: byte 0 becomes '<', byte 17 '>', and byte 136 '<'
            // again. The length never changes.
            copy[at] = replacements[k % sizeof replacements];
            damaged.push_back(copy);
        }
        size_t read = 0;
        for (const auto& d : damaged) {
            try {
                NfeInvoice n = readNfe(d);
                ++read;
                // A damaged file that is still accepted must give a key of full length and at
                // least one item. An NfeError is an equally good outcome, so the catch below is
                // empty.
                EXPECT_EQ(n.accessKey.size(), 44u);
                EXPECT_FALSE(n.items.empty());
            } catch (const NfeError&) {
            }
        }
        // Changes in texts that the reader does not use leave the invoice readable.
        EXPECT_GT(read, 0u) << name;
    }
}

TEST(NfeReader, DecimalsRoundToTheStoredScale) {
    struct Case {
        const char* text;
        int scale;
        std::optional<int64_t> want;
    };
    // Halves round up: 170.475 at scale 2 is 17047.5 and becomes 17048, while 0.0004 at scale 3 is
    // 0.4 and becomes 0. A comma, a sign or a point without digits after it gives no value.
    const Case cases[] = {{"18216.0000000000", 2, 1821600},
                          {"170.4750000000", 2, 17048},
                          {"17.1460000000", 2, 1715},
                          {"3.5000", 3, 3500},
                          {"0.0004", 3, 0},
                          {"0.0005", 3, 1},
                          {"50", 2, 5000},
                          {"1,5", 2, std::nullopt},
                          {"-1", 2, std::nullopt},
                          {"1.", 2, std::nullopt},
                          {"1000000000000000", 2, std::nullopt}};
    // The limit passed is 10^13, which the last case exceeds and must therefore give no value.
    for (const auto& c : cases)
        EXPECT_EQ(nfeFixedPoint(c.text, c.scale, 1'000'000'000'000'000LL / 100), c.want) << c.text;
    // Zeros are dropped only after a decimal point, and the point goes with them if nothing is
    // left behind it; "50" has no point and keeps its zero.
    EXPECT_EQ(nfeShortDecimal("12.0000"), "12");
    EXPECT_EQ(nfeShortDecimal("1.6500"), "1.65");
    EXPECT_EQ(nfeShortDecimal("50"), "50");
}

} // namespace
