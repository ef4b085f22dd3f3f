/*
 * Turns a stored raw message into what the viewer shows. BuildMessagePreview parses the raw text
 * once and takes From, Subject and To from the top part's fields. It then walks every part in
 * order: named parts become attachments, unnamed non-text parts with a Content-ID become inline
 * pictures, and the last unnamed text part with content becomes the body candidate. The top part's
 * own type then decides whether the viewer gets the stored MSGBODY, the candidate's HTML or the
 * candidate's text. LoadMessagePreview reads LINES and MSGBODY in a read-only transaction and
 * passes them on.
 */
#include "mail/MessagePreview.h"

#include "db/Connection.h"
#include "db/Statement.h"
#include "db/Transaction.h"
#include "mime/CommaList.h"
#include "mime/MessageFields.h"
#include "mime/MimeCharset.h"
#include "mime/MimePart.h"
#include "mime/PartText.h"
#include "mime/TransferEncoding.h"
#include "text/Cp1251.h"
#include "text/Trim.h"

namespace qb::mail {

namespace {

bool hasContentType(const mime::TMimePart& part) { return part.Field("Content-Type") != nullptr; }

// The browser shows messages whose own type is text/html or multipart/mixed.
bool showsInBrowser(const mime::TMimePart& top) {
    // The Content-Type check comes first, so the subtype counts only when the message declares a
    // type of its own.
    return hasContentType(top) && (top.subType == "html" || top.subType == "mixed");
}

std::string contentIdOf(const mime::TMimePart& part) {
    const mime::THeaderField* f = part.Field("Content-ID");
    // Empty when the part has no Content-ID field; an unnamed non-text part with an empty id is
    // left out of the preview.
    return f ? mime::MessageIdOf(f->value) : std::string();
}

bool isHtml(const mime::TMimePart& part) {
    return part.primary == mime::TPrimaryType::Text && part.subType == "html";
}

}  // namespace

std::string TPreviewAttachment::Caption() const {
    return fileName + " " + std::to_string(data.size()) + W(" байт");
}

TMessagePreview BuildMessagePreview(const std::string& raw, const std::string& storedBody) {
    const mime::TMimeMessage message = mime::TMimeMessage::Parse(raw);
    const mime::TMimePart& top = message.Top();
    TMessagePreview preview;
    const mime::TMessageFields fields = mime::ReadMessageFields(top);
    preview.from = fields.from;
    preview.subject = fields.subject;
    preview.to = mime::RenderCommaList(fields.to);

    // The last unnamed text part with content is the body; other unnamed parts are only
    // reachable as inline pictures.
    const mime::TMimePart* bodyPart = nullptr;
    std::string bodyText;
    for (const mime::TMimePart* part : message.PartsInOrder()) {
        // A multipart part with a boundary adds nothing itself and is skipped; one without a
        // boundary falls through to the checks below.
        if (part->primary == mime::TPrimaryType::Multipart && !part->boundary.empty()) continue;
        // A file name makes a part an attachment whatever its type, so a named text part never
        // becomes the body.
        if (!part->fileName.empty()) {
            preview.attachments.push_back(TPreviewAttachment{part->fileName,
                                                             mime::DecodeBody(part->Body(), part->encoding),
                                                             part->subType, contentIdOf(*part)});
            continue;
        }
        if (part->primary != mime::TPrimaryType::Text) {
            // Unnamed non-text parts are kept only when they have a Content-ID, for an HTML body's
            // "cid:" links; all others are dropped.
            if (std::string id = contentIdOf(*part); !id.empty())
                preview.inlineParts.push_back({std::move(id), mime::DecodeBody(part->Body(), part->encoding)});
            continue;
        }
        // Each later non-empty text part replaces the earlier choice, so when text/plain comes
        // before text/html the HTML part wins; text that trims to nothing leaves the earlier
        // choice standing.
        std::string text(TrimControls(mime::PartText(*part)));
        if (text.empty()) continue;
        bodyPart = part;
        bodyText = std::move(text);
    }

    // Every message the browser does not show uses the stored MSGBODY, not the parsed parts, so
    // bodyText goes unused on this path.
    if (!showsInBrowser(top)) {
        preview.body = TMessagePreview::Body::Plain;
        preview.text = storedBody;
    } else if (bodyPart && isHtml(*bodyPart)) {
        // The HTML itself, in the program's code page, whatever its head declares.
        preview.body = TMessagePreview::Body::Html;
        // The HTML is decoded again from the part's transfer-encoded body rather than taken from
        // bodyText, which PartText produced and TrimControls trimmed; the conversion follows the
        // part's charset.
        preview.text = mime::ConvertToCp1251(mime::DecodeBody(bodyPart->Body(), bodyPart->encoding),
                                             bodyPart->charset);
    } else {
        // Reached for a text/html or multipart/mixed top whose chosen part is not HTML, or when no
        // text part had content, in which case text is empty.
        preview.body = TMessagePreview::Body::HtmlAsText;
        preview.text = std::move(bodyText);
    }
    return preview;
}

TMessagePreview LoadMessagePreview(db::Connection& connection, std::int64_t messageId) {
    db::Transaction tr(connection, db::Access::ReadOnly);
    db::Statement q(tr, "select lines,msgbody from ZOLT$MESSAGES where id = :id");
    q.SetInt("id", messageId).Execute();
    // No row gives the default preview: Plain, empty text, no attachments.
    if (q.Eof()) return {};
    const std::string raw = q.Field("LINES").AsText();
    const std::string body = q.Field("MSGBODY").AsText();
    // The cursor is closed and the transaction committed before parsing, so neither stays open
    // while the preview is built; raw and body are strings of their own.
    q.Close();
    tr.Commit();
    return BuildMessagePreview(raw, body);
}

}  // namespace qb::mail
