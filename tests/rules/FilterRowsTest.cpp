// The rule rows of the rules dialog, against a real store.

#include <gtest/gtest.h>

#include "FilterEngineFixture.h"
#include "rules/FilterActionsJson.h"
#include "rules/FilterRows.h"
#include "support/TestStore.h"

namespace qb::test {
namespace {

// Reuses the engine fixture's box, inbox and folders, and adds a TFilterRows on the same database
// plus readers for rule columns.
class FilterRowsTest : public FilterEngineTest {
protected:
    // The group row of a folder in the mailbox's tree.
    const TFilterNode& Group(const std::vector<TFilterNode>& tree, std::int64_t folder) {
        // A group row's ID is the negated folder ID, so folder 12 is group -12. Throws when the
        // tree holds no such group.
        for (const TFilterNode& g : tree)
            if (g.Data.ID == -folder) return g;
        throw std::runtime_error("no group for folder " + std::to_string(folder));
    }
    std::int64_t Column(std::int32_t rule, const std::string& column) {
        // -1 means the rule row is gone, which the delete check relies on.
        return Scalar("select " + column + " from ZOLT$FILTERS where id = " + std::to_string(rule));
    }
    std::string Text(std::int32_t rule, const std::string& column) {
        db::Transaction tr(db);
        db::Statement q(tr, "select " + column + " from ZOLT$FILTERS where id = " + std::to_string(rule));
        q.Execute();
        // Reads the first row without an Eof check, so the rule must exist.
        return q.Field(0u).AsText();
    }
    std::int64_t NewBox(const std::string& caption) {
        db::Transaction tr(db);
        // The store's procedure creates the box, which then has its own root in LoadRules.
        db::Statement q(tr, "select id from ZOLT$PR_CREATEBOX(:caption, 0)");
        q.SetText("caption", caption);
        q.Execute();
        const auto id = q.Field("ID").AsInt64();
        q.Close();
        tr.Commit();
        return id;
    }

