#pragma once
// The message that goes out: the source of a stored message with only its From, To and
// Subject replaced, or a message composed here (a text part and attachments), written
// as the text sent after DATA.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qb::mime {

// A part composed for sending. Its content is held decoded and written with its
// transfer encoding; a multipart part holds children instead.
struct TComposedPart {
    std::string mediaType;         // "text/plain", "Multipart/alternate", ...
    std::string charset;           // text parts: the charset the content is in
    std::string description;
    std::string disposition;       // "inline", "attachment" or empty
    std::string fileName;          // the attachment's name (Windows-1251)
    std::string transferEncoding;  // "quoted-printable", "base64", "7bit" or empty
    std::string content;           // bytes before the transfer encoding
    std::string boundary;          // multipart parts
    std::vector<TComposedPart> children;
};

// The container of a composed message: Multipart/alternate, a fresh boundary,
// described as "Multipart message".
TComposedPart MakeAlternateContainer();
// The message text as a quoted-printable text/plain part in the charset the outgoing
// rule picks: its lines, each ended by CR LF.
TComposedPart MakeTextPart(std::string_view body1251);
// A base64 attachment whose media type follows the file name's extension. A message
// (.eml) goes as message/rfc822 in 7bit when its text allows, else as
// application/octet-stream in base64: message/rfc822 takes no base64.
TComposedPart MakeAttachmentPart(std::string_view fileName1251, std::string data);

class TOutgoingMessage {
public:
    // Reads the header block of a stored source (lines ended by CR LF) and keeps the
    // rest byte for byte. An empty source gives an empty message.
    static TOutgoingMessage Parse(std::string_view source);

    std::string from;             // as stored: "Name <a@x>" or "a@x"
    std::vector<std::string> to;  // recipient items
    std::string subject;

    // Replaces the body and the Content-* fields of the top part.
    void SetBody(TComposedPart top) { composed_ = std::move(top); }
    bool HasComposedBody() const { return composed_.has_value(); }

    // The text sent after DATA, lines ended by CR LF: From, To, Subject, Date, Cc,
    // Organization, MIME-Version, X-Mailer, Message-ID, Reply-To, the priority fields,
    // the other fields of the source in their order, the top part's Content-* fields,
    // an empty line and the body.
    std::string Serialise() const;

private:
    struct Field {
        std::string name;   // as written
        std::string value;  // unfolded
        std::string raw;    // the field's lines as read, each ended by CR LF
    };
    const Field* last(std::string_view name) const;

    std::vector<Field> fields_;
    std::string body_;
    std::optional<TComposedPart> composed_;
};

}  // namespace qb::mime
