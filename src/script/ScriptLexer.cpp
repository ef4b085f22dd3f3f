/*
 * Turns a script text into a token vector in one forward pass. Run skips blanks and comments,
 * stamps each token with its position and added flag, then picks a reader from the token's first
 * character. Most readers move through advance(), which keeps line and column in step with the
 * byte cursor. Every list ends with one End token placed just past the last character. Every
 * failure goes through ThrowCompileError with the position where the bad construct began.
 */
#include "script/ScriptLexer.h"

#include "script/ScriptConvert.h"
#include "text/Cp1251.h"

namespace qb::script {
namespace {

bool isIdentStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isIdentChar(char c) { return isIdentStart(c) || isDigit(c); }
bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

class Lexer {
public:
    // shift and addedFrom come straight from Tokenize; here() and Run are the only places that use
    // them.
    Lexer(std::string_view src, int shift, std::size_t addedFrom) : src_(src), shift_(shift), addedFrom_(addedFrom) {}

    std::vector<Token> Run() {
        std::vector<Token> tokens;
        // Only a capacity guess of one token per four bytes plus room for the End token; the
        // vector grows past it if needed.
        tokens.reserve(src_.size() / 4 + 4);
        for (;;) {
            skipBlanksAndComments();
            Token t;
            t.pos = here();
            // addedFrom is a byte offset, so a token counts as added when it starts at or after
            // it; the End token is added whenever addedFrom is at most the text size.
            t.added = at_ >= addedFrom_;
            if (at_ >= src_.size()) {
                tokens.push_back(std::move(t));
                return tokens;
            }
            char c = src_[at_];
            // '$' starts a number only when a hex digit follows; a lone '$' reaches readSymbol and
            // fails as an invalid character. A '#' always starts a string, as a character code.
            if (isIdentStart(c)) readIdent(t);
            else if (isDigit(c) || (c == '$' && isHexDigit(peek(1)))) readNumber(t);
            else if (c == '\'' || c == '#') readString(t);
            else readSymbol(t);
            tokens.push_back(std::move(t));
        }
    }

private:
    // Returns '\0' past the end, which matches no character class, so the readers can look ahead
    // without their own bound checks.
    char peek(std::size_t ahead) const { return at_ + ahead < src_.size() ? src_[at_ + ahead] : '\0'; }

    SourcePos here() const {
        int column = column_;
        if (line_ == 1) column = std::max(1, column - shift_);
        return {line_, column};
    }

    void advance() {
        // Only '\n' starts a new line; a '\r' before it just takes one column.
        if (src_[at_] == '\n') {
            ++line_;
            column_ = 1;
        } else {
            ++column_;
        }
        ++at_;
    }

    [[noreturn]] void fail(SourcePos pos, const std::string& detail) const { ThrowCompileError(pos, detail); }

    void skipBlanksAndComments() {
        while (at_ < src_.size()) {
            char c = src_[at_];
            // Every control byte and the space count as blank; bytes above 127 are not blank and
            // end up in readSymbol, which rejects them.
            if (static_cast<unsigned char>(c) <= ' ') {
                advance();
            } else if (c == '/' && peek(1) == '/') {
                while (at_ < src_.size() && src_[at_] != '\n') advance();
            } else if (c == '{') {
                skipComment("}");
            } else if (c == '(' && peek(1) == '*') {
                skipComment("*)");
            } else {
                return;
            }
        }
    }

    void skipComment(std::string_view close) {
        SourcePos start = here();
        // The search starts past the opening mark, one byte for '{' and two for '(*', so "(*)" is
        // not taken as closed. Comments do not nest: the first closing mark ends the comment.
        std::size_t end = src_.find(close, at_ + (close.size() == 1 ? 1 : 2));
        // The error names where the comment opened, not the end of the text.
        if (end == std::string_view::npos) fail(start, W("незакрытый комментарий"));
        while (at_ < end + close.size()) advance();
    }

    void readIdent(Token& t) {
        t.kind = TokenKind::Ident;
        // The loop below moves at_ and column_ directly instead of calling advance(); no line
        // tracking is needed because identifier characters never include '\n'.
        std::size_t start = at_;
        while (at_ < src_.size() && isIdentChar(src_[at_])) ++at_, ++column_;
        t.spelling.assign(src_.substr(start, at_ - start));
        t.text = t.spelling;
        for (char& c : t.text) c = lowerAscii(c);
    }

