#pragma once
// The columns the condition designer offers: those of the store's message query
// "select first 1 ATTCHS,CREATEDT,FROMEMAIL,MSGBODY,READFLAG,SUBJ,TOEMAIL,RECVDT from
// zolt$messages", with the type letters their column types give. The designer only
// reads the column list, so the source has no rows.

#include <memory>
#include <vector>

#include "rules/RowSource.h"

namespace qb {

namespace db {
class Connection;
}

class TDesignerColumns : public IRowSource {
public:
    // Reads the column list from the store. Throws db::DbError.
    explicit TDesignerColumns(db::Connection& database);

    std::vector<RowColumn> Columns() const override { return columns_; }
    void First() override {}
    bool Eof() const override { return true; }
    void Next() override {}
    RowValue Value(std::size_t) const override { return {}; }

private:
    std::vector<RowColumn> columns_;
};

}  // namespace qb
