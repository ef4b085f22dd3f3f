#include "headless/CommandLine.h"

#include "text/Case1251.h"
#include "text/Cp1251.h"

namespace qb {

namespace {

// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or values
// past U+10FFFF).
bool IsUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
        if (extra < 0 || i + extra >= text.size()) return false;
        char32_t cp = extra == 0 ? c : c & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k) {
            const auto cc = static_cast<unsigned char>(text[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        static constexpr char32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
        if (cp < kSmallest[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += static_cast<std::size_t>(extra) + 1;
    }
    return true;
}

// Arguments arrive in the system's code, UTF-8; the store compares Windows-1251. An
// argument that is not UTF-8 was written in Windows-1251 already and is kept as it is.
std::string ArgumentText(const char* argument) {
    std::string_view text(argument);
    return IsUtf8(text) ? Utf8ToCp1251(text) : std::string(text);
}

}  // namespace

CommandLine::CommandLine(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) entries_.push_back(ArgumentText(argv[i]));
}

std::optional<std::string> CommandLine::Value(const std::string& name) const {
    for (const auto& entry : entries_) {
        size_t eq = entry.find('=');
        if (eq == std::string::npos) continue;
        if (CompareNoCase1251(std::string_view(entry).substr(0, eq), name) == 0) return entry.substr(eq + 1);
    }
    return std::nullopt;
}

}  // namespace qb
