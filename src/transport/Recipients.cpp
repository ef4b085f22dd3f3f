/*
 * Picks the addresses out of a typed recipient field. The field is cut at delimiter bytes, each
 * token is tested against a narrow addr-spec shape, and the tokens that pass are joined with
 * commas; CheckRecipients also refuses the whole field over a control byte or an empty result.
 */
#include "transport/Recipients.h"

#include "text/Cp1251.h"
#include "text/Error.h"

namespace qb {

namespace {

bool isAlnum(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool isLocalChar(char c) {
    return isAlnum(c) || std::string_view("!#$%&'*+-/=?^_`{|}~.").find(c) != std::string_view::npos;
}

bool isDomainChar(char c) { return isAlnum(c) || c == '-' || c == '_' || c == '.'; }

// The explicit length 7 puts the leading NUL into the view; built from the literal alone, the view
// would stop before it.
bool isDelimiter(char c) { return std::string_view("\0 \t,;<>", 7).find(c) != std::string_view::npos; }

bool isControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }

}  // namespace

bool IsValidAddress(std::string_view token) {
    const size_t at = token.find('@');
    if (at == std::string_view::npos || at == 0) return false;
    const std::string_view local = token.substr(0, at);
    const std::string_view domain = token.substr(at + 1);
    const size_t dot = domain.find('.');
    // Example: "a@b." has domain "b.", dot 1, and 1 + 1 equals its size, so it is refused; a
    // second "@" lands in the domain and fails its character test.
    if (domain.empty() || dot == std::string_view::npos || dot + 1 == domain.size()) return false;
    for (char c : local)
        if (!isLocalChar(c)) return false;
    for (char c : domain)
        if (!isDomainChar(c)) return false;
    return true;
}

std::string CleanAddressList(std::string_view text) {
    std::string out;
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !isDelimiter(text[i])) continue;
        const std::string_view token = text.substr(start, i - start);
        if (IsValidAddress(token)) {
            if (!out.empty()) out += ',';
            out += token;
        }
        start = i + 1;
    }
    return out;
}

std::string CheckRecipients(std::string_view to) {
    bool control = false;
    // The test runs on the raw field because cleaning would drop control bytes along with their
    // tokens; a tab passes since it is a delimiter.
    for (char c : to)
        if (c != '\t' && isControl(c)) control = true;
    std::string cleaned = CleanAddressList(to);
    if (control || cleaned.find('@') == std::string::npos) throw Error(W("Проверьте поле \"Кому\"!"));
    return cleaned;
}

}  // namespace qb
