#include "text/JsonText.h"

#include "text/Cp1251.h"
#include "text/Hex.h"

namespace qb {
namespace {

void appendUnit(std::string& out, char32_t unit) {
    out += "\\u";
    // The shifts 12, 8, 4 and 0 give four digits; HexDigit keeps only the low four bits of each
    // shifted value.
    for (int shift = 12; shift >= 0; shift -= 4) out += HexDigit(unit >> shift);
}

void appendCodePoint(std::string& out, char32_t cp) {
    switch (cp) {
        case '"': out += "\\\""; return;
        case '\\': out += "\\\\"; return;
        case '/': out += "\\/"; return;
        case '\b': out += "\\b"; return;
        case '\t': out += "\\t"; return;
        case '\n': out += "\\n"; return;
        case '\f': out += "\\f"; return;
        case '\r': out += "\\r"; return;
        default: break;
    }
    if (cp >= 0x20 && cp < 0x7F) {
        out += static_cast<char>(cp);
    } else if (cp < 0x10000) {
        appendUnit(out, cp);
    } else {
        const char32_t v = cp - 0x10000;
        appendUnit(out, 0xD800 + (v >> 10));
        appendUnit(out, 0xDC00 + (v & 0x3FF));
    }
}

}  // namespace

void AppendJsonString1251(std::string& out, std::string_view cp1251) {
    out += '"';
    // Each byte is one character, so the literal has one escape or character per input byte.
    for (unsigned char c : cp1251) appendCodePoint(out, Cp1251ToCodePoint(c));
    out += '"';
}

void AppendJsonStringUtf8(std::string& out, std::string_view utf8) {
    out += '"';
    for (char32_t cp : Utf8ToCodePoints(utf8)) appendCodePoint(out, cp);
    out += '"';
}

}  // namespace qb
