#pragma once
// A rule file (.mpf): one rule carried between installations. A JSON object with three
// string members, "caption", "filter_actions" and "filtertext" (the stored texts of the
// rule, the actions text escaped once more inside its string).
//
// Written indented with CR LF line breaks and escaped to pure ASCII (JsonText.h). Read
// as UTF-16 LE when the file begins with FF FE, otherwise byte by byte with each byte
// taken as the character of the same number (so only ASCII files and marked UTF-16
// files read correctly). A member that is missing reads as empty; a character the
// Windows-1251 code page lacks arrives as "?".

#include <optional>
#include <string>
#include <string_view>

namespace qb {

// Texts in Windows-1251, as the store keeps them.
struct TRuleFile {
    std::string Caption;
    std::string FilterActions;
    std::string FilterText;
};

// The bytes of the file.
std::string RuleFileText(const TRuleFile& rule);
// The rule a file's bytes hold; nullopt when they are not a JSON object.
std::optional<TRuleFile> ParseRuleFile(std::string_view bytes);

// Creates or replaces the file (a UTF-8 path). Throws qb::Error.
void WriteRuleFile(const std::string& path, const TRuleFile& rule);
// Throws qb::Error when the file cannot be read; nullopt when it holds no JSON object.
std::optional<TRuleFile> ReadRuleFile(const std::string& path);

}  // namespace qb
