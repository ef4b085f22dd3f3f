/*
 * Carries out the rule dialog's store work on one shared connection, each method opening its own
 * transaction for one or two statements and returning plain rows or structs. Changes run through
 * InTransaction, which reaches the commit only after the work returns, so a throwing statement
 * leaves no partial change. LoadRules builds the two-level group and rule tree that
 * FindRuleByCaption later searches. NewRule and StoreImportedRule turn a group id back into a
 * folder id when they write a rule.
 */
#include "rules/FilterRows.h"

#include <unordered_map>

#include "db/Statement.h"
#include "db/Transaction.h"
#include "text/Cp1251.h"
#include "text/Error.h"
#include "text/Trim.h"

namespace qb {
namespace {

// Runs `work` in a new transaction and commits it; an error rolls it back (the
// transaction's destructor) and propagates.
template <typename Work>
void InTransaction(db::Connection& database, Work&& work) {
    db::Transaction tr(database);
    tr.Start();
    // work gets the started transaction and must create its statements on it; a return from inside
    // the lambda, as in StoreImportedRule, still reaches the commit.
    work(tr);
    tr.Commit();
}

}  // namespace

std::vector<TBoxEntry> TFilterRows::LoadBoxes() {
    std::vector<TBoxEntry> boxes;
    db::Transaction tr(db_);
    db::Statement q(tr, "select id, caption from ZOLT$BOXES where status = 0");
    for (q.Execute(); !q.Eof(); q.Next()) boxes.push_back({q.Field("ID").AsInt64(), q.Field("CAPTION").AsText()});
    return boxes;
}

// One call of the tree procedure gives every row of the mailbox: groups (parent 0)
// first, then the rules under their groups, each level in the order it is to be shown.
std::vector<TFilterNode> TFilterRows::LoadRules(std::int64_t boxId) {
    std::vector<TFilterNode> groups;
    std::vector<TFilterData> rules;
    {
        db::Transaction tr(db_);
        // boxId goes into the SQL text through std::to_string, so only digits and a sign can reach
        // it.
        db::Statement q(tr, "select * from ZOLT$PR_FILTERTREE2(" + std::to_string(boxId) + ")");
        for (q.Execute(); !q.Eof(); q.Next()) {
            // A rule filed under no folder belongs to no group and is not shown.
            if (q.Field("PARENT_ID").IsNull()) continue;
            TFilterData row;
            row.ID = q.Field("ID").AsInt();
            row.BoxID = boxId;
            row.ParentID = q.Field("PARENT_ID").AsInt();
            row.Caption = q.Field("CAPTION").AsText();
            row.Status = static_cast<std::uint8_t>(q.Field("STATUS").AsInt());
            // A ParentID of 0 marks a group and anything else a rule; rules are held back until
            // the whole result has been read.
            if (row.ParentID == 0)
                groups.push_back({std::move(row), {}});
            else
                rules.push_back(std::move(row));
        }
    }
    // Attaching rules in a second pass places a rule even when it comes before its group. A rule
    // whose ParentID matches no group of this result is dropped. With duplicate group ids emplace
    // keeps the first, so all their rules land there.
    std::unordered_map<std::int32_t, size_t> groupAt;
    for (size_t i = 0; i < groups.size(); ++i) groupAt.emplace(groups[i].Data.ID, i);
    for (TFilterData& rule : rules) {
        const auto it = groupAt.find(rule.ParentID);
        // Rules keep the order of the result within their group.
        if (it != groupAt.end()) groups[it->second].Children.push_back({std::move(rule), {}});
    }
    return groups;
}

TFilterData TFilterRows::NewRule(std::int64_t boxId, std::int32_t groupId, int sorting) {
    TFilterData row;
    InTransaction(db_, [&](db::Transaction& tr) {
        // The id comes from the generator inside the same transaction as the insert, so the
        // returned row carries the id that was stored.
        db::Statement gen(tr, "select gen_id(gen_zolt$filters_id, 1) as id from rdb$database");
        gen.Execute();
        row.ID = gen.Field("ID").AsInt();
        gen.Close();
        db::Statement ins(tr, "insert into ZOLT$FILTERS (id, FOLDER_ID, CAPTION, STATUS, SORTING, BOX_ID) "
                              "values (:id, :FOLDER_ID, :CAPTION, :STATUS, :SORTING, :BOX_ID)");
        // Group ids are folder ids negated, so negating again stores the folder: group -12 is
        // written as FOLDER_ID 12.
        ins.SetInt("id", row.ID).SetInt("FOLDER_ID", -static_cast<std::int64_t>(groupId));
        ins.SetText("CAPTION", W(kNewRuleCaption)).SetInt("STATUS", 1).SetInt("SORTING", sorting);
        ins.SetInt("BOX_ID", boxId);
        ins.Execute();
    });
    // The row is filled only after the commit, so on a throw the caller gets no row.
    row.BoxID = boxId;
    row.ParentID = groupId;
    row.Caption = W(kNewRuleCaption);
    row.Status = 1;
    return row;
}

TFilter TFilterRows::LoadRule(const TFilterData& row) {
    TFilter filter;
    filter.Caption = row.Caption;
    filter.ID = row.ID;
    filter.ParentID = row.ParentID;
    db::Transaction tr(db_);
    db::Statement q(tr, "select * from ZOLT$FILTERS where id = :ID");
    q.SetInt("ID", row.ID);
    q.Execute();
    // A missing rule is not an error here: FilterText and FilterActions stay empty while Caption
    // and the ids still come from the row.
    if (!q.Eof()) {
        filter.FilterText = q.Field("FILTERTEXT").AsText();
        filter.FilterActions = q.Field("FILTER_ACTIONS").AsText();
    }
    return filter;
}

void TFilterRows::SaveRule(const TFilter& filter) {
    InTransaction(db_, [&](db::Transaction& tr) {
        db::Statement q(tr, "update ZOLT$FILTERS set filtertext = :filtertext, caption = :caption, "
                            "filter_actions = :actions where id = :id");
        q.SetText("filtertext", filter.FilterText).SetText("caption", filter.Caption);
        q.SetText("actions", filter.FilterActions).SetInt("id", filter.ID);
        q.Execute();
    });
}

void TFilterRows::SetStatus(std::int32_t ruleId, int status) {
    InTransaction(db_, [&](db::Transaction& tr) {
        db::Statement q(tr, "update ZOLT$FILTERS set status = :istatus where id = :id");
        q.SetInt("istatus", status).SetInt("id", ruleId);
        q.Execute();
    });
}

void TFilterRows::DeleteRule(std::int32_t ruleId) {
    InTransaction(db_, [&](db::Transaction& tr) {
        db::Statement q(tr, "delete from ZOLT$FILTERS where id = " + std::to_string(ruleId));
        q.Execute();
    });
}

TRuleFile TFilterRows::ExportRule(std::int32_t ruleId) {
    db::Transaction tr(db_);
    db::Statement q(tr, "select * from ZOLT$FILTERS where id = :id");
    q.SetInt("id", ruleId);
    q.Execute();
    // Unlike LoadRule, a missing rule is an error here.
    if (q.Eof()) throw Error(W("Фильтр не найден"));
    return {q.Field("CAPTION").AsText(), q.Field("FILTER_ACTIONS").AsText(), q.Field("FILTERTEXT").AsText()};
}

void TFilterRows::StoreImportedRule(std::int32_t replaceId, std::int32_t groupId, const TRuleFile& rule,
                                    std::int64_t boxId, int sorting) {
    InTransaction(db_, [&](db::Transaction& tr) {
        // A replaceId of 0 means insert. The early return leaves the lambda normally, so the
        // update is still committed.
        if (replaceId != 0) {
            db::Statement q(tr, "update ZOLT$FILTERS set CAPTION = :CAPTION, FILTER_ACTIONS = :FILTER_ACTIONS, "
                                "FILTERTEXT = :FILTERTEXT where ID = :ID");
            q.SetText("CAPTION", rule.Caption).SetText("FILTER_ACTIONS", rule.FilterActions);
            q.SetText("FILTERTEXT", rule.FilterText).SetInt("ID", replaceId);
            q.Execute();
            return;
        }
        // No ID or STATUS is given, so the store supplies them; the new id is not read back.
        db::Statement q(tr, "insert into ZOLT$FILTERS (FOLDER_ID, CAPTION, FILTER_ACTIONS, SORTING, FILTERTEXT, "
                            "BOX_ID) values (:FOLDER_ID, :CAPTION, :FILTER_ACTIONS, :SORTING, :FILTERTEXT, :BOX_ID)");
        q.SetInt("FOLDER_ID", -static_cast<std::int64_t>(groupId)).SetText("CAPTION", rule.Caption);
        q.SetText("FILTER_ACTIONS", rule.FilterActions).SetInt("SORTING", sorting);
        q.SetText("FILTERTEXT", rule.FilterText).SetInt("BOX_ID", boxId);
        q.Execute();
    });
}

const TFilterData* FindRuleByCaption(const std::vector<TFilterNode>& tree, const std::string& caption) {
    // Only the wanted caption is trimmed; stored captions are compared as they are.
    const std::string_view wanted = TrimControls(caption);
    // Group rows themselves are never compared, only their children.
    for (const TFilterNode& group : tree) {
        for (const TFilterNode& rule : group.Children)
            if (EqualNoCaseAscii(rule.Data.Caption, wanted)) return &rule.Data;
    }
    return nullptr;
}

}  // namespace qb
