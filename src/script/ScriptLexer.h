#pragma once
// Splits a script text into tokens. Identifiers and keywords are folded to lower case
// (the language ignores case); a string literal is one token even when written in
// pieces ('a'#13#10'b'); comments ({ }, (* *), //) and blanks are dropped.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "script/ScriptFault.h"

namespace qb::script {

enum class TokenKind { Int, Real, String, Ident, Symbol, End };

struct Token {
    TokenKind kind = TokenKind::End;
    // Ident: the lower-case name; Symbol: the symbol (":=", "<>", "("); String: the value.
    std::string text;
    std::string spelling;  // the identifier as written, for messages
    std::int64_t intValue = 0;
    double realValue = 0;
    SourcePos pos;
    bool added = false;  // part of the wrapping put around the caller's text
};

// Throws ScriptError on a character that starts no token, an unclosed string or comment.
// firstLineShift is subtracted from the columns of line 1, so that positions name the
// caller's text when a prefix was put in front of it; tokens from addedFrom on are
// marked as added.
std::vector<Token> Tokenize(std::string_view source, int firstLineShift, std::size_t addedFrom);

}  // namespace qb::script
