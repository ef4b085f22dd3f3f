/*
 * Builds the text of an outgoing message. TOutgoingMessage::Parse splits a source into header
 * fields, each with an unfolded value and raw lines, plus a verbatim body. Serialise writes From,
 * To and Subject from the message's own members, copies or normalises selected source fields and
 * passes the others through raw. It ends with either a composed part tree or the source's content
 * fields and body. The Make functions build the TComposedPart values that writePartHeaders and
 * writePartBody turn into MIME text.
 */
#include "mime/MimeWriter.h"

#include <ctime>
#include <optional>
#include <random>

#include "mime/HeaderWords.h"
#include "mime/MediaTypes.h"
#include "mime/OutgoingCharset.h"
#include "mime/TransferEncoders.h"
#include "text/Case1251.h"
#include "text/Hex.h"
#include "text/Trim.h"

namespace qb::mime {
namespace {

// Written as the X-Mailer value, replacing any X-Mailer in the source.
constexpr std::string_view kMailer = "Quillbay";

bool sameName(std::string_view a, std::string_view b) { return CompareNoCase1251(a, b) == 0; }

bool isContentField(std::string_view name) {
    for (std::string_view n : {"Content-Type", "Content-Description", "Content-Disposition", "Content-ID",
                               "Content-Transfer-Encoding"}) {
        if (sameName(name, n)) return true;
    }
    return false;
}

constexpr std::string_view kPriorityFields[] = {"X-Priority", "X-MSMail-Priority", "Priority", "Importance"};

// Fields written from the message's own values rather than copied from the source.
bool isRewritten(std::string_view name) {
    // Serialise never copies a listed field in its pass over all fields. Each one it keeps is
    // written once, from the message's members, from the source's last copy or as a fixed value.
    for (std::string_view n : {"From", "To", "Subject", "Date", "Cc", "Organization", "MIME-Version", "X-Mailer",
                               "Message-ID", "Reply-To"}) {
        if (sameName(name, n)) return true;
    }
    for (std::string_view n : kPriorityFields) {
        if (sameName(name, n)) return true;
    }
    return isContentField(name);
}

// Splits at LF and drops one CR before it, so CRLF, bare LF and a mix give the same lines, and a
// final line end adds no empty line: "a\r\nb\n" gives "a" and "b".
std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t lf = text.find('\n', start);
        size_t end = lf == std::string_view::npos ? text.size() : lf;
        size_t cut = end > start && text[end - 1] == '\r' ? end - 1 : end;
        lines.push_back(text.substr(start, cut - start));
        if (lf == std::string_view::npos) break;
        start = lf + 1;
    }
    return lines;
}

std::string trim(std::string_view s) { return std::string(TrimControls(s)); }

std::string rfc5322Now() {
    static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    // tm_gmtoff is the local offset east of UTC in seconds. It becomes minutes and then hours and
    // minutes: -18000 gives -300, written "-0500".
    long offset = tm.tm_gmtoff / 60;
    char sign = offset < 0 ? '-' : '+';
    if (offset < 0) offset = -offset;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%s, %d %s %04d %02d:%02d:%02d %c%02ld%02ld", kDays[tm.tm_wday], tm.tm_mday,
                  kMonths[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec, sign, offset / 60,
                  offset % 60);
    return buffer;
}

std::string freshBoundary() {
    thread_local std::mt19937_64 random{std::random_device{}()};
    // Standard quoted-printable and base64 text never contain "=_", so an encoded body cannot
    // repeat a boundary that begins with it.
    std::string b = "=_qb_";
    for (int i = 0; i < 24; ++i) b += HexDigit(static_cast<unsigned>(random()));
    return b + "_=";
}

// A file name as a quoted parameter value: encoded words when it is not ASCII. Quotes
// and backslashes cannot occur in a file name on the systems we write for; they are
// dropped rather than escaped because readers disagree on escapes.
std::string fileNameParameter(std::string_view fileName) {
    std::string clean;
    for (char c : OneLine(fileName)) {
        if (c != '"' && c != '\\') clean += c;
    }
    std::string value = "\"";
    value += EncodeHeaderWords(clean);
    value += '"';
    return value;
}

