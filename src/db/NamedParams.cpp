/*
 * Scans the SQL once, left to right, and copies quoted text and comments verbatim through
 * copyUntil, which appends from i up to an end and moves i there. Each :name outside them becomes
 * "?", and its upper-cased name is recorded in order. A colon followed by a digit or by a
 * character that cannot start a name is copied as is, so ":1" and "::" stay literal.
 */
#include "db/NamedParams.h"

#include <cctype>

namespace qb::db {

namespace {
bool isNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$'; }
}  // namespace

TranslatedSql TranslateNamedParams(std::string_view sql) {
    TranslatedSql out;
    out.sql.reserve(sql.size());
    size_t i = 0;
    const size_t n = sql.size();
    auto copyUntil = [&](size_t end) {
        out.sql.append(sql.substr(i, end - i));
        i = end;
    };
    while (i < n) {
        char c = sql[i];
        if (c == '\'' || c == '"') {
            // Doubled quotes inside a literal stay inside it.
            size_t j = i + 1;
            while (j < n) {
                if (sql[j] == c) {
                    if (j + 1 < n && sql[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            // An unterminated literal runs to the end of the text; in 'it''s' the doubled quote is
            // skipped by j += 2, so the literal ends at the last quote.
            copyUntil(j < n ? j + 1 : n);
        } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
            size_t j = sql.find('\n', i);
            // The newline itself is left for the ordinary branch to copy.
            copyUntil(j == std::string_view::npos ? n : j);
        } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
            size_t j = sql.find("*/", i + 2);
            copyUntil(j == std::string_view::npos ? n : j + 2);
        } else if (c == ':' && i + 1 < n && isNameChar(sql[i + 1]) &&
                   !std::isdigit(static_cast<unsigned char>(sql[i + 1]))) {
            size_t j = i + 1;
            while (j < n && isNameChar(sql[j])) ++j;
            std::string name(sql.substr(i + 1, j - i - 1));
            for (auto& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            out.names.push_back(std::move(name));
            out.sql.push_back('?');
            i = j;
        } else {
            out.sql.push_back(c);
            ++i;
        }
    }
    return out;
}

}  // namespace qb::db
