#pragma once
// Test texts are written with "\n"; mail travels with CR LF.

#include <string>
#include <string_view>

namespace qb::test {

inline std::string Crlf(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

}  // namespace qb::test
