/*
 * Parses structured header values such as Content-Type. ParseHeaderValue takes the text before the
 * first ";" as the value, then reads each attribute=value pair, with readValue handling quoted
 * strings; names are kept as written. Param looks a name up later: a plain attribute first, the
 * last one written winning. Otherwise it gathers the name's RFC 2231 sections in number order,
 * percent-decodes the encoded ones and converts the joined bytes from the first section's charset.
 */
#include "mime/HeaderParams.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>

#include "mime/MimeCharset.h"
#include "text/Hex.h"
#include "text/Trim.h"

namespace qb::mime {
namespace {

std::string percentDecoded(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() + 0 && HexDigitValue(s[i + 1]) >= 0 && HexDigitValue(s[i + 2]) >= 0) {
            // An incomplete or non-hex escape such as "%4" or "%zz" falls to the else branch and
            // is kept as it is.
            out.push_back(static_cast<char>(HexDigitValue(s[i + 1]) * 16 + HexDigitValue(s[i + 2])));
            i += 2;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

// Reads one parameter value at pos: a quoted string (backslash escapes) or the text up
// to the next ';'.
std::string readValue(std::string_view text, size_t& pos) {
    while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
    std::string value;
    if (pos < text.size() && text[pos] == '"') {
        ++pos;
        while (pos < text.size() && text[pos] != '"') {
            // Only \" and \\ are taken as escapes: mailers write Windows paths with
            // single backslashes inside quotes.
            if (text[pos] == '\\' && pos + 1 < text.size() && (text[pos + 1] == '"' || text[pos + 1] == '\\')) ++pos;
            value.push_back(text[pos++]);
        }
        // An unterminated quote ends the value at the end of the text; anything after a closing
        // quote up to the next ";" is skipped, so "x"y gives x.
        if (pos < text.size()) ++pos;  // closing quote
        while (pos < text.size() && text[pos] != ';') ++pos;
        return value;
    }
    size_t end = text.find(';', pos);
    if (end == std::string_view::npos) end = text.size();
    // A bare value is trimmed and may hold blanks or quotes; pos is left on the ";" for the caller
    // to step over.
    value = std::string(TrimSpace(text.substr(pos, end - pos)));
    pos = end;
    return value;
}

}  // namespace

THeaderValue ParseHeaderValue(std::string_view text) {
    THeaderValue result;
    size_t semi = text.find(';');
    // With no ";", substr(0, npos) takes the whole text as the value and there are no params.
    result.value = std::string(TrimSpace(text.substr(0, semi)));
    if (semi == std::string_view::npos) return result;
    size_t pos = semi + 1;
    while (pos < text.size()) {
        size_t next = text.find(';', pos);
        // The "=" is searched for only up to the next ";", so "x; a; b=1" skips the valueless a
        // and gives one parameter, b.
        size_t eq = text.substr(0, next).find('=', pos);
        if (eq == std::string_view::npos) {  // an attribute without a value
            // A valueless attribute at the end stops the loop.
            if (next == std::string_view::npos) break;
            pos = next + 1;
            continue;
        }
        std::string name(TrimSpace(text.substr(pos, eq - pos)));
        pos = eq + 1;
        // readValue may run past the next ";" inside a quoted string, so a quoted ";" stays in the
        // value.
        std::string value = readValue(text, pos);
        // A pair with an empty name, as in "; =1", is read and dropped.
        if (!name.empty()) result.params.emplace_back(std::move(name), std::move(value));
        if (pos < text.size() && text[pos] == ';') ++pos;
    }
    return result;
}

bool THeaderValue::HasParam(std::string_view name) const {
    for (const auto& [attr, value] : params) {
        std::string_view a = attr;
        if (EqualNoCaseAscii(a, name)) return true;
        // RFC 2231 forms count too: for "filename", both "filename*" and "filename*0*" match.
        if (a.size() > name.size() && a[name.size()] == '*' && EqualNoCaseAscii(a.substr(0, name.size()), name)) return true;
    }
    return false;
}

std::string THeaderValue::Param(std::string_view name) const {
    // Searching from the back means the last of duplicate plain attributes is returned.
    for (auto it = params.rbegin(); it != params.rend(); ++it)
        if (EqualNoCaseAscii(it->first, name)) return it->second;
    // RFC 2231: name*=charset'lang'value, or sections name*0[*]=, name*1[*]=, ...
    std::map<int, std::pair<bool, std::string>> sections;  // number -> (encoded, text)
    for (const auto& [attr, value] : params) {
        std::string_view a = attr;
        if (a.size() <= name.size() || a[name.size()] != '*' || !EqualNoCaseAscii(a.substr(0, name.size()), name)) continue;
        std::string_view rest = a.substr(name.size() + 1);
        // A trailing "*" marks a percent-encoded section: "name*0*" is encoded section 0, "name*1"
        // is plain section 1.
        bool encoded = !rest.empty() && rest.back() == '*';
        if (encoded) rest.remove_suffix(1);
        int number = 0;
        if (rest.empty()) {
            encoded = true;  // "name*" alone is one encoded section
        } else {
            // Anything after "*" other than up to four digits is ignored, so the number stays
            // small.
            if (rest.size() > 4 || !std::all_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '9'; }))
                continue;
            number = std::atoi(std::string(rest).c_str());
        }
        // emplace keeps the first of two sections with one number; the map orders them
        // numerically, so 10 follows 9.
        sections.emplace(number, std::make_pair(encoded, value));
    }
    if (sections.empty()) return {};
    std::string charset, bytes;
    bool first = true;
    for (auto& [number, section] : sections) {
        std::string_view text = section.second;
        // Only the lowest-numbered section, when encoded, carries charset'language'; without two
        // quotes the whole text is data and the charset stays empty.
        if (section.first && first) {  // charset'language'text
            size_t q1 = text.find('\'');
            size_t q2 = q1 == std::string_view::npos ? q1 : text.find('\'', q1 + 1);
            if (q2 != std::string_view::npos) {
                charset = std::string(text.substr(0, q1));
                text = text.substr(q2 + 1);
            }
        }
        bytes += section.first ? percentDecoded(text) : std::string(text);
        first = false;
    }
    // When no charset was given the bytes are converted as us-ascii.
    return ConvertToCp1251(bytes, charset.empty() ? std::string_view("us-ascii") : std::string_view(charset));
}

}  // namespace qb::mime
