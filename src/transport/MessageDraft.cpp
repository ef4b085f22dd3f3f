/*
 * Builds message drafts (new, reply, forward, edit) from the mailbox and from ZOLT$MESSAGES and
 * ZOLT$ATTCHS rows, turns a draft into an Internet message, and stores it as an outbox row with
 * attachment rows. A reply and a forward read the stored row through readStored and strip HTML
 * from its body. An edit prefers the stored source in LINES and parses it with DraftFromSource.
 * SaveToOutbox writes the composed source, the body with CR LF line ends and the recipients one
 * per line, all in a single transaction.
 */
#include "transport/MessageDraft.h"

#include <fstream>
#include <sstream>

#include "db/Connection.h"
#include "db/Statement.h"
#include "db/Transaction.h"
#include "mime/CommaList.h"
#include "mime/HtmlToText.h"
#include "mime/MessageFields.h"
#include "mime/MimePart.h"
#include "mime/MimeWriter.h"
#include "mime/PartText.h"
#include "text/Cp1251.h"
#include "text/Error.h"
#include "text/Trim.h"

namespace qb {

namespace {

const std::string kCrLf = "\r\n";

std::string greeting() { return W("Здравствуйте, ."); }
std::string forwardSeparator() { return W("---------------пересылаемое сообщение---------------"); }

// Splits at every comma and keeps the non-empty trimmed items; the loop runs to i == size so that
// the last item is flushed. Example: "a@x,,b@y" gives "a@x" and "b@y".
std::vector<std::string> splitAtCommas(std::string_view text) {
    std::vector<std::string> items;
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != ',') continue;
        std::string_view item = TrimControls(text.substr(start, i - start));
        if (!item.empty()) items.emplace_back(item);
        start = i + 1;
    }
    return items;
}

// The text with every line ended by CR LF (a bare LF ends a line too).
std::string crLfLines(std::string_view text) {
    // Example: "a\nb\r\nc" becomes "a\r\nb\r\nc\r\n". A final LF adds no empty line, since the
    // loop stops at the end, and empty text stays empty.
    std::string out;
    size_t start = 0;
    while (start < text.size()) {
        size_t lf = text.find('\n', start);
        size_t end = lf == std::string_view::npos ? text.size() : lf;
        // A CR just before the LF is dropped so that the appended CR LF does not double it.
        size_t cut = end > start && text[end - 1] == '\r' ? end - 1 : end;
        out.append(text.substr(start, cut - start)).append(kCrLf);
        if (lf == std::string_view::npos) break;
        start = lf + 1;
    }
    return out;
}

void readAttachmentRows(db::Transaction& tr, int64_t messageId, std::vector<TDraftAttachment>& out) {
    db::Statement q(tr, "select * from ZOLT$ATTCHS where MESSAGE_ID=" + std::to_string(messageId));
    // Appends, so the rows add to whatever out already holds.
    for (q.Execute(); !q.Eof(); q.Next()) out.push_back({q.Field("FILENAME").AsText(), q.Field("DATA").AsText()});
}

struct StoredMessage {
    std::string body, from, subject;
    std::vector<TDraftAttachment> attachments;
};

StoredMessage readStored(db::Connection& database, int64_t messageId) {
    db::Transaction tr(database);
    StoredMessage m;
    {
        db::Statement q(tr, "select msgbody,fromemail,toemail,subj from ZOLT$MESSAGES where id=" +
                                std::to_string(messageId));
        q.Execute();
        // A missing row leaves the fields empty; attachment rows for the id are still read.
        if (!q.Eof()) {
            m.body = q.Field("MSGBODY").AsText();
            m.from = q.Field("FROMEMAIL").AsText();
            m.subject = q.Field("SUBJ").AsText();
        }
    }
    readAttachmentRows(tr, messageId, m.attachments);
    tr.Commit();
    return m;
}

std::string withSignature(const std::string& body, const TDraftMailbox& box) {
    // Three CR LF pairs end the text's last line and leave two empty lines before the signature.
    return body + kCrLf + kCrLf + kCrLf + box.Signature;
}

// The body of a stored source: its text parts without a file name, the plain ones when
// there are any (an HTML alternative then says the same again), else the HTML ones as
// text; several are separated by a line of dashes.
std::string bodyOfSource(const mime::TMimeMessage& message) {
    std::vector<std::string> plain, html;
    for (const mime::TMimePart* part : message.PartsInOrder()) {
        if (!part->fileName.empty() || part->primary != mime::TPrimaryType::Text) continue;
        std::string text(TrimControls(mime::PartText(*part)));
        if (text.empty()) continue;
        // The sub-type is compared exactly, so only a lower-case "html" goes through HtmlToText.
        if (part->subType == "html")
            html.emplace_back(TrimControls(mime::HtmlToText(text)));
        else
            plain.push_back(std::move(text));
    }
    const auto& chosen = plain.empty() ? html : plain;
    std::string body;
    for (const std::string& text : chosen) {
        // The separator goes only between two texts, never before the first.
        if (!body.empty()) body += kCrLf + "-----" + kCrLf;
        body += text;
    }
    return body;
}

}  // namespace

