/*
 * Builds the message list's SQL for one folder and reads the result page by page. MessageListSql
 * chooses the filter and the order from a TMessageQuery. TMessagePager opens that statement in a
 * read-only transaction it owns and hands out rows on demand. The cursor ends on Close, on the
 * next Open, or when the pager is destroyed.
 */
#include "mail/MessageList.h"

#include "db/Connection.h"
#include "db/Statement.h"
#include "db/Transaction.h"
#include "text/Trim.h"

namespace qb::mail {

namespace {

// Indexed directly by column number, so the order must match those numbers; MessageColumnName and
// sortKey both rely on it.
const char* const kColumnNames[kMessageColumnCount] = {
    "ID",      "USER_ID", "FOLDER_ID", "STATUS",   "FROMEMAIL", "TOEMAIL", "SUBJ",   "RECVDT", "CREATEDT",
    "MSGSIZE", "MSGBODY", "LINES",     "INSERTDT", "MSGID",     "MSGUIDL", "BOX_ID", "ATTCHS", "READFLAG",
};

// What a column sorts by: TOEMAIL is a text blob, which sorts by its first characters.
std::string sortKey(int column) {
    if (column == kColToEmail) return "cast(substring(TOEMAIL from 1 for 250) as varchar(250))";
    return kColumnNames[column];
}

bool sortable(int column) {
    // MSGBODY and LINES are not in the select list and cannot be sorted by; an out-of-range column
    // is not sortable either.
    return column >= 0 && column < kMessageColumnCount && column != kColMsgBody && column != kColLines;
}

}  // namespace

const char* MessageColumnName(int column) {
    return column >= 0 && column < kMessageColumnCount ? kColumnNames[column] : "";
}

std::string MessageListSql(const TMessageQuery& query) {
    std::string sql =
        "select ID, USER_ID, FOLDER_ID, STATUS, FROMEMAIL, TOEMAIL, SUBJ, RECVDT, CREATEDT, MSGSIZE, INSERTDT, "
        "MSGID, MSGUIDL, BOX_ID, ATTCHS, READFLAG from VW_ZOLT$MESSAGES where folder_id = " +
        std::to_string(query.folderId);
    // A search that is blank after trimming adds no filter.
    if (!TrimSpace(query.search).empty())
        sql += " and (SUBJ like :pattern or TOEMAIL like :pattern or FROMEMAIL like :pattern)";
    // The newest first walks the descending (FOLDER_ID, ID) index: no sort at all.
    if (!sortable(query.sortColumn) || (query.sortColumn == kColID && query.descending))
        return sql + " order by id desc";
    const char* dir = query.descending ? " desc" : "";
    // Otherwise the order is the chosen key, then id in the same direction as a tie-break. SUBJ
    // descending gives "order by SUBJ desc, id desc"; ID ascending gives just "order by ID".
    sql += " order by " + sortKey(query.sortColumn) + dir;
    if (query.sortColumn != kColID) sql += std::string(", id") + dir;
    return sql;
}

// " foo " becomes "%foo%".
std::string SearchPattern(const std::string& search) { return "%" + std::string(TrimSpace(search)) + "%"; }

TMessagePager::TMessagePager(db::Connection& connection) : db_(connection) {}

TMessagePager::~TMessagePager() {
    // A destructor must not throw, so a failed commit is dropped here.
    try {
        Close();
    } catch (...) {
    }
}

void TMessagePager::Open(const TMessageQuery& query) {
    // Any earlier cursor is closed first. The new transaction and statement stay local until
    // Execute succeeds, so a failure leaves the pager closed.
    Close();
    query_ = query;
    // Read-only: the cursor may stay open for as long as the folder is shown.
    auto tr = std::make_unique<db::Transaction>(db_, db::Access::ReadOnly);
    auto q = std::make_unique<db::Statement>(*tr, MessageListSql(query));
    // The parameter exists only when MessageListSql added the search filter.
    if (q->HasParam("pattern")) q->SetText("pattern", SearchPattern(query.search));
    q->Execute();
    tr_ = std::move(tr);
    statement_ = std::move(q);
}

bool TMessagePager::AtEnd() const { return !statement_ || statement_->Eof(); }

std::vector<TMessageRow> TMessagePager::Fetch(std::size_t count) {
    std::vector<TMessageRow> rows;
    if (!statement_) return rows;
    db::Statement& q = *statement_;
    // Field positions follow the select list above.
    for (; rows.size() < count && !q.Eof(); q.Next()) {
        TMessageRow r;
        r.ID = q.Field(0u).AsInt64();
        r.UserID = q.Field(1u).AsInt64();
        r.FolderID = q.Field(2u).AsInt64();
        r.Status = q.Field(3u).AsInt();
        r.FromEmail = q.Field(4u).AsText();
        r.ToEmail = q.Field(5u).AsText();
        r.Subj = q.Field(6u).AsText();
        r.RecvDT = q.Field(7u).AsDateTime();
        r.CreateDT = q.Field(8u).AsDateTime();
        r.MsgSize = q.Field(9u).AsInt64();
        r.InsertDT = q.Field(10u).AsDateTime();
        r.MsgID = q.Field(11u).AsText();
        r.MsgUIDL = q.Field(12u).AsText();
        r.BoxID = q.Field(13u).AsInt64();
        r.Attchs = q.Field(14u).AsInt();
        r.ReadFlag = q.Field(15u).AsInt();
        rows.push_back(std::move(r));
    }
    return rows;
}

void TMessagePager::Close() {
    // The statement is released before the transaction it runs in; the commit only ends the
    // read-only transaction.
    statement_.reset();
    if (tr_ && tr_->Active()) tr_->Commit();
    tr_.reset();
}

}  // namespace qb::mail
