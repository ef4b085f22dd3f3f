#pragma once
// The messages one sort call looks at, as the row source of its condition tree: an open
// query over ZOLT$MESSAGES, read forward only, ordered by ID.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/Statement.h"
#include "rules/RowSource.h"

namespace qb {

// The columns of the messages a sort looks at, which are the columns its conditions can
// test. MSGBODY and READFLAG are read as well, so that conditions on the body text and
// on the read flag, which the condition designer offers, see the message's values.
inline constexpr const char* kSortedMessageColumns =
    "ID, USER_ID, FOLDER_ID, STATUS, FROMEMAIL, TOEMAIL, SUBJ, RECVDT, CREATEDT, MSGSIZE, INSERTDT, MSGID, "
    "MSGUIDL, BOX_ID, ATTCHS, MSGBODY, READFLAG";

// The kind of a column of a query, which decides its type letter.
ColumnKind ColumnKindOf(const db::FieldRef& field);

class TFilterEngineMessageRows : public IRowSource {
public:
    // Does not own the statement, which must have been executed (positioned on its
    // first row, or at its end).
    explicit TFilterEngineMessageRows(db::Statement& query);

    // Rows with a larger ID count as past the end. A folder sort sets the largest ID
    // the folder held when it started: a rule that copies into the folder being sorted
    // adds rows the open cursor could still reach, and sorting those again would copy
    // them again without end.
    void SetLastId(std::optional<std::int64_t> lastId) { lastId_ = lastId; }

    std::vector<RowColumn> Columns() const override { return columns_; }
    // The query is forward-only and was just opened: its current row is the first.
    void First() override {}
    bool Eof() const override;
    void Next() override { query_.Next(); }
    RowValue Value(std::size_t index) const override;

    std::int64_t Id() const;

private:
    db::Statement& query_;
    std::vector<RowColumn> columns_;
    std::vector<bool> scaled_;  // NUMERIC/DECIMAL columns, read as numbers with decimals
    std::size_t idColumn_ = 0;
    std::optional<std::int64_t> lastId_;
};

}  // namespace qb
