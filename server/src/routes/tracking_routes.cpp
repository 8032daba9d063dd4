/*
 * Serves the public page where a customer follows an order. The token in the path is the sole key:
 * it is checked for its form, looked up in the store, and the result is rendered as one
 * self-contained HTML page. A malformed token and an unknown one end in the same 404 page, so the
 * answer does not tell them apart.
 */
#include "auth/tokens.h"
#include "routes/common.h"

namespace kovra::server {

namespace {

const char* const kHtmlType = "text/html; charset=utf-8";

// The title is escaped here but the body goes in as it is, so a caller must escape stored text
// before building the body.
std::string page(const std::string& title, const std::string& body) {
    return "<!DOCTYPE html>\n<html lang=\"pt-BR\"><head><meta charset=\"utf-8\">"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
           "<meta name=\"robots\" content=\"noindex\"><title>" +
           htmlEscape(title) +
           "</title><style>body{font-family:sans-serif;max-width:480px;margin:2em auto;padding:0 1em;"
           "color:#161D1C;background:#F4FBF9}h1{font-size:1.3em;color:#006A67}dt{font-weight:bold;margin-top:"
           ".8em}"
           "dd{margin:0}</style></head><body>" +
           body + "</body></html>\n";
}

// The policy blocks scripts, images and outside styles; 'unsafe-inline' is what lets the style
// block in page() work. The address holds the token, hence no referrer and no stored copy.
void secureHeaders(Response& res) {
    // No other site may frame the page (and dress it up as something else): the header for current
    // browsers and X-Frame-Options for older ones.
    res.set_header("Content-Security-Policy",
                   "default-src 'none'; style-src 'unsafe-inline'; frame-ancestors 'none'");
    res.set_header("X-Frame-Options", "DENY");
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_header("Referrer-Policy", "no-referrer");
    res.set_header("Cache-Control", "no-store");
}

std::string brazilianDate(const std::string& iso) {
    // "2024-03-09" becomes "09/03/2024". Text that is not a valid date is returned unchanged, so
    // the fixed positions below are cut only from a checked date.
    if (!isValidDate(iso))
        return iso;
    return iso.substr(8, 2) + "/" + iso.substr(5, 2) + "/" + iso.substr(0, 4);
}

// Public: the customer sees the shop, the order's number, status, equipment and promised date only.
void show(Call& c) {
    // Set before the lookup so that the 404 page carries these headers too.
    secureHeaders(c.res);
    std::string token = c.http.matches.size() > 1 ? c.http.matches[1].str() : "";
    std::optional<TrackingView> v;
    if (looksLikeToken(token))
        v = c.store.tracking(token);
    if (!v) {
        c.res.status = 404;
        c.res.set_content(
            page("Acompanhamento não encontrado",
                 "<h1>Acompanhamento não encontrado</h1><p>Este link de acompanhamento não existe "
                 "ou não é mais válido. Fale com a assistência técnica.</p>"),
            kHtmlType);
        return;
    }
    std::string number = std::to_string(v->number);
    std::string body =
        "<h1>" + htmlEscape(v->companyName) + "</h1>" + "<p>Acompanhamento da ordem de serviço #" + number +
        "</p><dl><dt>Ordem de serviço</dt><dd>#" + number + "</dd><dt>Situação</dt><dd>" +
        htmlEscape(v->status) + "</dd><dt>Equipamento</dt><dd>" +
        htmlEscape(v->equipment.empty() ? "Não informado" : v->equipment) +
        "</dd><dt>Previsão de entrega</dt><dd>" +
        htmlEscape(v->dueDate ? brazilianDate(*v->dueDate) : "Sem previsão de entrega") + "</dd></dl>";
    c.res.status = 200;
    // The company name goes in unescaped because page() escapes the title; escaping it here as
    // well would show entities such as &amp;amp; in the tab.
    c.res.set_content(page("OS #" + number + " — " + v->companyName, body), kHtmlType);
}

} // namespace

void registerTrackingRoutes(Router& r) {
    r.get(R"(/t/(.*))", show, false);
}

} // namespace kovra::server
