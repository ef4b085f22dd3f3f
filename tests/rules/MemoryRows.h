#pragma once
// Rows held in memory, for trees that need a row source but no database.

#include <utility>
#include <vector>

#include "rules/RowSource.h"

namespace qb::test {

class MemoryRows : public IRowSource {
public:
    MemoryRows(std::vector<RowColumn> columns, std::vector<std::vector<RowValue>> rows)
        : columns_(std::move(columns)), rows_(std::move(rows)) {}

    std::vector<RowColumn> Columns() const override { return columns_; }
    void First() override { row_ = 0; }
    bool Eof() const override { return row_ >= rows_.size(); }
    void Next() override { ++row_; }
    RowValue Value(std::size_t index) const override { return rows_.at(row_).at(index); }

private:
    std::vector<RowColumn> columns_;
    std::vector<std::vector<RowValue>> rows_;
    std::size_t row_ = 0;
};

}  // namespace qb::test