void writePartHeaders(const TComposedPart& part, std::string& out) {
    std::string type = part.mediaType;
    // Parameters follow in a fixed order: charset, name, then boundary, each only when set. A file
    // name goes both here and into filename in Content-Disposition.
    if (!part.charset.empty()) type += "; charset=\"" + part.charset + "\"";
    if (!part.fileName.empty()) type += "; name=" + fileNameParameter(part.fileName);
    if (!part.boundary.empty()) type += "; boundary=\"" + part.boundary + "\"";
    out += FoldedField("Content-Type", type);
    if (!part.description.empty()) out += FoldedField("Content-Description", EncodeHeaderWords(part.description));
    if (!part.disposition.empty()) {
        std::string disposition = part.disposition;
        if (!part.fileName.empty()) disposition += "; filename=" + fileNameParameter(part.fileName);
        out += FoldedField("Content-Disposition", disposition);
    }
    if (!part.transferEncoding.empty()) out += "Content-Transfer-Encoding: " + part.transferEncoding + "\r\n";
}

void writePartBody(const TComposedPart& part, std::string& out) {
    // A multipart part has no content of its own. Each child follows its own delimiter line with
    // headers, an empty line and its body written recursively, and a closing delimiter ends the
    // list. No preamble or epilogue is written.
    if (!part.boundary.empty()) {
        for (const TComposedPart& child : part.children) {
            out += "--" + part.boundary + "\r\n";
            writePartHeaders(child, out);
            out += "\r\n";
            writePartBody(child, out);
        }
        out += "--" + part.boundary + "--\r\n";
        return;
    }
    std::string encoded;
    // Other encodings, such as 7bit, send the content unchanged, which is why MakeAttachmentPart
    // converts such text first.
    if (part.transferEncoding == "base64") {
        encoded = EncodeBase64Lines(part.content);
    } else if (part.transferEncoding == "quoted-printable") {
        encoded = EncodeQuotedPrintable(part.content);
    } else {
        encoded = part.content;
    }
    // The line end before a boundary belongs to the boundary.
    if (!encoded.empty() && !encoded.ends_with("\r\n")) encoded += "\r\n";
    out += encoded;
}

}  // namespace

TComposedPart MakeAlternateContainer() {
    TComposedPart part;
    part.mediaType = "Multipart/alternate";
    part.description = "Multipart message";
    part.boundary = freshBoundary();
    return part;
}

TComposedPart MakeTextPart(std::string_view body1251) {
    std::string text;
    // Every line gets CRLF, the last included, so mixed line ends become uniform and the text ends
    // with a line end.
    for (std::string_view line : splitLines(body1251)) {
        text += line;
        text += "\r\n";
    }
    TComposedPart part;
    part.mediaType = "text/plain";
    part.charset = ChooseOutgoingCharset(text);
    part.description = "Message text";
    part.disposition = "inline";
    part.transferEncoding = "quoted-printable";
    part.content = ConvertFrom1251(text, part.charset);
    return part;
}

namespace {

// SMTP's limit for a line without its CR LF (RFC 5321, 4.5.3.1.6).
constexpr std::size_t kMaxLineBytes = 998;

// A message/rfc822 part may only be 7bit, 8bit or binary (RFC 2046, 5.2.1). The
// message's text with CR LF line ends when it can go as 7bit: ASCII without NUL or a
// bare CR, no line longer than SMTP allows; nothing otherwise.
std::optional<std::string> As7bitMessage(std::string_view data) {
    std::string out;
    out.reserve(data.size() + data.size() / 32);
    std::size_t lineLength = 0;
    for (std::size_t i = 0; i < data.size(); ++i) {
        const auto c = static_cast<unsigned char>(data[i]);
        // The CR of a CRLF pair is skipped, and the LF then writes CRLF, so CRLF and bare LF both
        // come out as CRLF. A CR anywhere else rejects the text.
        if (c == '\r' && i + 1 < data.size() && data[i + 1] == '\n') continue;
        if (c == 0 || c >= 0x80 || c == '\r') return std::nullopt;
        if (c == '\n') {
            out += "\r\n";
            lineLength = 0;
            continue;
        }
        // Length counts bytes without the line end, so the 999th byte on one line rejects the
        // text.
        if (++lineLength > kMaxLineBytes) return std::nullopt;
        out += static_cast<char>(c);
    }
    return out;
}

}  // namespace

TComposedPart MakeAttachmentPart(std::string_view fileName1251, std::string data) {
    TComposedPart part;
    part.mediaType = MediaTypeForFileName(fileName1251);
    part.fileName = OneLine(fileName1251);
    part.description = "Attached file: " + part.fileName;
    part.disposition = "attachment";
    part.transferEncoding = "base64";
    // A message attachment goes as 7bit when its text allows. Otherwise it is relabelled
    // application/octet-stream and stays base64, since message/rfc822 cannot be base64.
    if (EqualNoCaseAscii(part.mediaType, "message/rfc822")) {
        if (auto text = As7bitMessage(data)) {
            part.transferEncoding = "7bit";
            data = std::move(*text);
        } else {
            part.mediaType = "application/octet-stream";
        }
    }
    part.content = std::move(data);
    return part;
}

