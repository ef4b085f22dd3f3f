/*
 * Decodes RFC 2047 encoded words in a header value. DecodeEncodedWords scans for "=?" and lets
 * parseWord check and decode each candidate into a Word. The bytes of adjacent words in one
 * charset collect in a pending buffer, which flush converts to Windows-1251 when the charset
 * changes, ordinary text comes between, or the value ends. Text between words is copied unchanged
 * unless it is only blanks between two words.
 */
#include "mime/EncodedWords.h"

#include <cctype>

#include "mime/MimeCharset.h"
#include "mime/TransferEncoding.h"
#include "text/Hex.h"

namespace qb::mime {
namespace {

struct Word {
    size_t begin = 0, end = 0;  // the whole "=?...?=" in the value
    std::string charset;
    std::string bytes;  // decoded, still in charset
};

std::string decodeQ(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '_') {
            out.push_back(' ');
        } else if (c == '=' && i + 2 < text.size() + 0 && HexDigitValue(text[i + 1]) >= 0 && HexDigitValue(text[i + 2]) >= 0) {
            // Two hex digits give one byte: "=3D" gives "="; an "=" without two valid digits after
            // it falls to the else branch and is kept.
            out.push_back(static_cast<char>(HexDigitValue(text[i + 1]) * 16 + HexDigitValue(text[i + 2])));
            i += 2;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

enum class Parsed { Word, NotAWord, NoMoreWords };

// encoded-word = "=?" charset ["*" language] "?" encoding "?" encoded-text "?="
// NoMoreWords when nothing after start can close a word, so that a long value full of
// openings is not searched to its end once per opening.
Parsed parseWord(std::string_view value, size_t start, Word& word) {
    size_t q1 = value.find('?', start + 2);
    if (q1 == std::string_view::npos) return Parsed::NoMoreWords;
    // The encoding letter must be followed at once by "?": "=?utf-8?BX?" is not a word, and the
    // caller tries the next "=?".
    if (q1 + 3 >= value.size() || value[q1 + 2] != '?') return Parsed::NotAWord;
    char enc = static_cast<char>(std::toupper(static_cast<unsigned char>(value[q1 + 1])));
    if (enc != 'B' && enc != 'Q') return Parsed::NotAWord;
    size_t textBegin = q1 + 3;
    size_t close = value.find("?=", textBegin);
    // With no "?=" after this point no later opening can close either, which is why NoMoreWords
    // ends the caller's search.
    if (close == std::string_view::npos) return Parsed::NoMoreWords;
    std::string_view charset = value.substr(start + 2, q1 - start - 2);
    if (charset.empty() || charset.find_first_of(" \t") != std::string_view::npos) return Parsed::NotAWord;
    // A language suffix is dropped: "utf-8*ru" gives the charset "utf-8".
    if (size_t star = charset.find('*'); star != std::string_view::npos) charset = charset.substr(0, star);
    std::string_view text = value.substr(textBegin, close - textBegin);
    word.begin = start;
    word.end = close + 2;
    word.charset = std::string(charset);
    word.bytes = enc == 'B' ? DecodeBase64(text) : decodeQ(text);
    return Parsed::Word;
}

bool onlyBlanks(std::string_view s) {
    for (char c : s)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
    return true;
}

bool sameCharset(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

}  // namespace

std::string DecodeEncodedWords(std::string_view value) {
    std::string out;
    size_t pos = 0;
    size_t lastWordEnd = std::string_view::npos;  // end of the previous word, when nothing but blanks follow it
    std::string pendingCharset, pendingBytes;     // adjacent words in one charset, not converted yet
    auto flush = [&] {
        // Skipped only when nothing at all is pending, so the first flush in the loop adds
        // nothing.
        if (!pendingBytes.empty() || !pendingCharset.empty()) out += ConvertToCp1251(pendingBytes, pendingCharset);
        pendingBytes.clear();
        pendingCharset.clear();
    };
    while (pos < value.size()) {
        size_t start = value.find("=?", pos);
        Word word;
        Parsed parsed = Parsed::NoMoreWords;
        // NotAWord moves on to the next "=?" after start; NoMoreWords or a Word ends the search.
        while (start != std::string_view::npos && (parsed = parseWord(value, start, word)) == Parsed::NotAWord)
            start = value.find("=?", start + 1);
        if (start == std::string_view::npos || parsed != Parsed::Word) break;
        std::string_view between = value.substr(pos, start - pos);
        // Blanks join two words only when pos still sits at the previous word's end:
        // "=?utf-8?Q?x?= =?utf-8?Q?y?=" keeps x and y pending together and yields xy with the
        // blank dropped.
        bool joins = lastWordEnd == pos && onlyBlanks(between);
        // Between words of different charsets the blanks are still dropped, but each run is
        // converted on its own.
        if (!joins || !sameCharset(pendingCharset, word.charset)) flush();
        if (!joins) out.append(between);
        pendingCharset = word.charset;
        pendingBytes += word.bytes;
        pos = word.end;
        lastWordEnd = pos;
    }
    flush();
    // The tail after the last word, or the whole value when it has no word, is copied unchanged.
    if (pos < value.size()) out.append(value.substr(pos));
    return out;
}

}  // namespace qb::mime
