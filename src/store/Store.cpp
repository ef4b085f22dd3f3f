/*
 * Builds a new store from the compiled-in schema script and supplies SQL that brings objects up to
 * date in an existing store. Script statements are UTF-8 and are converted to Windows-1251 before
 * they reach the database.
 */
#include "store/Store.h"

#include "db/Statement.h"
#include "db/Transaction.h"
#include "store/SchemaScript.h"
#include "text/Cp1251.h"
#include "text/Error.h"

namespace qb::store {

void CreateStore(const db::ConnectionParams& params) {
    db::Connection connection;
    connection.Create(params);
    // DDL must be committed before later statements can use what it created.
    for (const auto& statement : SplitSchemaScript(SchemaScriptText())) {
        db::Transaction tr(connection);
        db::ExecuteImmediate(tr, Utf8ToCp1251(statement));
        tr.Commit();
    }
}

std::string CreateBoxProcedureSql() {
    static const std::string kCreate = "CREATE PROCEDURE ZOLT$PR_CREATEBOX";
    // The first statement holding the exact, case-sensitive header is used, and any text before
    // it, such as leading comments, is cut off.
    for (const auto& statement : SplitSchemaScript(SchemaScriptText())) {
        const std::size_t at = statement.find(kCreate);
        if (at == std::string::npos) continue;
        std::string sql = statement.substr(at);
        // Turns the leading "CREATE" into "CREATE OR ALTER", so the procedure can also be applied
        // to a store that already has it.
        sql.replace(0, 6, "CREATE OR ALTER");
        return Utf8ToCp1251(sql);
    }
    throw Error("the schema has no ZOLT$PR_CREATEBOX");
}

// The lines are joined with CR LF. ATTCHS is 1 when the message has any zolt$attchs row, else 0.
std::string MessagesViewSql() {
    static const char* const lines[] = {
        "CREATE OR ALTER VIEW VW_ZOLT$MESSAGES(",
        "ID,", "USER_ID,", "FOLDER_ID,", "STATUS,", "FROMEMAIL,", "TOEMAIL,", "SUBJ,", "RECVDT,", "CREATEDT,",
        "MSGSIZE,", "MSGBODY,", "LINES,", "INSERTDT,", "MSGID,", "MSGUIDL,", "BOX_ID,", "ATTCHS,",
        "READFLAG) ",
        "AS ",
        "select ",
        "id,", "user_id,", "folder_id,", "status,", "fromemail,", "toemail,", "subj,", "recvdt,", "createdt,",
        "msgsize,", "msgbody,", "lines,", "insertdt,", "msgid,", "msguidl,", "box_id,",
        "iif(coalesce((select count(*) from zolt$attchs a where a.message_id = m.id),0)>0,1,0),",
        "readflag ",
        "from zolt$messages m;",
    };
    std::string sql;
    for (const char* line : lines) {
        if (!sql.empty()) sql += "\r\n";
        sql += line;
    }
    return sql;
}

std::string MessageListIndexSql() {
    // Creates the descending (FOLDER_ID, ID) index only when rdb$indices lacks it, so running this
    // again changes nothing.
    return "execute block as begin if (not exists(select 1 from rdb$indices where "
           "rdb$index_name = 'IX_ZOLT$MESSAGES_FOLDER_DESC')) then execute statement "
           "'CREATE DESCENDING INDEX IX_ZOLT$MESSAGES_FOLDER_DESC ON ZOLT$MESSAGES (FOLDER_ID, ID)'; end";
}

}  // namespace qb::store