    void readNumber(Token& t) {
        std::string text;
        if (src_[at_] == '$') {
            advance();
            while (at_ < src_.size() && isHexDigit(src_[at_])) text += src_[at_], advance();
            // The '$' is put back so TryTextToInt reads the digits as hex; any failure is reported
            // as too large. Run sends only a '$' followed by a hex digit here, so the digits are
            // never empty.
            if (!TryTextToInt("$" + text, t.intValue)) fail(t.pos, W("слишком большое число"));
            t.kind = TokenKind::Int;
            return;
        }
        bool real = false;
        while (at_ < src_.size() && isDigit(src_[at_])) text += src_[at_], advance();
        // "1." is a real only when digits follow; "1..2" stays an integer and a range.
        if (peek(0) == '.' && isDigit(peek(1))) {
            real = true;
            text += '.', advance();
            while (at_ < src_.size() && isDigit(src_[at_])) text += src_[at_], advance();
        }
        // An exponent is taken only when a digit, or a sign and a digit, follow the 'e'; otherwise
        // the 'e' stays unread and the check below rejects "1e" as a bad number.
        if ((peek(0) == 'e' || peek(0) == 'E') &&
            (isDigit(peek(1)) || ((peek(1) == '+' || peek(1) == '-') && isDigit(peek(2))))) {
            real = true;
            text += 'e', advance();
            // The sign is the only non-digit copied; the lookahead above guarantees a digit after
            // it. The exponent letter is always stored as lower-case 'e'.
            if (!isDigit(src_[at_])) text += src_[at_], advance();
            while (at_ < src_.size() && isDigit(src_[at_])) text += src_[at_], advance();
        }
        // A number running straight into a letter or '_', such as "12abc" or "1.5x", fails instead
        // of being split into two tokens.
        if (isIdentChar(peek(0))) fail(here(), W("неверная запись числа"));
        // An integer literal that TryTextToInt cannot hold falls through and becomes a Real; only
        // ParseDecimal failing is an error.
        if (!real && TryTextToInt(text, t.intValue)) {
            t.kind = TokenKind::Int;
            return;
        }
        t.kind = TokenKind::Real;
        if (!ParseDecimal(text, t.realValue)) fail(t.pos, W("слишком большое число"));
    }

    // string := { "'" chars "'" | "#" number }, a quote inside written twice.
    void readString(Token& t) {
        t.kind = TokenKind::String;
        // Adjacent pieces are joined, so 'a'#13'b' becomes one String token; a blank between
        // pieces ends the token.
        while (at_ < src_.size() && (src_[at_] == '\'' || src_[at_] == '#')) {
            if (src_[at_] == '#') {
                readCharCode(t);
                continue;
            }
            SourcePos start = here();
            advance();
            for (;;) {
                // A string cannot span lines; the error points at its opening quote.
                if (at_ >= src_.size() || src_[at_] == '\n' || src_[at_] == '\r')
                    fail(start, W("незакрытая строка"));
                // A doubled quote is an escape: the first quote is consumed here, and the second
                // is appended below as text, so 'it''s' yields it's.
                if (src_[at_] == '\'') {
                    advance();
                    if (peek(0) != '\'') break;
                }
                t.text += src_[at_];
                advance();
            }
        }
    }

    void readCharCode(Token& t) {
        SourcePos start = here();
        advance();
        std::string digits;
        // "#$41" reads hex digits and "#65" decimal digits; both give the byte 65.
        bool hex = peek(0) == '$';
        if (hex) advance();
        while (at_ < src_.size() && (hex ? isHexDigit(src_[at_]) : isDigit(src_[at_]))) digits += src_[at_], advance();
        std::int64_t code = -1;
        // At most four digits and a value up to 255, so #0255 and #$00FF pass while #256 and #$100
        // fail.
        if (digits.empty() || digits.size() > 4 || !TryTextToInt((hex ? "$" : "") + digits, code) || code > 255)
            fail(start, W("неверный код символа"));
        t.text += static_cast<char>(code);
    }

    void readSymbol(Token& t) {
        // Two-character symbols are tried first so ":=" is not split into ':' and '=', and ".."
        // wins over '.'; near the end substr returns fewer than two bytes and matches none.
        static constexpr std::string_view kPairs[] = {":=", "<=", ">=", "<>", ".."};
        static constexpr std::string_view kSingles = "+-*/=<>(),;:.[]";
        t.kind = TokenKind::Symbol;
        for (std::string_view pair : kPairs) {
            if (src_.substr(at_, 2) == pair) {
                t.text = pair;
                advance(), advance();
                return;
            }
        }
        char c = src_[at_];
        if (kSingles.find(c) == std::string_view::npos)
            fail(t.pos, W("недопустимый символ '") + std::string(1, c) + "'");
        t.text = std::string(1, c);
        advance();
    }

    std::string_view src_;
    int shift_;
    std::size_t addedFrom_;
    std::size_t at_ = 0;
    int line_ = 1;
    int column_ = 1;
};

}  // namespace

std::vector<Token> Tokenize(std::string_view source, int firstLineShift, std::size_t addedFrom) {
    return Lexer(source, firstLineShift, addedFrom).Run();
}

}  // namespace qb::script