    // Bound to the base fixture's db, which is constructed before this class's members.
    TFilterRows rows{db};
};

TEST_F(FilterRowsTest, TreeHoldsTheMailboxFoldersWithTheirRulesInPositionOrder) {
    const int groupA = static_cast<int>(-folderA);
    // Three rules at positions 0 to 2 in folder A's group, addressed by the negated folder ID.
    for (int i = 0; i < 3; ++i) rows.NewRule(box, groupA, i);
    const std::int64_t otherBox = NewBox("Other");
    // AddRule sets no FOLDER_ID, so this rule belongs to the box but to no group and is left out
    // of the tree.
    AddRule("elsewhere", "", "");  // filed under no folder: not shown

    auto tree = rows.LoadRules(box);
    ASSERT_FALSE(tree.empty());
    EXPECT_EQ(tree.front().Data.Caption, "Box");  // the mailbox root comes first
    ASSERT_EQ(Group(tree, folderA).Children.size(), 3u);
    EXPECT_TRUE(Group(tree, inbox).Children.empty());
    EXPECT_TRUE(rows.LoadRules(otherBox).front().Children.empty());

    // Passing the current child count, 3, places the new rule last. Its row gets SORTING 3, folder
    // A, status 1, the box and the default caption.
    const TFilterData fourth = rows.NewRule(box, groupA, static_cast<int>(Group(tree, folderA).Children.size()));
    EXPECT_EQ(Column(fourth.ID, "SORTING"), 3);
    EXPECT_EQ(Column(fourth.ID, "FOLDER_ID"), folderA);
    EXPECT_EQ(Column(fourth.ID, "STATUS"), 1);
    EXPECT_EQ(Column(fourth.ID, "BOX_ID"), box);
    EXPECT_EQ(Text(fourth.ID, "CAPTION"), W("Новое правило"));

    tree = rows.LoadRules(box);
    const TFilterNode& a = Group(tree, folderA);
    ASSERT_EQ(a.Children.size(), 4u);
    EXPECT_EQ(a.Children.back().Data.ID, fourth.ID);
    // A rule's ParentID is its group's negative ID, and only rule rows answer true to IsRule.
    EXPECT_EQ(a.Children.back().Data.ParentID, groupA);
    EXPECT_EQ(a.Children.back().Data.Status, 1);
    EXPECT_TRUE(a.Children.back().Data.IsRule());
    EXPECT_FALSE(a.Data.IsRule());
}

TEST_F(FilterRowsTest, SaveToggleAndDeleteWriteAtOnce) {
    const TFilterData row = rows.NewRule(box, static_cast<int>(-inbox), 0);
    // LoadRule reads the rule's texts from the store, and a new rule's filter text is empty.
    TFilter filter = rows.LoadRule(row);
    EXPECT_EQ(filter.FilterText, "");  // a new rule has no texts yet
    filter.Caption = W("Счета");
    filter.FilterText = Contains("SUBJ", W("счет"));
    filter.FilterActions = ActionsToJson({MakeAction(akFlag, "", 1)});
    rows.SaveRule(filter);

    TFilterData saved = row;
    saved.Caption = filter.Caption;
    const TFilter loaded = rows.LoadRule(saved);
    EXPECT_EQ(loaded.FilterText, filter.FilterText);
    EXPECT_EQ(loaded.FilterActions, filter.FilterActions);
    EXPECT_EQ(Text(row.ID, "CAPTION"), W("Счета"));

    // SetStatus and DeleteRule write to the store at once, with no separate save.
    rows.SetStatus(row.ID, 0);
    EXPECT_EQ(Column(row.ID, "STATUS"), 0);
    rows.SetStatus(row.ID, 1);
    EXPECT_EQ(Column(row.ID, "STATUS"), 1);

    rows.DeleteRule(row.ID);
    EXPECT_EQ(Column(row.ID, "ID"), -1);
}

TEST_F(FilterRowsTest, ExportThenImportOverTheSameRuleLeavesItByteIdentical) {
    const TFilterData row = rows.NewRule(box, static_cast<int>(-inbox), 0);
    TFilter filter = rows.LoadRule(row);
    filter.Caption = W("Счета \"Ёлка\" / 1");
    // The caption, pattern and action texts hold quotes, backslashes, slashes and Cyrillic
    // letters, which export and import must carry through unchanged.
    filter.FilterText = Items({Contains("SUBJ", W("счёт\\d+")), "x\x07or\x09" + Cond('d', "and", "RECVDT", "cron", "* * 9-18")+ "\x0B"});
    filter.FilterActions = ActionsToJson({MakeAction(akMove, "\\\\Box\\Входящие\\", folderA),
                                          MakeAction(akExtract, "/tmp/вложения", 0)});
    rows.SaveRule(filter);
    const std::string file = NewTempFolder("mpf") + "/rule.mpf";
    // The rule makes a round trip through a file on disk.
    WriteRuleFile(file, rows.ExportRule(row.ID));

    const auto imported = ReadRuleFile(file);
    ASSERT_TRUE(imported);
    const auto tree = rows.LoadRules(box);
    // Import finds the existing rule by caption and overwrites that row, so the table still holds
    // one rule whose texts match what was saved.
    const TFilterData* same = FindRuleByCaption(tree, imported->Caption);
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(same->ID, row.ID);
    rows.StoreImportedRule(same->ID, static_cast<int>(-inbox), *imported, box, 1);

    EXPECT_EQ(Text(row.ID, "CAPTION"), filter.Caption);
    EXPECT_EQ(Text(row.ID, "FILTERTEXT"), filter.FilterText);
    EXPECT_EQ(Text(row.ID, "FILTER_ACTIONS"), filter.FilterActions);
    EXPECT_EQ(Scalar("select count(*) from ZOLT$FILTERS"), 1);
}

TEST_F(FilterRowsTest, ImportIntoAnotherMailboxInsertsARuleOfThatMailbox) {
    const TFilterData row = rows.NewRule(box, static_cast<int>(-inbox), 0);
    TFilter filter = rows.LoadRule(row);
    filter.FilterActions = ActionsToJson({MakeAction(akCopy, "\\\\Box\\", folderB)});
    rows.SaveRule(filter);
    const TRuleFile file = rows.ExportRule(row.ID);

    const std::int64_t other = NewBox("Other");
    const auto tree = rows.LoadRules(other);
    const TFilterNode& root = tree.front();
    EXPECT_EQ(FindRuleByCaption(tree, file.Caption), nullptr);
    // ID 0 makes StoreImportedRule insert. The parent is the other box's root, at the position
    // after its last child.
    rows.StoreImportedRule(0, root.Data.ID, file, other, static_cast<int>(root.Children.size()));

    const auto after = rows.LoadRules(other);
    ASSERT_EQ(after.front().Children.size(), 1u);
    const std::int32_t id = after.front().Children[0].Data.ID;
    EXPECT_NE(id, row.ID);
    EXPECT_EQ(Column(id, "BOX_ID"), other);
    // The root's ID is the negated folder ID, so negating it gives FOLDER_ID.
    EXPECT_EQ(Column(id, "FOLDER_ID"), -root.Data.ID);
    EXPECT_EQ(Column(id, "STATUS"), 1);  // the store's default
    EXPECT_EQ(Text(id, "FILTER_ACTIONS"), filter.FilterActions);  // folder ids unchanged
}

TEST_F(FilterRowsTest, DuplicateRuleCaptionsIgnoreTheCaseOfLatinLettersOnly) {
    const TFilterData row = rows.NewRule(box, static_cast<int>(-inbox), 0);
    TFilter filter = rows.LoadRule(row);
    filter.Caption = W("Invoices Счета");
    rows.SaveRule(filter);
    const auto tree = rows.LoadRules(box);

    // Lookup ignores surrounding whitespace and the case of Latin letters only. "INVOICES"
    // matches, "СЧЕТА" does not, a trailing "!" does not, and the box's group caption never
    // matches.
    const struct {
        const char* caption;  // UTF-8
        bool found;
    } cases[] = {
        {"Invoices Счета", true}, {"  INVOICES Счета \t", true}, {"invoices СЧЕТА", false},
        {"Invoices Счета!", false}, {"Box", false},  // a group row is no rule
    };
    for (const auto& c : cases) EXPECT_EQ(FindRuleByCaption(tree, W(c.caption)) != nullptr, c.found) << c.caption;
}

}  // namespace
}  // namespace qb::test
