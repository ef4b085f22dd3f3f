#pragma once
// What the composer writes: a message's fields, its body text and its attachments,
// how a new message, a reply, a forward and an edit of a stored message start, and the
// outbox row (with its attachment rows) that sending takes.
//
// Texts are Windows-1251; file paths are the platform's (UTF-8) paths.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qb {

namespace db {
class Connection;
}

struct TDraftAttachment {
    std::string FileName;
    std::string Data;  // the decoded content
    bool operator==(const TDraftAttachment&) const = default;
};

struct TMessageDraft {
    std::string From;
    std::string To;  // as typed; a comma list once CheckRecipients has cleaned it
    std::string Subject;
    std::string Body;  // lines separated by CR LF
    std::vector<TDraftAttachment> Attachments;

    // Adds the file's content under its own name; throws qb::Error when it cannot be read.
    void AddFile(const std::string& path);

    // The Internet message: From, To (split at commas), Subject, a Multipart/alternate
    // container holding the body as a quoted-printable text part and every attachment
    // as a base64 part, lines ended by CR LF.
    std::string Compose() const;
};

// What the mailbox gives every draft of its own.
struct TDraftMailbox {
    std::string Email;
    std::string Signature;
};

// A new message from the mailbox: the greeting, two empty lines and the signature.
TMessageDraft DraftForNew(const TDraftMailbox& box);
// A reply to the stored message `messageId`: "Кому" holds its sender as stored, the
// subject is "Re: " + its subject; its body follows the greeting, and its attachments
// come along. Throws db::DbError.
TMessageDraft DraftForAnswer(db::Connection& database, int64_t messageId, const TDraftMailbox& box);
// A forward: the subject "Fwd: " + its subject, "Кому" empty, the separator line above the
// forwarded body, its attachments listed.
TMessageDraft DraftForForward(db::Connection& database, int64_t messageId, const TDraftMailbox& box);
// A stored message to edit again: fields, body and attachments from its source (LINES),
// or from its columns and attachment rows when it has no source.
TMessageDraft DraftForEdit(db::Connection& database, int64_t messageId);
// The draft a stored source reads as.
TMessageDraft DraftFromSource(std::string_view source);

// When the text looks like an HTML document: tags removed, "&nbsp;" dropped, "&lt;" and
// "&gt;" resolved. Any other text comes back as it is.
std::string StripHtml(std::string_view text);

// Stores the draft in the outbox folder, ready to send (STATUS 0, READFLAG 1), in one
// transaction: a new row with its attachment rows when messageId is 0, else the row
// messageId updated and its attachment rows replaced. Returns the row's id. Throws
// db::DbError and then stores nothing.
int64_t SaveToOutbox(db::Connection& database, int64_t outboxId, const TMessageDraft& draft, int64_t messageId);

// The TOEMAIL column of a To list: one item per line, each ended by CR LF.
std::string RecipientLines(std::string_view to);

}  // namespace qb
