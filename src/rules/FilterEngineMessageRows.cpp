/*
 * Presents an executed message query as the row source the condition tree reads. The constructor
 * classifies each column once by SQL type, notes the integer columns that carry a scale and finds
 * the ID column. Value converts the current row's field by that kind. Eof ends at the cursor's end
 * or past the optional last ID.
 */
#include "rules/FilterEngineMessageRows.h"

#include <ibase.h>

#include "text/Cp1251.h"
#include "text/Error.h"

namespace qb {

ColumnKind ColumnKindOf(const db::FieldRef& field) {
    switch (field.SqlType()) {
        case SQL_TEXT:
        case SQL_VARYING:
            return ColumnKind::Text;
        case SQL_BLOB:
            // Only BLOB subtype 1 counts as text; Value still reads other BLOBs as text through
            // the Other path.
            return field.SubType() == 1 ? ColumnKind::Text : ColumnKind::Other;
        case SQL_SHORT:
        case SQL_LONG:
        case SQL_INT64:
            return ColumnKind::Integer;
        case SQL_FLOAT:
        case SQL_DOUBLE:
        case SQL_D_FLOAT:
            return ColumnKind::Float;
        case SQL_TIMESTAMP:
        case SQL_TYPE_DATE:
        case SQL_TYPE_TIME:
            return ColumnKind::DateTime;
        default:
            return ColumnKind::Other;
    }
}

TFilterEngineMessageRows::TFilterEngineMessageRows(db::Statement& query) : query_(query) {
    bool haveId = false;
    for (unsigned i = 0; i < query_.FieldCount(); ++i) {
        const db::FieldRef field = query_.Field(i);
        columns_.push_back({query_.FieldName(i), ColumnKindOf(field)});
        // A nonzero scale marks an exact decimal column stored as an integer, which Value reads
        // through AsFloat.
        scaled_.push_back(columns_.back().kind == ColumnKind::Integer && field.Scale() != 0);
        // The name must equal "ID" exactly; if two columns match, the later one wins.
        if (columns_.back().name == "ID") {
            idColumn_ = i;
            haveId = true;
        }
    }
    // Id() depends on idColumn_, so a query without ID is refused here.
    if (!haveId) throw Error(W("В запросе писем нет поля ID"));
}

bool TFilterEngineMessageRows::Eof() const {
    // With lastId_ at 500, a copy added as 501 ends the rows even though the cursor could still
    // reach it. Id() is read only while the query is not at its end.
    return query_.Eof() || (lastId_ && Id() > *lastId_);
}

std::int64_t TFilterEngineMessageRows::Id() const {
    return query_.Field(static_cast<unsigned>(idColumn_)).AsInt64();
}

RowValue TFilterEngineMessageRows::Value(std::size_t index) const {
    const db::FieldRef field = query_.Field(static_cast<unsigned>(index));
    // A NULL becomes monostate whatever the column's kind.
    if (field.IsNull()) return std::monostate{};
    switch (columns_[index].kind) {
        case ColumnKind::Text:
            return field.AsText();
        case ColumnKind::Integer:
            if (scaled_[index]) return field.AsFloat();
            return field.AsInt64();
        case ColumnKind::Float:
            return field.AsFloat();
        case ColumnKind::DateTime:
            return DateTimeValue{field.AsDateTime()};
        case ColumnKind::Other:
            break;
    }
    return field.AsText();
}

}  // namespace qb
