#pragma once
// What the message viewer shows of one stored message: its From, Subject and To, the
// body as plain text or as HTML, and its attachments with their decoded bytes.

#include <cstdint>
#include <string>
#include <vector>

namespace qb::db {
class Connection;
}

namespace qb::mail {

struct TPreviewAttachment {
    std::string fileName;   // as the message names it (Windows-1251)
    std::string data;       // the transfer-decoded bytes, unchanged
    std::string subType;    // lower case ("pdf", "html")
    std::string contentId;  // without angle brackets; empty when none
    // The list's caption: name + " " + size + " байт".
    std::string Caption() const;
};

// An unnamed part that an HTML body may show by "cid:" (an inline picture).
struct TInlinePart {
    std::string contentId;
    std::string data;
};

struct TMessagePreview {
    enum class Body { Plain, Html, HtmlAsText };

    std::string from;
    std::string subject;
    std::string to;  // the To list as one comma text
    // Plain: `text` goes to the memo (the stored MSGBODY). Html: `text` is an HTML
    // document for the browser. HtmlAsText: the browser shows `text` as plain text (a
    // multipart/mixed message whose body is not HTML).
    Body body = Body::Plain;
    std::string text;
    std::vector<TPreviewAttachment> attachments;
    std::vector<TInlinePart> inlineParts;
};

// Builds the preview from the raw message and its stored MSGBODY. The browser is used
// when the message's own Content-Type is text/html or multipart/mixed; the body is
// then the last unnamed text part that is not empty.
TMessagePreview BuildMessagePreview(const std::string& raw, const std::string& storedBody);

// Reads LINES and MSGBODY of the message and builds its preview; a missing message
// gives an empty preview. Errors reach the caller.
TMessagePreview LoadMessagePreview(db::Connection& connection, std::int64_t messageId);

}  // namespace qb::mail
