#pragma once
// The rows a condition tree looks at: an ordered list of typed columns and a cursor over
// rows. The sorting engine hands its message query over through this interface;
// StatementRowSource adapts a db::Statement.

#include <cstddef>
#include <string>
#include <vector>

#include "rules/RowValue.h"

namespace qb {

// What kind of data a column holds; it decides the type letter of the column.
enum class ColumnKind {
    Text,      // character strings and text blobs: "s"
    Integer,   // 16/32/64-bit integers and NUMERIC/DECIMAL: "i"
    Float,     // floating-point numbers: "c"
    DateTime,  // date, time, timestamp: "d"
    Other,     // anything else: "x"
};

struct RowColumn {
    std::string name;
    ColumnKind kind = ColumnKind::Other;
};

char TypeLetterOf(ColumnKind kind);

class IRowSource {
public:
    virtual ~IRowSource() = default;
    // The columns in their order; stable for the life of the source.
    virtual std::vector<RowColumn> Columns() const = 0;
    // Moves to the first row.
    virtual void First() = 0;
    virtual bool Eof() const = 0;
    virtual void Next() = 0;
    // The value of column `index` (an index into Columns()) in the current row; only
    // called when not at the end.
    virtual RowValue Value(std::size_t index) const = 0;
};

}  // namespace qb
