#pragma once
// The message list's rows: one folder's messages through VW_ZOLT$MESSAGES, newest first
// unless a column is chosen for sorting, optionally filtered by the quick search. The
// rows are read a page at a time from one open cursor, so a folder of any size opens at
// once and message bodies are never read for the list.
//
//   TMessagePager pager(db);
//   pager.Open({.folderId = 12, .search = "счёт"});
//   auto rows = pager.Fetch(200);   // first page; Fetch again while !pager.AtEnd()

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "text/DateTime.h"

namespace qb::db {
class Connection;
class Statement;
class Transaction;
}  // namespace qb::db

namespace qb::mail {

// The list's columns, in the grid's order.
enum MessageColumn : int {
    kColID,
    kColUserID,
    kColFolderID,
    kColStatus,
    kColFromEmail,
    kColToEmail,
    kColSubj,
    kColRecvDT,
    kColCreateDT,
    kColMsgSize,
    kColMsgBody,
    kColLines,
    kColInsertDT,
    kColMsgID,
    kColMsgUIDL,
    kColBoxID,
    kColAttchs,
    kColReadFlag,
    kMessageColumnCount
};

// The view's field name of a column ("SUBJ").
const char* MessageColumnName(int column);

struct TMessageRow {
    std::int64_t ID = 0;
    std::int64_t UserID = 0;
    std::int64_t FolderID = 0;
    int Status = 0;
    std::string FromEmail;
    std::string ToEmail;
    std::string Subj;
    TDateTime RecvDT = 0;
    TDateTime CreateDT = 0;
    std::int64_t MsgSize = 0;
    TDateTime InsertDT = 0;
    std::string MsgID;
    std::string MsgUIDL;
    std::int64_t BoxID = 0;
    int Attchs = 0;  // 1 when the message has attachment rows
    int ReadFlag = 0;
};

struct TMessageQuery {
    std::int64_t folderId = 0;
    // The quick search: rows whose SUBJ, TOEMAIL or FROMEMAIL contain the text (trimmed
    // of blanks; "%" and "_" in it act as LIKE wildcards). Empty: every row.
    std::string search = {};
    // The column to sort by (a MessageColumn); -1, or a column the list does not read
    // (MSGBODY, LINES), keeps the newest first.
    int sortColumn = -1;
    bool descending = false;
};

// The statement of a query. User text never enters it: the search is the parameter
// :pattern.
std::string MessageListSql(const TMessageQuery& query);
// The value of :pattern for a search text ("%" + trimmed text + "%").
std::string SearchPattern(const std::string& search);

class TMessagePager {
public:
    explicit TMessagePager(db::Connection& connection);
    ~TMessagePager();
    TMessagePager(const TMessagePager&) = delete;
    TMessagePager& operator=(const TMessagePager&) = delete;

    // Runs the query; the rows are read by Fetch. Errors reach the caller.
    void Open(const TMessageQuery& query);
    // Up to `count` more rows; fewer at the end.
    std::vector<TMessageRow> Fetch(std::size_t count);
    bool AtEnd() const;
    // Ends the cursor and its transaction.
    void Close();
    bool IsOpen() const { return statement_ != nullptr; }
    const TMessageQuery& Query() const { return query_; }

private:
    db::Connection& db_;
    TMessageQuery query_;
    std::unique_ptr<db::Transaction> tr_;
    std::unique_ptr<db::Statement> statement_;
};

}  // namespace qb::mail
