#include "rules/RuleDryRun.h"

#include <chrono>
#include <exception>

#include "db/DbError.h"
#include "db/Statement.h"
#include "db/Transaction.h"
#include "rules/FilterEngineMessageRows.h"
#include "rules/Terms.h"

namespace qb {
namespace {

std::string FolderQueryText() {
    return std::string("select ") + kSortedMessageColumns + " from ZOLT$MESSAGES where folder_id = :id order by id asc";
}

// One row of the given columns, every value NULL.
class TNullRow : public IRowSource {
public:
    explicit TNullRow(std::vector<RowColumn> columns) : columns_(std::move(columns)) {}
    std::vector<RowColumn> Columns() const override { return columns_; }
    void First() override { eof_ = false; }
    bool Eof() const override { return eof_; }
    void Next() override { eof_ = true; }
    RowValue Value(std::size_t) const override { return {}; }

private:
    std::vector<RowColumn> columns_;
    bool eof_ = false;
};

// Runs every condition of the block on its own, numbering them in text order. False
// (with the fault filled) at the first that fails.
bool RunEachCondition(TTermColl& block, int& number, TConditionFault& fault) {
    for (std::size_t i = 0; i < block.Count(); ++i) {
        TTermItem& item = block.Item(i);
        if (item.IsBlock()) {
            if (!RunEachCondition(*item.Block(), number, fault)) return false;
            continue;
        }
        ++number;
        try {
            item.Term()->Evaluate();
        } catch (const std::exception& e) {
            fault = {number, e.what()};
            return false;
        }
    }
    return true;
}

std::vector<RowColumn> SortedColumns(db::Statement& query) {
    std::vector<RowColumn> columns;
    for (unsigned i = 0; i < query.FieldCount(); ++i)
        columns.push_back({query.FieldName(i), ColumnKindOf(query.Field(i))});
    return columns;
}

std::optional<TConditionFault> CheckWithColumns(std::vector<RowColumn> columns, std::string_view filterText) {
    TNullRow row(std::move(columns));
    TTerms terms(&row);
    terms.KeepCase = false;
    try {
        terms.SetText(filterText);
    } catch (const std::exception& e) {
        return TConditionFault{0, e.what()};
    }
    int number = 0;
    TConditionFault fault;
    if (!RunEachCondition(terms.Items(), number, fault)) return fault;
    return std::nullopt;
}

}  // namespace

std::optional<TConditionFault> CheckConditions(db::Connection& database, std::string_view filterText) {
    db::Transaction tr(database);
    db::Statement query(tr, FolderQueryText());
    return CheckWithColumns(SortedColumns(query), filterText);
}

TDryRunResult DryRunRule(db::Connection& database, std::int64_t folderId, std::string_view filterText,
                         const std::atomic<bool>* stop) {
    const auto started = std::chrono::steady_clock::now();
    TDryRunResult result;
    db::Transaction tr(database);
    db::Statement query(tr, FolderQueryText());
    result.Fault = CheckWithColumns(SortedColumns(query), filterText);
    // A text that cannot be read matches no message.
    if (!result.Fault || result.Fault->Condition > 0) {
        // As a folder sort reads its messages: the query positioned on the first row
        // when the tree is made, the tree folding case, one row after the other.
        query.SetInt("id", folderId);
        query.Execute();
        TFilterEngineMessageRows rows(query);
        TTerms terms(&rows);
        terms.KeepCase = false;
        terms.SetText(filterText);
        while (!rows.Eof()) {
            if (stop && stop->load()) {
                result.Stopped = true;
                break;
            }
            const std::int64_t id = rows.Id();
            bool matches = false;
            try {
                matches = terms.Evaluate();
            } catch (const db::DbError&) {
                throw;
            } catch (const std::exception& e) {
                // As in a sort: the rule does not act on this message; the first failure is told.
                if (!result.Fault) {
                    result.Fault = TConditionFault{0, e.what()};
                    result.FaultMessageId = id;
                    result.FaultSubj = query.Field("SUBJ").AsText();
                }
            }
            if (matches)
                result.Matches.push_back({id, query.Field("FROMEMAIL").AsText(), query.Field("SUBJ").AsText(),
                                          query.Field("RECVDT").AsDateTime()});
            ++result.Checked;
            terms.NextRow();
        }
    }
    result.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return result;
}

}  // namespace qb
