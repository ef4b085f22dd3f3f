#pragma once
// A Windows-style settings file read and written the way the private-profile functions
// do: sections and keys match without regard to case, values are trimmed, and every
// write goes straight to the file (read, change one line, write back). Lines that are
// neither a [section] nor key=value are kept as they are and otherwise ignored.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qb {

class IniFile {
public:
    explicit IniFile(std::string path) : path_(std::move(path)) {}
    const std::string& Path() const { return path_; }

    std::string ReadString(std::string_view section, std::string_view key, std::string_view def) const;
    // Decimal (or $hex / 0xhex) integers; anything else gives the default.
    long long ReadInteger(std::string_view section, std::string_view key, long long def) const;
    // Any integer other than 0 is true; an unreadable value gives the default.
    bool ReadBool(std::string_view section, std::string_view key, bool def) const;

    // Throws qb::Error when the file cannot be written.
    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view key, long long value);
    void WriteBool(std::string_view section, std::string_view key, bool value);
    // Replaces everything the section holds by these keys, in one write (the section is
    // appended when missing).
    void WriteSection(std::string_view section, const std::vector<std::pair<std::string, std::string>>& entries);

private:
    std::string path_;
};

}  // namespace qb
