#pragma once
// Hexadecimal digits as the encodings of mail (quoted-printable, RFC 2231 and
// RFC 2047 escapes), the INI numbers, the scripts' "$" numbers and the digests of the
// mail protocols (APOP, CRAM-MD5, long message ids) write them.

#include <string>
#include <string_view>

namespace qb {

// 0..15 for 0-9, A-F and a-f; -1 for any other character.
constexpr int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The digit of the low four bits of v: quoted-printable writes upper case, digests lower.
constexpr char HexDigit(unsigned v, bool upper = false) {
    return (upper ? "0123456789ABCDEF" : "0123456789abcdef")[v & 15];
}

// Two lower-case digits for every byte.
inline std::string LowerHex(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char b : bytes) {
        out += HexDigit(b >> 4);
        out += HexDigit(b);
    }
    return out;
}

}  // namespace qb
