/*
 * Writes test rows into a store through db::Transaction and db::Statement, one transaction per
 * helper, committed before the new id is returned. Captions, addresses, subjects and bodies pass
 * through W before binding, while a message's raw LINES are bound unchanged. AddBox goes through
 * the stored procedure ZOLT$PR_CREATEBOX and the other inserts write tables directly. QueryInt is
 * the read side, used by FolderOf and by checks.
 */
#include "support/MailRows.h"

#include "db/Statement.h"
#include "db/Transaction.h"
#include "text/Cp1251.h"

namespace qb::test {

std::int64_t AddBox(db::Connection& db, const std::string& caption, const std::string& email) {
    db::Transaction tr(db);
    std::int64_t id = 0;
    {
        db::Statement q(tr, "select id, msg from ZOLT$PR_CREATEBOX(:caption, :user_id)");
        q.SetText("caption", W(caption)).SetInt("user_id", 0).Execute();
        id = q.Field("ID").AsInt64();
    }
    // An empty email leaves EMAIL as the procedure set it. A given one is written in the same
    // transaction, so the box and its address commit together.
    if (!email.empty()) {
        db::Statement u(tr, "update ZOLT$BOXES set EMAIL = :email where ID = :id");
        u.SetText("email", W(email)).SetInt("id", id).Execute();
    }
    tr.Commit();
    return id;
}

std::int64_t FolderOf(db::Connection& db, std::int64_t boxId, int folderType) {
    // "first 1" keeps one row when several folders share the type; when there are none, QueryInt
    // gives 0.
    return QueryInt(db, "select first 1 id from ZOLT$FOLDERS where box_id = " + std::to_string(boxId) +
                            " and folder_type = " + std::to_string(folderType));
}

std::int64_t AddFolder(db::Connection& db, std::int64_t parentId, const std::string& caption, int sorting) {
    db::Transaction tr(db);
    db::Statement q(tr,
                    "insert into ZOLT$FOLDERS (id, parent_id, caption, sorting) "
                    "values (gen_id(gen_zolt$folders_id, 1), :p, :c, :s) returning id");
    q.SetInt("p", parentId).SetText("c", W(caption)).SetInt("s", sorting).Execute();
    const std::int64_t id = q.Field("ID").AsInt64();
    tr.Commit();
    return id;
}

std::int64_t AddMessage(db::Connection& db, std::int64_t folderId, const SampleMessage& sample) {
    db::Transaction tr(db);
    std::int64_t id = 0;
    {
        db::Statement q(tr,
                        "insert into ZOLT$MESSAGES (id, folder_id, fromemail, toemail, subj, msgsize, createdt, "
                        "readflag, lines, msgbody) values (gen_id(gen_zolt$messages_id, 1), :f, :fr, :t, :s, :n, "
                        "current_timestamp, :r, :l, :b) returning id");
        // MSGSIZE is the byte length of the raw LINES, e.g. 120 for a 120-byte message.
        q.SetInt("f", folderId)
            .SetText("fr", W(sample.from))
            .SetText("t", W(sample.to))
            .SetText("s", W(sample.subject))
            .SetInt("n", static_cast<std::int64_t>(sample.lines.size()))
            .SetInt("r", sample.readFlag)
            .SetText("l", sample.lines)
            .SetText("b", W(sample.body))
            .Execute();
        id = q.Field("ID").AsInt64();
    }
    // Attachments share the message's transaction and are named file0.bin, file1.bin and so on,
    // each holding the four bytes "data". A count of zero or less adds none.
    for (int i = 0; i < sample.attachments; ++i) {
        db::Statement a(tr, "insert into ZOLT$ATTCHS (MESSAGE_ID, FILENAME, DATA) values (:m, :n, :d)");
        a.SetInt("m", id).SetText("n", "file" + std::to_string(i) + ".bin").SetText("d", "data").Execute();
    }
    tr.Commit();
    return id;
}

std::int64_t AddRule(db::Connection& db, std::int64_t boxId, std::int64_t folderId, const std::string& caption,
                     int sorting) {
    db::Transaction tr(db);
    db::Statement q(tr,
                    "insert into ZOLT$FILTERS (folder_id, caption, status, sorting, box_id) "
                    "values (:f, :c, 1, :s, :b) returning id");
    // Status is fixed at 1; the id comes back through the returning clause.
    q.SetInt("f", folderId).SetText("c", W(caption)).SetInt("s", sorting).SetInt("b", boxId).Execute();
    const std::int64_t id = q.Field("ID").AsInt64();
    tr.Commit();
    return id;
}

std::int64_t QueryInt(db::Connection& db, const std::string& sql) {
    db::Transaction tr(db);
    db::Statement q(tr, sql);
    q.Execute();
    // No row gives 0, which is the same result as a row whose value is 0. Field(0u) picks the
    // first column by index.
    const std::int64_t v = q.Eof() ? 0 : q.Field(0u).AsInt64();
    // The cursor is closed before the commit.
    q.Close();
    tr.Commit();
    return v;
}

}  // namespace qb::test
