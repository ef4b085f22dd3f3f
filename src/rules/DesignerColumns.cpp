/*
 * Supplies the condition designer with the message query's column names and kinds, read once from
 * the store and kept.
 */
#include "rules/DesignerColumns.h"

#include "db/Statement.h"
#include "db/Transaction.h"
#include "rules/FilterEngineMessageRows.h"

namespace qb {

TDesignerColumns::TDesignerColumns(db::Connection& database) {
    db::Transaction tr(database);
    const db::Statement q(
        tr, "select first 1 ATTCHS,CREATEDT,FROMEMAIL,MSGBODY,READFLAG,SUBJ,TOEMAIL,RECVDT from zolt$messages");
    // Each field of the statement becomes one column, in select order.
    for (unsigned i = 0; i < q.FieldCount(); ++i) columns_.push_back({q.FieldName(i), ColumnKindOf(q.Field(i))});
}

}  // namespace qb
