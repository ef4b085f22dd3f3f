#pragma once
// A decimal integer read strictly: the whole text, an optional sign, nothing around it.

#include <charconv>
#include <string>
#include <string_view>

#include "text/Cp1251.h"
#include "text/Error.h"

namespace qb {

// Throws qb::Error "'<text>' - недопустимое целое значение" when the text is not an int.
inline int StrToInt(std::string_view text) {
    int value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc{} || ptr != end)
        throw Error("'" + std::string(text) + W("' - недопустимое целое значение"));
    return value;
}

}  // namespace qb
