/*
 * Reads and edits an INI file by loading it whole as lines, finding the section and key, and
 * writing every line back after each change. Nothing is cached, so every call sees the file as it
 * is on disk. locate picks out the lines each method works on, and writeLines ends each line with
 * CR LF and throws when the stream fails.
 */
#include "shell/IniFile.h"

#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include "text/Case1251.h"
#include "text/Cp1251.h"
#include "text/Error.h"
#include "text/Hex.h"

namespace qb {

namespace {

// Strips blanks, tabs and CR at the ends only, so "a b" and "a  b" stay different names.
std::string trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
    return std::string(s.substr(b, e - b));
}

bool sameName(std::string_view a, std::string_view b) { return CompareNoCase1251(trim(a), trim(b)) == 0; }

// A missing or unreadable file gives no lines, so reads return their defaults and writes start a
// new file.
std::vector<std::string> readLines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// "[Icon] ; x" gives "Icon"; a "[" without a "]" is not a section line. The name is not trimmed
// here; sameName trims it.
std::optional<std::string> sectionName(const std::string& line) {
    std::string t = trim(line);
    if (t.size() >= 2 && t.front() == '[') {
        size_t close = t.find(']');
        if (close != std::string::npos) return t.substr(1, close - 1);
    }
    return std::nullopt;
}

// The line index of key in section, if present; sectionEnd is where a new key goes.
struct Location {
    std::optional<size_t> sectionLine;
    std::optional<size_t> keyLine;
    // One past the section's last non-blank line, so a new key goes before the blank lines ahead
    // of the next section: for "[A]", "x=1", "", "[B]" it is 2.
    size_t sectionEnd = 0;
};

// Scanning stops at the next section line after the match, so a later section of the same name is
// never searched, and the first matching key wins.
Location locate(const std::vector<std::string>& lines, std::string_view section, std::string_view key) {
    Location loc;
    bool inSection = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (auto name = sectionName(lines[i])) {
            if (inSection) break;
            inSection = !loc.sectionLine && sameName(*name, section);
            if (inSection) {
                loc.sectionLine = i;
                loc.sectionEnd = i + 1;
            }
            continue;
        }
        if (!inSection) continue;
        if (!trim(lines[i]).empty()) loc.sectionEnd = i + 1;
        size_t eq = lines[i].find('=');
        if (eq != std::string::npos && !loc.keyLine && sameName(lines[i].substr(0, eq), key)) loc.keyLine = i;
    }
    return loc;
}

// "$1F" gives 31 and "-0x10" gives -16; "0x" or a lone "+" leaves no digits and gives nothing.
std::optional<long long> parseInteger(const std::string& text) {
    std::string t = trim(text);
    if (t.empty()) return std::nullopt;
    bool negative = false;
    size_t i = 0;
    if (t[0] == '-' || t[0] == '+') {
        negative = t[0] == '-';
        ++i;
    }
    int base = 10;
    if (t.compare(i, 1, "$") == 0) {
        base = 16;
        i += 1;
    } else if (t.size() > i + 1 && t[i] == '0' && (t[i + 1] == 'x' || t[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i >= t.size()) return std::nullopt;
    long long v = 0;
    for (; i < t.size(); ++i) {
        const int d = HexDigitValue(t[i]);
        // HexDigitValue also takes A..F, so the base check is what rejects "1A" as a decimal
        // number.
        if (d < 0 || d >= base) return std::nullopt;
        // Stops before v * base + d would pass the largest long long, so an overlong number counts
        // as unreadable.
        if (v > (0x7fffffffffffffffLL - d) / base) return std::nullopt;
        v = v * base + d;
    }
    return negative ? -v : v;
}

}  // namespace

std::string IniFile::ReadString(std::string_view section, std::string_view key, std::string_view def) const {
    auto lines = readLines(path_);
    Location loc = locate(lines, section, key);
    if (!loc.keyLine) return std::string(def);
    const std::string& line = lines[*loc.keyLine];
    // Everything after the first '=' is the value, so "a=b=c" reads as "b=c".
    std::string value = trim(line.substr(line.find('=') + 1));
    // A value in matching quotes loses them, as the profile functions do.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return value;
}

long long IniFile::ReadInteger(std::string_view section, std::string_view key, long long def) const {
    // An empty default sends both a missing key and an unreadable value to def.
    auto v = parseInteger(ReadString(section, key, ""));
    return v ? *v : def;
}

bool IniFile::ReadBool(std::string_view section, std::string_view key, bool def) const {
    auto v = parseInteger(ReadString(section, key, ""));
    return v ? *v != 0 : def;
}

namespace {

void writeLines(const std::string& path, const std::vector<std::string>& lines) {
    std::string text;
    // Lines read with LF or CR LF endings are all written back with CR LF, the last one included.
    for (const auto& l : lines) text += l + "\r\n";
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    if (!out) throw Error(W("Не удалось записать файл настроек ") + path);
}

}  // namespace

void IniFile::WriteSection(std::string_view section,
                           const std::vector<std::pair<std::string, std::string>>& entries) {
    auto lines = readLines(path_);
    std::vector<std::string> body;
    for (const auto& [key, value] : entries) body.push_back(key + "=" + value);
    Location loc = locate(lines, section, "");
    if (loc.sectionLine) {
        // The section runs to the next section line or the end; blank lines before the
        // next section stay.
        size_t end = *loc.sectionLine + 1;
        while (end < lines.size() && !sectionName(lines[end])) ++end;
        while (end > *loc.sectionLine + 1 && trim(lines[end - 1]).empty()) --end;
        lines.erase(lines.begin() + static_cast<long>(*loc.sectionLine + 1), lines.begin() + static_cast<long>(end));
        lines.insert(lines.begin() + static_cast<long>(*loc.sectionLine + 1), body.begin(), body.end());
    } else {
        // A blank line is added first unless the file already ends with one, to set the new
        // section apart.
        if (!lines.empty() && !trim(lines.back()).empty()) lines.emplace_back();
        lines.push_back("[" + std::string(section) + "]");
        lines.insert(lines.end(), body.begin(), body.end());
    }
    writeLines(path_, lines);
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    auto lines = readLines(path_);
    Location loc = locate(lines, section, key);
    std::string entry = std::string(key) + "=" + std::string(value);
    if (loc.keyLine) {
        // The whole line is replaced, with the key spelled as the caller wrote it.
        lines[*loc.keyLine] = entry;
    } else if (loc.sectionLine) {
        lines.insert(lines.begin() + static_cast<long>(loc.sectionEnd), entry);
    } else {
        if (!lines.empty() && !trim(lines.back()).empty()) lines.emplace_back();
        lines.push_back("[" + std::string(section) + "]");
        lines.push_back(entry);
    }
    writeLines(path_, lines);
}

void IniFile::WriteInteger(std::string_view section, std::string_view key, long long value) {
    WriteString(section, key, std::to_string(value));
}

void IniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
    WriteString(section, key, value ? "1" : "0");
}

}  // namespace qb
