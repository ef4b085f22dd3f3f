#include "transport/MessageImport.h"

#include <algorithm>
#include <climits>

#include "db/Statement.h"
#include "db/Transaction.h"
#include "mime/MessageFields.h"
#include "mime/MimePart.h"
#include "mime/PartText.h"
#include "mime/TransferEncoding.h"
#include "text/Case1251.h"
#include "text/Cp1251.h"
#include "text/Error.h"
#include "transport/StoredUid.h"

namespace qb {
namespace {

// Widths of the character columns in the store; longer values are cut to fit rather
// than lose the whole message.
constexpr size_t kFromWidth = 4000;
constexpr size_t kSubjWidth = 4000;
constexpr size_t kMsgIdWidth = 1000;
constexpr size_t kFileNameWidth = 1024;
// A named message part holds its named parts again, so attachment data can add up to
// more than the message itself. Legitimate nesting stays far below this many times the
// message size; a hostile chain of named messages would otherwise store its own
// length squared. Parts beyond it are left out of the attachment rows.
constexpr size_t kAttachmentFactor = 16;
constexpr size_t kAttachmentAllowance = 1 << 20;
// A body larger than this (a lone attachment read as the body) is handed over to the
// insert and read again for the record afterwards, instead of being held twice.
constexpr size_t kLargeBody = 1 << 20;

std::string fit(std::string text, size_t width) {
    if (text.size() > width) text.resize(width);
    return text;
}

bool blank(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) <= ' '; });
}

}  // namespace

struct TMessageImporter::Statements {
    explicit Statements(db::Transaction& tr, int64_t inboxId)
        : genId(tr, "select gen_id(gen_zolt$messages_id,1) as id from rdb$database"),
          insertMessage(tr,
                        "insert into ZOLT$MESSAGES (ID, FOLDER_ID,STATUS,FROMEMAIL,TOEMAIL,SUBJ,CREATEDT,MSGSIZE,"
                        "MSGBODY,LINES,MSGID,MSGUIDL,ATTCHS) values (:ID," +
                            std::to_string(inboxId) +
                            ",0,:FROMEMAIL,:TOEMAIL,:SUBJ,:CREATEDT,:MSGSIZE,:MSGBODY,:LINES,:MSGID,:MSGUIDL,:ATTCHS)"),
          insertAttachment(
              tr, "insert into ZOLT$ATTCHS (MESSAGE_ID, FILENAME, DATA) values (:MESSAGE_ID, :FILENAME, :DATA)"),
          updateSummary(tr, "update ZOLT$MESSAGES set ATTCHS=:ATTCHS where id=:id") {}

    db::Statement genId;
    db::Statement insertMessage;
    db::Statement insertAttachment;
    db::Statement updateSummary;
};

TMessageImporter::TMessageImporter(db::Transaction& transaction, int64_t boxId) : tr_(transaction), boxId_(boxId) {}

TMessageImporter::~TMessageImporter() = default;

void TMessageImporter::Prepare() {
    st_.reset();
    db::Statement inbox(tr_,
                        "select id from ZOLT$FOLDERS where BOX_ID =" + std::to_string(boxId_) + " and FOLDER_TYPE = 1");
    inbox.Execute();
    if (inbox.Eof()) throw Error(W("Не найдена папка входящих писем почтового ящика ") + std::to_string(boxId_));
    inboxId_ = inbox.Field("ID").AsInt64();
    inbox.Close();
    st_ = std::make_unique<Statements>(tr_, inboxId_);
}

int64_t TMessageImporter::Import(const std::string& raw, const std::string& uid, TZOLTMessage& out) {
    if (!st_) Prepare();
    try {
        store(raw, uid, out);
    } catch (...) {
        // Nothing of a message that failed halfway may stay in the store.
        try {
            tr_.Rollback();
        } catch (...) {
        }
        throw;
    }
    return out.Id;
}

