/*
 * Converts one rule between its three Windows-1251 fields and the bytes of a rule file. Writing
 * builds the JSON text by hand, member by member, so member order, indentation and CR LF breaks
 * are fixed. Reading first turns the bytes into UTF-8, parses them with nlohmann::json without
 * exceptions, and converts each member back to Windows-1251. The path functions wrap these two
 * with file input and output and raise qb::Error when the file cannot be opened or written.
 */
#include "rules/RuleFile.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "text/Cp1251.h"
#include "text/Error.h"
#include "text/JsonText.h"

namespace qb {
namespace {

using nlohmann::json;

constexpr const char* kIndent = "  ";

void appendMember(std::string& out, const char* name, const std::string& value, bool last) {
    out += kIndent;
    out += '"';
    out += name;
    out += "\": ";
    AppendJsonString1251(out, value);
    // The last member gets no comma, since JSON allows no trailing comma.
    out += last ? "\r\n" : ",\r\n";
}

// UTF-16 LE after the byte-order mark; an odd last byte is dropped, and a surrogate
// without its partner becomes U+FFFD.
std::string Utf16LeToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    auto unitAt = [&](size_t i) {
        return static_cast<char32_t>(static_cast<unsigned char>(bytes[i]) |
                                     (static_cast<unsigned char>(bytes[i + 1]) << 8));
    };
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        char32_t unit = unitAt(i);
        // A high surrogate needs a low one right after it, and i + 3 < size checks that both bytes
        // of that unit exist. Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < bytes.size()) {
            const char32_t low = unitAt(i + 2);
            if (low >= 0xDC00 && low < 0xE000) {
                AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
                continue;
            }
        }
        // Reached by a lone low surrogate or by a high one without its partner.
        if (unit >= 0xD800 && unit < 0xE000) unit = 0xFFFD;
        AppendUtf8(out, unit);
    }
    return out;
}

// Each byte as the character of the same number.
std::string BytesToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (unsigned char c : bytes) AppendUtf8(out, c);
    return out;
}

std::string member1251(const json& object, const char* name) {
    const auto it = object.find(name);
    if (it == object.end() || it->is_null()) return {};
    // A member that is not a string, such as a number or an object, is kept as its JSON text
    // rather than dropped.
    return Utf8ToCp1251(it->is_string() ? it->get<std::string>() : it->dump());
}

}  // namespace

std::string RuleFileText(const TRuleFile& rule) {
    std::string out = "{\r\n";
    appendMember(out, "caption", rule.Caption, false);
    appendMember(out, "filter_actions", rule.FilterActions, false);
    appendMember(out, "filtertext", rule.FilterText, true);
    out += "}";
    return out;
}

std::optional<TRuleFile> ParseRuleFile(std::string_view bytes) {
    const bool utf16 = bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE';
    const std::string text = utf16 ? Utf16LeToUtf8(bytes.substr(2)) : BytesToUtf8(bytes);
    // With exceptions off, malformed text yields a discarded value, which is not an object, so the
    // next line returns nullopt.
    const json root = json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!root.is_object()) return std::nullopt;
    return TRuleFile{member1251(root, "caption"), member1251(root, "filter_actions"),
                     member1251(root, "filtertext")};
}

void WriteRuleFile(const std::string& path, const TRuleFile& rule) {
    const std::string text = RuleFileText(rule);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (out) out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    if (!out) throw Error(W("Не удалось записать файл ") + Utf8ToCp1251(path) + ": " + std::strerror(errno));
}

std::optional<TRuleFile> ReadRuleFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Error(W("Не удалось открыть файл ") + Utf8ToCp1251(path) + ": " + std::strerror(errno));
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw Error(W("Не удалось прочитать файл ") + Utf8ToCp1251(path));
    return ParseRuleFile(bytes);
}

}  // namespace qb
