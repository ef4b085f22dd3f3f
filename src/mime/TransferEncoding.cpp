/*
 * Undoes the Content-Transfer-Encoding of message bodies: base64, quoted-printable, uuencode,
 * xxencode, or plain text normalised to CR LF lines. TransferEncodingOf names the encoding from
 * the header and DecodeBody dispatches to the matching decoder. DecodeBodyInPieces feeds a large
 * body through the same decoders piece by piece: line-based encodings are cut at line ends, while
 * base64 carries unfinished bits from one piece to the next in a Base64State. Characters outside
 * an alphabet are skipped and broken escapes kept rather than reported.
 */
#include "mime/TransferEncoding.h"
#include "text/Hex.h"
#include "text/Trim.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace qb::mime {
namespace {

// Only text is upper-cased, so prefix must be given in upper case.
bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

// Calls fn(line) for each line of text without its line break (CR LF or LF).
template <class Fn>
void forEachLine(std::string_view text, Fn fn) {
    size_t pos = 0;
    while (pos < text.size()) {
        // A last line without a newline is still delivered; text ending in a newline yields no
        // extra empty line.
        size_t nl = text.find('\n', pos);
        size_t end = nl == std::string_view::npos ? text.size() : nl;
        std::string_view line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        fn(line);
        if (nl == std::string_view::npos) break;
        pos = nl + 1;
    }
}

// Bytes outside the alphabet, among them "=" padding and line breaks, map to -1 so decoders skip
// them.
constexpr std::array<signed char, 256> makeBase64Table() {
    std::array<signed char, 256> t{};
    for (auto& v : t) v = -1;
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(alphabet[i])] = static_cast<signed char>(i);
    return t;
}
constexpr auto kBase64 = makeBase64Table();

// Value of one uuencode (or xxencode) character, -1 when it is outside the alphabet.
int uuValue(char c, bool xx) {
    if (xx) {
        static const std::string_view alphabet = "+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
        size_t p = alphabet.find(c);
        return p == std::string_view::npos ? -1 : static_cast<int>(p);
    }
    // In uuencode "`" stands for zero, and characters from space to "_" carry their code minus 32.
    if (c == '`') return 0;
    if (c < ' ' || c > '_') return -1;
    return (c - ' ') & 0x3F;
}

void decodeUuLine(std::string_view line, bool xx, std::string& out) {
    if (line.empty()) return;
    // The first character is the line's byte count; a zero-count line such as a lone "`" or an
    // invalid count yields nothing.
    int count = uuValue(line[0], xx);
    if (count <= 0) return;
    size_t produced = 0;
    unsigned group = 0;
    int have = 0;
    // "#86)C" has count 3 ("#"), and the values 24, 22, 9 and 35 of "86)C" make 24 bits that
    // decode to "abc".
    for (size_t i = 1; i < line.size() && produced < static_cast<size_t>(count); ++i) {
        int v = uuValue(line[i], xx);
        if (v < 0) v = 0;  // trailing blanks stripped by a mailer count as zero bits
        group = (group << 6) | static_cast<unsigned>(v);
        if (++have < 4) continue;
        // Stopping at count keeps the padding characters of the last group from adding bytes.
        for (int k = 2; k >= 0 && produced < static_cast<size_t>(count); --k, ++produced)
            out.push_back(static_cast<char>((group >> (8 * k)) & 0xFF));
        group = 0;
        have = 0;
    }
    // A single six-bit character cannot fill a byte; two give one byte, three give two.
    if (have > 1) {  // a group cut short: use the bits it has
        group <<= 6 * (4 - have);
        for (int k = 2; k >= 4 - have && produced < static_cast<size_t>(count); --k, ++produced)
            out.push_back(static_cast<char>((group >> (8 * k)) & 0xFF));
    }
}

// terminateLast: the last line ends with a hard break even when the text does not, as
// a part's body lines each end with one.
std::string decodeQuotedPrintable(std::string_view text, bool terminateLast) {
    std::string out;
    out.reserve(text.size());
    size_t consumed = 0;
    forEachLine(text, [&](std::string_view line) {
        // consumed follows the position in text, so it shows whether this line had a break and
        // whether that break was CR LF (two bytes) or LF (one).
        consumed += line.size();
        bool hasBreak = consumed < text.size();
        if (hasBreak) consumed += text[consumed] == '\r' ? 2 : 1;
        // Blanks at the end of an encoded line were added in transit.
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
        // A trailing "=" is a soft break: the line joins the next with no CR LF.
        bool soft = !line.empty() && line.back() == '=';
        if (soft) line.remove_suffix(1);
        for (size_t i = 0; i < line.size(); ++i) {
            if (line[i] == '=') {
                int hi = i + 1 < line.size() ? HexDigitValue(line[i + 1]) : -1;
                int lo = i + 2 < line.size() ? HexDigitValue(line[i + 2]) : -1;
                // An "=" without two hex digits after it is kept as written, so "=G1" passes
                // through unchanged.
                if (hi >= 0 && lo >= 0) {
                    out.push_back(static_cast<char>(hi * 16 + lo));
                    i += 2;
                    continue;
                }
            }
            out.push_back(line[i]);
        }
        // A last line without its own break gets CR LF only when terminateLast is set.
        if (!soft && (hasBreak || terminateLast)) out.append("\r\n");
    });
    return out;
}

}  // namespace

