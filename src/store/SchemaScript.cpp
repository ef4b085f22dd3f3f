/*
 * Splits a schema script into statements in one pass, copying quoted strings and comments through
 * whole so that a terminator inside them does not end a statement. When the current terminator is
 * found, the text gathered so far becomes a statement unless it holds only comments and blanks. A
 * SET TERM statement is consumed and changes the terminator instead of being returned.
 */
#include "store/SchemaScript.h"
#include "text/Trim.h"

#include <cctype>

namespace qb::store {

namespace {

std::string trim(std::string_view s) { return std::string(TrimSpace(s)); }

bool startsWithNoCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(s[i])) != std::toupper(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

// Is the statement only comments and blanks?
bool isEmptyStatement(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        if (std::isspace(static_cast<unsigned char>(s[i]))) {
            ++i;
        } else if (s.substr(i, 2) == "--") {
            size_t e = s.find('\n', i);
            i = e == std::string_view::npos ? s.size() : e;
        } else if (s.substr(i, 2) == "/*") {
            size_t e = s.find("*/", i + 2);
            i = e == std::string_view::npos ? s.size() : e + 2;
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

std::vector<std::string> SplitSchemaScript(std::string_view script) {
    std::vector<std::string> out;
    std::string term = ";";
    std::string current;
    size_t i = 0;
    while (i < script.size()) {
        char c = script[i];
        if (c == '\'' || c == '"') {
            // A quote runs to the next quote of the same kind. A doubled quote inside a string
            // just closes and reopens it, giving the same text. An unclosed quote takes the rest
            // of the script.
            size_t j = script.find(c, i + 1);
            j = j == std::string_view::npos ? script.size() : j + 1;
            current.append(script.substr(i, j - i));
            i = j;
        } else if (script.substr(i, 2) == "--") {
            size_t j = script.find('\n', i);
            j = j == std::string_view::npos ? script.size() : j;
            current.append(script.substr(i, j - i));
            i = j;
        } else if (script.substr(i, 2) == "/*") {
            size_t j = script.find("*/", i + 2);
            j = j == std::string_view::npos ? script.size() : j + 2;
            current.append(script.substr(i, j - i));
            i = j;
        } else if (script.substr(i, term.size()) == term) {
            i += term.size();
            std::string stmt = trim(current);
            current.clear();
            if (isEmptyStatement(stmt)) continue;
            // Comments before the statement do not hide a SET TERM.
            std::string body = stmt;
            while (true) {
                std::string t = trim(body);
                if (t.rfind("/*", 0) == 0) {
                    size_t e = t.find("*/");
                    body = e == std::string::npos ? "" : t.substr(e + 2);
                } else if (t.rfind("--", 0) == 0) {
                    size_t e = t.find('\n');
                    body = e == std::string::npos ? "" : t.substr(e + 1);
                } else {
                    body = t;
                    break;
                }
            }
            // "SET TERM ^ " ended by ";" sets the terminator to "^", and "SET TERM ; " ended by
            // "^" sets it back.
            if (startsWithNoCase(body, "SET TERM")) {
                term = trim(body.substr(8));
                continue;
            }
            // The statement keeps its leading comments; only the SET TERM check skips them.
            out.push_back(stmt);
        } else {
            current.push_back(c);
            ++i;
        }
    }
    // Text after the last terminator is still returned, trimmed, unless it is only comments and
    // blanks.
    if (!isEmptyStatement(current)) out.push_back(trim(current));
    return out;
}

}  // namespace qb::store
