/*
 * Writes data in base64 and quoted-printable for outgoing mail. EncodeBase64 makes one unbroken
 * run, which EncodeBase64Lines cuts into 76-character lines ended by CR LF. EncodeQuotedPrintable
 * splits text at CR LF and hands each line to encodeQpLine, which escapes bytes and inserts soft
 * breaks to keep within the line limit.
 */
#include "mime/TransferEncoders.h"

#include "text/Hex.h"

namespace qb::mime {
namespace {

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// RFC 2045 limits an encoded line to 76 characters.
constexpr size_t kMaxLine = 76;

void encodeQpLine(std::string_view line, std::string& out) {
    size_t used = 0;
    for (size_t i = 0; i < line.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(line[i]);
        bool last = i + 1 == line.size();
        std::string piece;
        // Printable ASCII other than "=" passes as is; space and tab pass only when not last on
        // the line, since a trailing blank could be stripped in transit.
        if ((c >= 33 && c <= 126 && c != '=') || ((c == ' ' || c == '\t') && !last)) {
            piece = static_cast<char>(c);
        } else {
            // Escaped as "=" and two upper-case hex digits: byte 0xE9 becomes "=E9".
            piece = {'=', HexDigit(c >> 4, true), HexDigit(c, true)};
        }
        // Keep room for the "=" of a soft break unless this is the line's last piece.
        size_t limit = last ? kMaxLine : kMaxLine - 1;
        // With 80 plain letters, the 76th letter finds used 75 against a limit of 75, so a soft
        // break goes first: the first output line is 75 letters plus "=", 76 characters.
        if (used + piece.size() > limit) {
            out += "=\r\n";
            used = 0;
        }
        out += piece;
        used += piece.size();
    }
}

}  // namespace

std::string EncodeBase64(std::string_view data) {
    std::string out;
    out.reserve((data.size() + 2) / 3 * 4);
    size_t i = 0;
    // Whole three-byte groups; the i + 2 test keeps the last read inside data.
    for (; i + 2 < data.size(); i += 3) {
        unsigned v = (static_cast<unsigned char>(data[i]) << 16) | (static_cast<unsigned char>(data[i + 1]) << 8) |
                     static_cast<unsigned char>(data[i + 2]);
        out += kBase64[v >> 18];
        out += kBase64[(v >> 12) & 63];
        out += kBase64[(v >> 6) & 63];
        out += kBase64[v & 63];
    }
    if (i < data.size()) {
        unsigned v = static_cast<unsigned char>(data[i]) << 16;
        if (i + 1 < data.size()) v |= static_cast<unsigned char>(data[i + 1]) << 8;
        out += kBase64[v >> 18];
        out += kBase64[(v >> 12) & 63];
        // One leftover byte gives two characters and "==", two give three and "=": "M" encodes as
        // "TQ==".
        out += i + 1 < data.size() ? kBase64[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::string EncodeBase64Lines(std::string_view data) {
    std::string flat = EncodeBase64(data);
    std::string out;
    out.reserve(flat.size() + flat.size() / kMaxLine * 2 + 2);
    for (size_t i = 0; i < flat.size(); i += kMaxLine) {
        // append copies fewer than 76 characters when that is all that remains; empty data skips
        // the loop and gives "".
        out.append(flat, i, kMaxLine);
        out += "\r\n";
    }
    return out;
}

std::string EncodeQuotedPrintable(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 3 / 2);
    size_t start = 0;
    while (start < text.size()) {
        // A text ending in CR LF stops with start at its end, so no empty line is encoded after
        // it; a last line without CR LF gets none in the output.
        size_t end = text.find("\r\n", start);
        if (end == std::string_view::npos) {
            encodeQpLine(text.substr(start), out);
            break;
        }
        encodeQpLine(text.substr(start, end - start), out);
        out += "\r\n";
        start = end + 2;
    }
    return out;
}

}  // namespace qb::mime