TTransferEncoding TransferEncodingOf(std::string_view headerValue) {
    std::string_view v = TrimSpace(headerValue);
    // Only the start of the value is compared, so text after the encoding name does not change the
    // result.
    if (startsWithNoCase(v, "QUOTED-PRINTABLE")) return TTransferEncoding::QuotedPrintable;
    if (startsWithNoCase(v, "BASE64")) return TTransferEncoding::Base64;
    if (startsWithNoCase(v, "X-UU")) return TTransferEncoding::Uu;
    if (startsWithNoCase(v, "X-XX")) return TTransferEncoding::Xx;
    return TTransferEncoding::Plain;
}

std::string BodyLines(std::string_view body) {
    std::string out;
    out.reserve(body.size() + 2);
    forEachLine(body, [&](std::string_view line) {
        out.append(line);
        out.append("\r\n");
    });
    return out;
}

namespace {

// Base64 with the bits not yet making a byte carried from one call to the next.
struct Base64State {
    // have counts bits not yet output (0 to 6 between characters); only the low bits of bits are
    // ever read, so older bits shifted out of range do no harm.
    unsigned bits = 0;
    int have = 0;
};

void decodeBase64Into(std::string_view text, Base64State& state, std::string& out) {
    out.reserve(out.size() + text.size() / 4 * 3 + 3);
    unsigned& bits = state.bits;
    int& have = state.have;
    for (char c : text) {
        int v = kBase64[static_cast<unsigned char>(c)];
        // Padding and line breaks are skipped, so leftover bits after the last character are
        // dropped.
        if (v < 0) continue;
        bits = (bits << 6) | static_cast<unsigned>(v);
        have += 6;
        if (have >= 8) {
            have -= 8;
            // "TQ==": "T" gives 6 bits, "Q" brings 12, so have drops to 4 and the top 8 bits give
            // 0x4D ("M"); the 4 remaining bits are never used.
            out.push_back(static_cast<char>((bits >> have) & 0xFF));
        }
    }
}

}  // namespace

std::string DecodeBase64(std::string_view text) {
    std::string out;
    Base64State state;
    decodeBase64Into(text, state, out);
    return out;
}

std::string DecodeQuotedPrintable(std::string_view text) {
    return decodeQuotedPrintable(text, false);
}

std::string DecodeUuLines(std::string_view text, bool xx) {
    std::string out;
    out.reserve(text.size() / 4 * 3);
    forEachLine(text, [&](std::string_view line) {
        // Lines beginning "begin " and lines reading "end" frame the data and are not decoded.
        if (line.substr(0, 6) == "begin " || TrimSpace(line) == "end") return;
        decodeUuLine(line, xx, out);
    });
    return out;
}

std::string DecodeBody(std::string_view body, TTransferEncoding encoding) {
    switch (encoding) {
        case TTransferEncoding::Base64:
            return DecodeBase64(body);  // line breaks are not part of the alphabet
        case TTransferEncoding::QuotedPrintable:
            // Unlike DecodeQuotedPrintable, the body's last line ends in CR LF here.
            return decodeQuotedPrintable(body, true);
        case TTransferEncoding::Uu:
            return DecodeUuLines(body, false);
        case TTransferEncoding::Xx:
            return DecodeUuLines(body, true);
        case TTransferEncoding::Plain:
            break;
    }
    return BodyLines(body);
}

void DecodeBodyInPieces(std::string_view body, TTransferEncoding encoding, std::size_t pieceBytes,
                        const std::function<void(std::string_view decoded)>& sink) {
    // A size of zero becomes one so every pass moves pos forward.
    pieceBytes = std::max<std::size_t>(pieceBytes, 1);
    Base64State state;
    std::string out;
    for (std::size_t pos = 0; pos < body.size();) {
        std::size_t end = std::min(body.size(), pos + pieceBytes);
        // For line-based encodings the piece runs to the end of the line holding byte end - 1, so
        // it may exceed pieceBytes by a line; with pieceBytes 10 and "abcdefgh\nijklmnop\n" the
        // first piece is all 18 bytes.
        if (encoding != TTransferEncoding::Base64 && end < body.size()) {
            std::size_t nl = body.find('\n', end - 1);
            end = nl == std::string_view::npos ? body.size() : nl + 1;
        }
        std::string_view piece = body.substr(pos, end - pos);
        out.clear();
        // Base64 pieces are cut anywhere, since the state carries partial characters' bits between
        // calls.
        if (encoding == TTransferEncoding::Base64)
            decodeBase64Into(piece, state, out);
        else
            out = DecodeBody(piece, encoding);
        // sink gets a view of out, which the next piece clears, so it is valid only during the
        // call.
        sink(out);
        pos = end;
    }
}

}  // namespace qb::mime
