#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kovra::server {

// The strong entity tag of an answer: the quoted hex of the first 128 bits of SHA-256 over `identity`
// (who asked for what: route, query, company, user) and the answer's bytes. It changes exactly when
// the bytes change, and two identities never share one even when their answers are equal.
std::string entityTag(std::string_view identity, std::string_view body);

// True when the If-None-Match field values of a request (one per field line, in order) name
// `currentTag`, or are "*" alone: the answer is then "304 Not Modified". Tags compare weakly, as HTTP
// has it for this field: W/"x" names "x", so a proxy that weakens the tags keeps the saving. Values
// that do not form a list of entity tags void the whole condition (false), so a malformed header always
// gets the full answer.
bool noneMatchNames(const std::vector<std::string_view>& fieldValues, std::string_view currentTag);

} // namespace kovra::server
