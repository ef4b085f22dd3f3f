#include "transport/MessageImport.h"

#include <algorithm>
#include <climits>

#include "db/Blob.h"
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
// Attachment data goes into its blob decoded a piece of this size at a time, so a large
// attachment is never held decoded in memory beside the message.
constexpr size_t kDecodePiece = 1 << 20;

constexpr const char* kSavepoint = "SAVEPOINT QB_MESSAGE";
constexpr const char* kReleaseSavepoint = "RELEASE SAVEPOINT QB_MESSAGE ONLY";
constexpr const char* kUndoSavepoint = "ROLLBACK TO SAVEPOINT QB_MESSAGE";

std::string fit(std::string text, size_t width) {
    if (text.size() > width) text.resize(width);
    return text;
}

bool blank(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) <= ' '; });
}

int32_t storedSize(const std::string& raw) { return static_cast<int32_t>(std::min<size_t>(raw.size(), INT32_MAX)); }

// The header fields of the record; the body and the id are filled by the caller.
TZOLTMessage headerRecord(const mime::TMimeMessage& message, const std::string& raw, const std::string& uid) {
    mime::TMessageFields fields = mime::ReadMessageFields(message.Top());
    TZOLTMessage m;
    m.FromEmail = fit(std::move(fields.from), kFromWidth);
    for (const auto& item : fields.to) m.ToEmail += item + "\r\n";
    m.Subject = fit(std::move(fields.subject), kSubjWidth);
    m.CreateDate = fields.date;
    m.MsgId = fit(std::move(fields.messageId), kMsgIdWidth);
    m.Size = storedSize(raw);
    m.Uidl = fit(uid, kStoredUidWidth);
    return m;
}

// A blob holding bytes that are already in memory: written from them, never copied.
db::BlobId writeBlob(db::Transaction& tr, std::string_view bytes) {
    db::Blob blob = db::Blob::Create(tr);
    blob.Write(bytes);
    return blob.Close();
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
    return committed([&] { return Stage(raw, uid, out); });
}

int64_t TMessageImporter::ImportUnparsed(const std::string& raw, const std::string& uid, TZOLTMessage& out) {
    return committed([&] { return StageUnparsed(raw, uid, out); });
}

template <class Fn>
int64_t TMessageImporter::committed(Fn stage) {
    if (!st_) Prepare();
    st_->insertMessage.Close();
    db::RestartTransaction(tr_, true);
    try {
        int64_t id = stage();
        tr_.Commit();
        return id;
    } catch (...) {
        // Nothing of a message that failed halfway may stay in the store.
        try {
            tr_.Rollback();
        } catch (...) {
        }
        throw;
    }
}

template <class Fn>
void TMessageImporter::inSavepoint(Fn write) {
    if (!st_) Prepare();
    db::ExecuteImmediate(tr_, kSavepoint);
    try {
        write();
    } catch (...) {
        // The earlier messages of the transaction stay; only this one's rows go.
        try {
            db::ExecuteImmediate(tr_, kUndoSavepoint);
        } catch (...) {
        }
        throw;
    }
    db::ExecuteImmediate(tr_, kReleaseSavepoint);
}

int64_t TMessageImporter::Stage(const std::string& raw, const std::string& uid, TZOLTMessage& out) {
    TZOLTMessage m;
    inSavepoint([&] { store(raw, uid, m); });
    out = std::move(m);
    return out.Id;
}

int64_t TMessageImporter::StageUnparsed(const std::string& raw, const std::string& uid, TZOLTMessage& out) {
    TZOLTMessage m;
    try {
        m = headerRecord(mime::TMimeMessage::Parse(raw), raw, uid);
    } catch (const std::exception&) {
        // Not even the header could be read: the row keeps the raw text alone.
        m = TZOLTMessage{};
        m.Size = storedSize(raw);
        m.Uidl = fit(uid, kStoredUidWidth);
    }
    inSavepoint([&] { insertRow(m, raw); });
    out = std::move(m);
    return out.Id;
}

void TMessageImporter::insertRow(TZOLTMessage& m, const std::string& raw) {
    st_->genId.Execute();
    m.Id = st_->genId.Field("ID").AsInt64();
    st_->genId.Close();

    // The raw text and the body may be tens of megabytes: their blobs are written from
    // the strings that hold them.
    db::Statement& ins = st_->insertMessage;
    ins.SetInt("ID", m.Id)
        .SetText("FROMEMAIL", m.FromEmail)
        .SetText("TOEMAIL", m.ToEmail)
        .SetText("SUBJ", m.Subject)
        .SetDateTime("CREATEDT", m.CreateDate)
        .SetInt("MSGSIZE", m.Size)
        .SetBlob("LINES", writeBlob(tr_, raw))
        .SetBlob("MSGBODY", writeBlob(tr_, m.Body))
        .SetText("MSGID", m.MsgId)
        .SetText("MSGUIDL", m.Uidl)
        .SetNull("ATTCHS");
    ins.Execute();
}

void TMessageImporter::store(const std::string& raw, const std::string& uid, TZOLTMessage& m) {
    mime::TMimeMessage message = mime::TMimeMessage::Parse(raw);
    m = headerRecord(message, raw, uid);
    m.Body = mime::MessageBodyText(message.Top());
    insertRow(m, raw);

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
        db::Blob data = db::Blob::Create(tr_);
        size_t size = 0;
        mime::DecodeBodyInPieces(part->Body(), part->encoding, kDecodePiece, [&](std::string_view piece) {
            data.Write(piece);
            size += piece.size();
        });
        summary += "[" + UpperCase1251(name) + ":" + std::to_string(size) + "]";
        att.SetText("FILENAME", name).SetBlob("DATA", data.Close());
        att.Execute();
    }

    db::Statement& upd = st_->updateSummary;
    upd.SetInt("id", m.Id);
    if (blank(summary))
        upd.SetNull("ATTCHS");
    else
        upd.SetText("ATTCHS", summary);
    upd.Execute();
}

}  // namespace qb