void TMessageDraft::AddFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream data;
    if (!in || !(data << in.rdbuf()) || in.bad())
        throw Error(W("Не удалось прочитать файл ") + Utf8ToCp1251(path));
    const size_t slash = path.find_last_of('/');
    // Only the part after the last '/' is kept as the name, then converted from UTF-8 to
    // Windows-1251.
    Attachments.push_back({Utf8ToCp1251(slash == std::string::npos ? path : path.substr(slash + 1)), data.str()});
}

std::string TMessageDraft::Compose() const {
    mime::TOutgoingMessage message = mime::TOutgoingMessage::Parse("");
    message.from = From;
    message.to = splitAtCommas(To);
    message.subject = Subject;
    // The text part comes first, then each attachment in draft order, all inside one container.
    mime::TComposedPart top = mime::MakeAlternateContainer();
    top.children.push_back(mime::MakeTextPart(Body));
    for (const TDraftAttachment& a : Attachments) top.children.push_back(mime::MakeAttachmentPart(a.FileName, a.Data));
    message.SetBody(std::move(top));
    return message.Serialise();
}

TMessageDraft DraftForNew(const TDraftMailbox& box) {
    TMessageDraft d;
    d.From = box.Email;
    d.Body = withSignature(greeting(), box);
    return d;
}

TMessageDraft DraftForAnswer(db::Connection& database, int64_t messageId, const TDraftMailbox& box) {
    StoredMessage m = readStored(database, messageId);
    TMessageDraft d;
    d.From = box.Email;
    d.To = m.from;
    // The prefix is added even when the subject already starts with one.
    d.Subject = "Re: " + m.subject;
    d.Attachments = std::move(m.attachments);
    // The stored body loses its tags only when it looks like an HTML document (see StripHtml).
    d.Body = withSignature(greeting() + kCrLf + kCrLf + kCrLf + StripHtml(m.body), box);
    return d;
}

TMessageDraft DraftForForward(db::Connection& database, int64_t messageId, const TDraftMailbox& box) {
    StoredMessage m = readStored(database, messageId);
    TMessageDraft d;
    d.From = box.Email;
    d.Subject = "Fwd: " + m.subject;
    d.Attachments = std::move(m.attachments);
    d.Body = withSignature(
        greeting() + kCrLf + kCrLf + kCrLf + forwardSeparator() + kCrLf + StripHtml(m.body), box);
    return d;
}

TMessageDraft DraftFromSource(std::string_view source) {
    const mime::TMimeMessage message = mime::TMimeMessage::ParseCopy(std::string(source));
    const mime::TMessageFields fields = mime::ReadMessageFields(message.Top());
    TMessageDraft d;
    d.From = fields.from;
    // The To items are joined with ", " into one line of text.
    for (const std::string& item : fields.to) {
        if (!d.To.empty()) d.To += ", ";
        d.To += item;
    }
    d.Subject = fields.subject;
    d.Body = bodyOfSource(message);
    for (const mime::TMimePart* part : message.PartsInOrder())
        if (!part->fileName.empty()) d.Attachments.push_back({part->fileName, mime::PartText(*part)});
    return d;
}

TMessageDraft DraftForEdit(db::Connection& database, int64_t messageId) {
    db::Transaction tr(database);
    std::string lines, body, from, to, subject;
    {
        db::Statement q(tr, "select lines, msgbody, fromemail, toemail, subj from ZOLT$MESSAGES where id=" +
                                std::to_string(messageId));
        q.Execute();
        if (!q.Eof()) {
            lines = q.Field("LINES").AsText();
            body = q.Field("MSGBODY").AsText();
            from = q.Field("FROMEMAIL").AsText();
            to = q.Field("TOEMAIL").AsText();
            subject = q.Field("SUBJ").AsText();
        }
    }
    // A stored source wins over the columns; the transaction is committed before the source is
    // parsed.
    if (!lines.empty()) {
        tr.Commit();
        return DraftFromSource(lines);
    }
    // A row without a source goes out built from its columns; edit those.
    TMessageDraft d;
    d.From = from;
    // TOEMAIL is split with SplitCommaList, and the items are joined with ", ".
    for (const std::string& item : mime::SplitCommaList(to)) {
        if (!d.To.empty()) d.To += ", ";
        d.To += item;
    }
    d.Subject = subject;
    d.Body = std::string(TrimControls(body));
    readAttachmentRows(tr, messageId, d.Attachments);
    tr.Commit();
    return d;
}

