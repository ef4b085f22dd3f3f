/*
 * Builds one 256-entry lower-case table and one upper-case table for Windows-1251 bytes on first
 * use, then maps single bytes, whole strings and comparisons through them. Both tables start as
 * the identity, ASCII letters are paired, and the upper half is paired by converting each byte to
 * its code point, shifting Cyrillic capitals to their small forms and converting back. Each byte
 * pair is set in both directions, so Lower and Upper are inverses for every letter the tables
 * pair.
 */
#include "text/Case1251.h"

#include <array>

#include "text/Cp1251.h"

namespace qb {
namespace {

// Built from the code points: a byte's lower form is the byte of its lower-case code
// point, where the code page has one.
struct CaseTables {
    std::array<unsigned char, 256> lower{};
    std::array<unsigned char, 256> upper{};
    CaseTables() {
        // Identity first, so digits, punctuation and any byte without a pairing map to themselves.
        for (int b = 0; b < 256; ++b) lower[b] = upper[b] = static_cast<unsigned char>(b);
        for (int b = 'A'; b <= 'Z'; ++b) {
            lower[b] = static_cast<unsigned char>(b + 32);
            upper[b + 32] = static_cast<unsigned char>(b);
        }
        // Bytes whose code point is not a Cyrillic capital get no lowerCp and keep their identity
        // entries.
        for (int b = 0x80; b < 0x100; ++b) {
            char32_t cp = Cp1251ToCodePoint(static_cast<unsigned char>(b));
            char32_t lowerCp = 0;
            // Example: U+0410 becomes U+0430, and U+0401 becomes U+0401 + 0x50 = U+0451.
            if (cp >= 0x0410 && cp <= 0x042F) lowerCp = cp + 0x20;        // А..Я
            else if (cp >= 0x0400 && cp <= 0x040F) lowerCp = cp + 0x50;   // Ѐ..Џ (Ё, Ђ, Ѓ, ...)
            else if (cp == 0x0490) lowerCp = 0x0491;                      // Ґ
            if (lowerCp == 0) continue;
            int lb = CodePointToCp1251(lowerCp);
            // A small form that has no byte in the code page leaves both entries unchanged.
            if (lb < 0) continue;
            lower[b] = static_cast<unsigned char>(lb);
            // The reverse entry is set from the same pair, so no separate pass over the small
            // letters is needed.
            upper[lb] = static_cast<unsigned char>(b);
        }
    }
};

const CaseTables& tables() {
    // A function-local static is built once, on first call, and C++ makes that initialisation
    // thread-safe.
    static const CaseTables t;
    return t;
}

}  // namespace

unsigned char LowerCp1251(unsigned char c) { return tables().lower[c]; }
unsigned char UpperCp1251(unsigned char c) { return tables().upper[c]; }

std::string LowerCase1251(std::string_view text) {
    std::string out(text);
    for (auto& c : out) c = static_cast<char>(LowerCp1251(static_cast<unsigned char>(c)));
    return out;
}

std::string UpperCase1251(std::string_view text) {
    std::string out(text);
    for (auto& c : out) c = static_cast<char>(UpperCp1251(static_cast<unsigned char>(c)));
    return out;
}

// Returns the difference of the first differing lowered bytes, so "ab" and "AB" give 0.
int CompareNoCase1251(std::string_view a, std::string_view b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        int ca = LowerCp1251(static_cast<unsigned char>(a[i]));
        int cb = LowerCp1251(static_cast<unsigned char>(b[i]));
        if (ca != cb) return ca - cb;
    }
    // On an equal common prefix the shorter text sorts first, as "ab" against "abc" gives -1.
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

}  // namespace qb
