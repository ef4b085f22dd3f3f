/*
 * Turns text from a declared MIME charset into Windows-1251. Names are normalised first.
 * Windows-1251 and ASCII pass through unchanged, and UTF-8 and Latin-1 have direct routes. Other
 * names go through iconv to UTF-8 and then to Windows-1251, with Latin-1 as the fallback when
 * iconv cannot open the name.
 */
#include "mime/MimeCharset.h"

#include <cctype>

#include "mime/Iconv.h"
#include "text/Cp1251.h"

namespace qb::mime {
namespace {

std::string normalizedName(std::string_view charset) {
    std::string name;
    for (char c : charset) {
        // Quotes and blanks are dropped and letters upper-cased, so "\"utf-8\"" and "UTF-8"
        // compare equal.
        if (c == '"' || c == '\'' || c == ' ' || c == '\t') continue;
        name.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    }
    return name;
}

// iconv is only asked about names made of the characters charset names use.
bool plausibleName(const std::string& name) {
    if (name.empty() || name.size() > 64) return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '.' && c != ':' && c != '+' &&
            c != '(' && c != ')')
            return false;
    return true;
}

std::string latin1ToCp1251(std::string_view bytes) {
    std::string out(bytes);
    for (auto& c : out) {
        auto b = static_cast<unsigned char>(c);
        // Each byte from 0x80 to 0xFF is taken as the Unicode code point of the same number, which
        // is what Latin-1 means. Bytes with no Windows-1251 equivalent become '?'.
        if (b < 0x80) continue;
        int mapped = CodePointToCp1251(b);
        c = mapped < 0 ? '?' : static_cast<char>(mapped);
    }
    return out;
}

}  // namespace

bool IsCp1251Charset(std::string_view charset) {
    std::string name = normalizedName(charset);
    return name.empty() || name == "WINDOWS-1251" || name == "CP1251" || name == "WIN-1251" || name == "X-CP1251" ||
           name == "CP-1251" || name == "WIN1251" || name == "WINDOWS1251";
}

std::string ConvertToCp1251(std::string_view bytes, std::string_view charset) {
    if (IsCp1251Charset(charset)) return std::string(bytes);
    std::string name = normalizedName(charset);
    // Mail that calls itself ASCII often carries 8-bit bytes of the local code page.
    if (name == "US-ASCII" || name == "ASCII") return std::string(bytes);
    if (name == "UTF-8" || name == "UTF8") return Utf8ToCp1251(bytes);
    if (name == "ISO-8859-1" || name == "LATIN1" || !plausibleName(name)) return latin1ToCp1251(bytes);
    Iconv cd("UTF-8", name.c_str());
    if (!cd.Ok()) return latin1ToCp1251(bytes);
    return Utf8ToCp1251(cd.Convert(bytes, Iconv::OnBadInput::ReplaceByte));
}

}  // namespace qb::mime