std::string StripHtml(std::string_view text) {
    bool html = false;
    // Detection looks only for these four marks, so a fragment without an html tag comes back
    // unchanged.
    for (std::string_view mark : {"<html", "<HTML", "</html", "</HTML"})
        if (text.find(mark) != std::string_view::npos) html = true;
    if (!html) return std::string(text);
    std::string out;
    // Everything from a '<' through the next '>' is dropped. Example: "<p>a</p>" gives "a".
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '<') {
            out += text[i];
            continue;
        }
        const size_t close = text.find('>', i);
        if (close == std::string_view::npos) {
            out += text.substr(i);  // not a tag after all
            break;
        }
        i = close;
    }
    std::string result;
    // Entities are resolved only after the tags are gone, so "&lt;b&gt;" ends as the text "<b>"
    // and is kept.
    for (size_t i = 0; i < out.size();) {
        std::string_view rest = std::string_view(out).substr(i);
        if (rest.starts_with("&nbsp;")) {
            // "&nbsp;" is dropped, not turned into a space.
            i += 6;
        } else if (rest.starts_with("&lt;")) {
            result += '<';
            i += 4;
        } else if (rest.starts_with("&gt;")) {
            result += '>';
            i += 4;
        } else {
            result += out[i++];
        }
    }
    return result;
}

std::string RecipientLines(std::string_view to) {
    std::string out;
    // Example: "a@x,b@y" gives "a@x\r\nb@y\r\n"; empty items are left out.
    for (const std::string& item : splitAtCommas(to)) out += item + kCrLf;
    return out;
}

int64_t SaveToOutbox(db::Connection& database, int64_t outboxId, const TMessageDraft& draft, int64_t messageId) {
    // An existing row does not use the outbox id, so only a new row needs one.
    if (messageId == 0 && outboxId == 0) throw Error(W("У почтового ящика нет папки исходящих писем"));
    const std::string lines = draft.Compose();
    db::Transaction tr(database);
    int64_t id = messageId;
    std::string sql;
    if (id == 0) {
        // The id is drawn from the generator first so that the attachment rows below can refer to
        // it.
        db::Statement gen(tr, "select gen_id(gen_zolt$messages_id,1) as new_id from rdb$database");
        gen.Execute();
        id = gen.Field("NEW_ID").AsInt64();
        sql = "insert into ZOLT$MESSAGES (ID, FOLDER_ID,STATUS,FROMEMAIL,TOEMAIL,SUBJ,CREATEDT,MSGSIZE,MSGBODY,LINES,"
              "READFLAG) values (" +
              std::to_string(id) + "," + std::to_string(outboxId) +
              ",0,:FROMEMAIL,:TOEMAIL,:SUBJ,current_timestamp,:MSGSIZE,:MSGBODY,:LINES,1)";
    } else {
        sql = "update ZOLT$MESSAGES set status=0, FROMEMAIL=:FROMEMAIL,TOEMAIL=:TOEMAIL,SUBJ=:SUBJ,"
              "CREATEDT=current_timestamp,MSGSIZE=:MSGSIZE,MSGBODY=:MSGBODY,LINES=:LINES,READFLAG=1 where id=" +
              std::to_string(id);
        // The attachments may have changed; the rows follow the message.
        db::Statement del(tr, "delete from ZOLT$ATTCHS where MESSAGE_ID = " + std::to_string(id));
        del.Execute();
    }
    // Both paths bind the same named parameters; MSGSIZE is the byte length of the composed
    // source.
    db::Statement row(tr, sql);
    row.SetText("FROMEMAIL", draft.From).SetText("TOEMAIL", RecipientLines(draft.To)).SetText("SUBJ", draft.Subject);
    row.SetInt("MSGSIZE", static_cast<int64_t>(lines.size())).SetText("MSGBODY", crLfLines(draft.Body));
    row.SetText("LINES", lines);
    row.Execute();
    // Prepared once and executed for each attachment, with its parameters bound again each time.
    db::Statement att(tr, "insert into ZOLT$ATTCHS (MESSAGE_ID, FILENAME, DATA) values (:MESSAGE_ID, :FILENAME, :DATA)");
    for (const TDraftAttachment& a : draft.Attachments) {
        att.SetInt("MESSAGE_ID", id).SetText("FILENAME", a.FileName).SetText("DATA", a.Data);
        att.Execute();
    }
    // Nothing is committed until the row and every attachment row are written.
    tr.Commit();
    return id;
}

}  // namespace qb