TOutgoingMessage TOutgoingMessage::Parse(std::string_view source) {
    TOutgoingMessage message;
    std::vector<std::string_view> lines = splitLines(source);
    size_t i = 0;
    for (; i < lines.size(); ++i) {
        std::string line(lines[i]);
        if (line.empty()) break;
        // A line continues the previous field only when some field came before and it is not the
        // last line. It must also start with a blank, tab, quote, colon or equals sign, the same
        // rule the reader uses.
        bool continues = !message.fields_.empty() && i + 1 < lines.size() &&
                         (line[0] == ' ' || line[0] == '\t' || line[0] == '"' || line[0] == ':' || line[0] == '=');
        if (continues) {
            Field& field = message.fields_.back();
            for (char& c : line) {
                if (c == '\t') c = ' ';
            }
            field.value += ' ' + trim(line);
            field.raw += std::string(lines[i]) + "\r\n";
            continue;
        }
        size_t colon = line.find(':');
        Field field;
        // A line without a colon becomes a field with an empty name and value. Its raw line is
        // kept and later copied out by Serialise.
        field.name = trim(std::string_view(line).substr(0, colon == std::string::npos ? 0 : colon));
        field.value = colon == std::string::npos ? std::string() : trim(std::string_view(line).substr(colon + 1));
        field.raw = line + "\r\n";
        message.fields_.push_back(std::move(field));
    }
    // What follows the empty line is the body, kept as it was.
    size_t offset = 0;
    // Passes one LF for each header line and for the empty line after them, giving the body's byte
    // offset: for "A: 1\r\n\r\nbody", i is 1, two LFs are passed and the offset is 8.
    for (size_t n = 0; n <= i && n < lines.size(); ++n) {
        size_t lf = source.find('\n', offset);
        offset = lf == std::string_view::npos ? source.size() : lf + 1;
    }
    // Without an empty line, i equals the line count, the source is all header and the body stays
    // empty.
    if (i < lines.size()) message.body_ = std::string(source.substr(offset));
    return message;
}

const TOutgoingMessage::Field* TOutgoingMessage::last(std::string_view name) const {
    const Field* found = nullptr;
    for (const Field& f : fields_) {
        if (sameName(f.name, name)) found = &f;
    }
    return found;
}

std::string TOutgoingMessage::Serialise() const {
    std::string out;
    out += FoldedField("From", FormatAddressItem(from));
    std::string toValue;
    for (const std::string& item : to) {
        if (!toValue.empty()) toValue += ", ";
        toValue += FormatAddressItem(item);
    }
    out += FoldedField("To", toValue);
    if (!subject.empty()) out += FoldedField("Subject", EncodeHeaderWords(subject));
    const Field* date = last("Date");
    // A source Date is kept as written; otherwise the current local time is stamped.
    out += date ? date->raw : "Date: " + rfc5322Now() + "\r\n";
    if (const Field* cc = last("Cc")) out += cc->raw;
    if (const Field* org = last("Organization")) out += FoldedField("Organization", EncodeHeaderWords(org->value));
    out += "MIME-Version: 1.0\r\n";
    out += "X-Mailer: " + std::string(kMailer) + "\r\n";
    if (const Field* id = last("Message-ID")) {
        std::string value = id->value;
        size_t lt = value.find('<');
        // The search for '>' starts at '<' when there is one: "<a@b> (x)" gives "a@b". A value
        // missing either bracket is used whole, then trimmed and wrapped in new brackets.
        size_t gt = value.find('>', lt == std::string::npos ? 0 : lt);
        if (lt != std::string::npos && gt != std::string::npos) value = value.substr(lt + 1, gt - lt - 1);
        out += "Message-ID: <" + trim(value) + ">\r\n";
    }
    if (const Field* replyTo = last("Reply-To")) out += replyTo->raw;
    for (std::string_view name : kPriorityFields) {
        if (const Field* f = last(name)) out += f->raw;
    }
    for (const Field& f : fields_) {
        if (!isRewritten(f.name)) out += f.raw;
    }
    // A composed part replaces the source's content fields and body entirely, and the empty line
    // ends the top header block.
    if (composed_) {
        writePartHeaders(*composed_, out);
        out += "\r\n";
        writePartBody(*composed_, out);
        return out;
    }
    // Without a composed part, the last copy of each content field is reused so that the verbatim
    // body keeps its description.
    for (std::string_view name : {"Content-Type", "Content-Description", "Content-Disposition", "Content-ID",
                                  "Content-Transfer-Encoding"}) {
        if (const Field* f = last(name)) out += f->raw;
    }
    out += "\r\n";
    out += body_;
    return out;
}

}  // namespace qb::mime
