/*
 * Builds outgoing header text from Windows-1251 strings. EncodeHeaderWords leaves ASCII words as
 * they are and turns each run of non-ASCII words into base64 encoded words in the charset
 * ChooseOutgoingCharset picks. FormatAddressItem applies it to a display name, and FoldedField
 * breaks a finished value into lines of about 76 characters. Each of the three first runs its text
 * through OneLine, so no CR, LF or NUL reaches the header.
 */
#include "mime/HeaderWords.h"

#include <vector>

#include "mime/CommaList.h"
#include "mime/OutgoingCharset.h"
#include "mime/TransferEncoders.h"

namespace qb::mime {
namespace {

// Source characters per encoded word: keeps each word within RFC 2047's 75 characters
// also for the multi-byte charsets.
constexpr size_t kCharsPerWordSingleByte = 30;
// A multi-byte charset can take several bytes per source character, so it gets fewer characters
// per word.
constexpr size_t kCharsPerWordMultiByte = 12;
// FoldedField breaks before a word that would carry the line past this many characters.
constexpr size_t kFoldAt = 76;

bool isAscii(std::string_view word) {
    for (char c : word) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

bool singleByte(const std::string& charset) {
    // Only ISO-8859-* and KOI8-* count as single byte; every other name gets the shorter chunk.
    return charset.rfind("ISO-8859-", 0) == 0 || charset.rfind("KOI8-", 0) == 0;
}

// One or more encoded words, separated by blanks, for the text.
std::string encodedWords(std::string_view text, const std::string& charset) {
    size_t chunk = singleByte(charset) ? kCharsPerWordSingleByte : kCharsPerWordMultiByte;
    std::string out;
    // Chunks are cut by source characters: a 45-character run in a single-byte charset becomes
    // words of 30 and 15.
    for (size_t i = 0; i < text.size(); i += chunk) {
        if (!out.empty()) out += ' ';
        out += "=?" + charset + "?B?" + EncodeBase64(ConvertFrom1251(text.substr(i, chunk), charset)) + "?=";
    }
    return out;
}

std::vector<std::string_view> splitAtBlanks(std::string_view text) {
    std::vector<std::string_view> words;
    size_t i = 0;
    // The <= keeps a final empty word, so "a " gives "a" and "" and empty text gives one empty
    // word; rejoining with single blanks restores the text.
    while (i <= text.size()) {
        size_t sp = text.find(' ', i);
        if (sp == std::string_view::npos) sp = text.size();
        words.push_back(text.substr(i, sp - i));
        i = sp + 1;
    }
    return words;
}

std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + '"';
}

}  // namespace

std::string OneLine(std::string_view value) {
    std::string out(value);
    for (char& c : out) {
        // Each CR, LF and NUL becomes one blank, so the length does not change.
        if (c == '\r' || c == '\n' || c == '\0') c = ' ';
    }
    return out;
}

std::string EncodeHeaderWords(std::string_view value1251) {
    std::string value = OneLine(value1251);
    if (isAscii(value)) return value;
    std::string charset = ChooseOutgoingCharset(value);
    std::vector<std::string_view> words = splitAtBlanks(value);
    std::string out;
    size_t i = 0;
    while (i < words.size()) {
        if (i > 0) out += ' ';
        if (isAscii(words[i])) {
            out += words[i++];
            continue;
        }
        // A run of non-ASCII words, with the blanks between them, is one encoded text:
        // a decoder drops the blanks between adjacent encoded words.
        size_t j = i;
        for (;;) {
            size_t k = j + 1;
            while (k < words.size() && words[k].empty()) ++k;  // doubled blanks stay inside
            if (k >= words.size() || isAscii(words[k])) break;
            j = k;
        }
        // The words are views into value, so the slice from the first to the last word carries the
        // blanks between them into the encoded text.
        const char* begin = words[i].data();
        const char* end = words[j].data() + words[j].size();
        out += encodedWords(std::string_view(begin, end - begin), charset);
        i = j + 1;
    }
    return out;
}

std::string FormatAddressItem(std::string_view item1251) {
    std::string item = OneLine(item1251);
    size_t lt = item.find('<');
    std::string address = AddressOf(item);
    // Without "<" the item is only an address, which AddressOf still cuts at any ">" and trims.
    if (lt == std::string::npos) return address;
    std::string name(TrimBlanks(std::string_view(item).substr(0, lt)));
    // A display name already in double quotes is unquoted once before being quoted or encoded
    // again.
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
    // An item such as "<a@x>" with nothing before "<" gives the bare address.
    if (name.empty()) return address;
    std::string shownName = isAscii(name) ? quoted(name) : EncodeHeaderWords(name);
    return shownName + " <" + address + ">";
}

std::string FoldedField(std::string_view name, std::string_view value) {
    std::string out(name);
    out += ':';
    size_t lineLength = out.size();
    std::string oneLine = OneLine(value);
    std::vector<std::string_view> words = splitAtBlanks(oneLine);
    for (std::string_view word : words) {
        // Only a non-empty word can start a new line, and never the first one after "Name:", so a
        // single long word stays on the field's line.
        if (!word.empty() && lineLength + 1 + word.size() > kFoldAt && lineLength > name.size() + 1) {
            out += "\r\n";
            lineLength = 0;
        }
        out += ' ';
        out += word;
        // After a fold lineLength restarts at 0 and then counts the leading blank, which is the
        // continuation line's indent.
        lineLength += 1 + word.size();
    }
    return out + "\r\n";
}

}  // namespace qb::mime