namespace {

// The header fields of the record; the body and the id are filled by the caller.
TZOLTMessage headerRecord(const mime::TMimeMessage& message, const std::string& raw, const std::string& uid) {
    mime::TMessageFields fields = mime::ReadMessageFields(message.Top());
    TZOLTMessage m;
    m.FromEmail = fit(std::move(fields.from), kFromWidth);
    for (const auto& item : fields.to) m.ToEmail += item + "\r\n";
    m.Subject = fit(std::move(fields.subject), kSubjWidth);
    m.CreateDate = fields.date;
    m.MsgId = fit(std::move(fields.messageId), kMsgIdWidth);
    m.Size = static_cast<int32_t>(std::min<size_t>(raw.size(), INT32_MAX));
    m.Uidl = fit(uid, kStoredUidWidth);
    return m;
}

}  // namespace

int64_t TMessageImporter::ImportUnparsed(const std::string& raw, const std::string& uid, TZOLTMessage& out) {
    if (!st_) Prepare();
    TZOLTMessage m;
    try {
        m = headerRecord(mime::TMimeMessage::Parse(raw), raw, uid);
    } catch (const std::exception&) {
        // Not even the header could be read: the row keeps the raw text alone.
        m = TZOLTMessage{};
        m.Size = static_cast<int32_t>(std::min<size_t>(raw.size(), INT32_MAX));
        m.Uidl = fit(uid, kStoredUidWidth);
    }
    try {
        insertRow(m, raw);
        tr_.Commit();
    } catch (...) {
        try {
            tr_.Rollback();
        } catch (...) {
        }
        throw;
    }
    out = std::move(m);
    return out.Id;
}

void TMessageImporter::insertRow(TZOLTMessage& m, const std::string& raw) {
    // Each message has a transaction of its own.
    st_->insertMessage.Close();
    db::RestartTransaction(tr_, true);

    st_->genId.Execute();
    m.Id = st_->genId.Field("ID").AsInt64();
    st_->genId.Close();

    db::Statement& ins = st_->insertMessage;
    ins.SetInt("ID", m.Id)
        .SetText("FROMEMAIL", m.FromEmail)
        .SetText("TOEMAIL", m.ToEmail)
        .SetText("SUBJ", m.Subject)
        .SetDateTime("CREATEDT", m.CreateDate)
        .SetInt("MSGSIZE", m.Size)
        .SetText("LINES", raw)
        .SetText("MSGID", m.MsgId)
        .SetText("MSGUIDL", m.Uidl)
        .SetNull("ATTCHS");
    const bool largeBody = m.Body.size() > kLargeBody;
    if (largeBody)
        ins.TakeText("MSGBODY", std::move(m.Body));
    else
        ins.SetText("MSGBODY", m.Body);
    ins.Execute();
    // The raw text and the body may be tens of megabytes: let go of the copies now.
    ins.SetNull("LINES").SetNull("MSGBODY");
    if (largeBody) m.Body.clear();
}

void TMessageImporter::store(const std::string& raw, const std::string& uid, TZOLTMessage& out) {
    mime::TMimeMessage message = mime::TMimeMessage::Parse(raw);
    TZOLTMessage m = headerRecord(message, raw, uid);
    m.Body = mime::MessageBodyText(message.Top());
    const bool largeBody = m.Body.size() > kLargeBody;
    insertRow(m, raw);
    if (largeBody) m.Body = mime::MessageBodyText(message.Top());

    std::string summary;
    db::Statement& att = st_->insertAttachment;
    att.SetInt("MESSAGE_ID", m.Id);
    size_t budget = raw.size() * kAttachmentFactor + kAttachmentAllowance;
    for (const mime::TMimePart* part : message.PartsInOrder()) {
        if (part->fileName.empty()) continue;
        if (part->rawBody.size() > budget) break;
        budget -= part->rawBody.size();
        std::string name = fit(part->fileName, kFileNameWidth);
        // An attachment is kept as the sender's bytes: only the transfer encoding is undone.
        std::string data = mime::DecodeBody(part->Body(), part->encoding);
        summary += "[" + UpperCase1251(name) + ":" + std::to_string(data.size()) + "]";
        att.SetText("FILENAME", name).TakeText("DATA", std::move(data));
        att.Execute();
        att.SetNull("DATA");
    }

    db::Statement& upd = st_->updateSummary;
    upd.SetInt("id", m.Id);
    if (blank(summary))
        upd.SetNull("ATTCHS");
    else
        upd.SetText("ATTCHS", summary);
    upd.Execute();

    tr_.Commit();
    out = std::move(m);
}

}  // namespace qb
