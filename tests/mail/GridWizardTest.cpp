#include <gtest/gtest.h>

#include "mail/GridWizard.h"

namespace qb::mail {
namespace {

// Three columns as built (ID, FROM, SUBJ) and the grid as the user left it: SUBJ first,
// FROM hidden (a hidden section reports no width) and sorted, with a font of its own.
TGridLayout defaults() {
    TGridLayout l;
    l.columns = {{"ID", "№", 0, 60, true, kSortNone, "", ""},
                 {"FROM", "От", 1, 150, true, kSortNone, "", ""},
                 {"SUBJ", "Тема", 2, 300, true, kSortNone, "", ""}};
    return l;
}

TGridLayout current() {
    TGridLayout l = defaults();
    l.headerFont = "Sans,9";
    l.columns[0].index = 1;
    l.columns[1].index = 2;
    l.columns[1].visible = false;
    l.columns[1].width = 0;
    l.columns[1].sorted = kSortDescending;
    l.columns[1].font = "Serif,10";
    l.columns[2].index = 0;
    return l;
}

std::vector<std::string> names(const TGridWizard& w) {
    std::vector<std::string> out;
    for (const auto& c : w.Columns()) out.push_back(c.name + (c.visible ? "" : "-") + ":" + std::to_string(c.width));
    return out;
}

TEST(GridWizardTest, ListsInShownOrderMovesWithinTheEdgesAndKeepsTheOtherKeys) {
    TGridWizard w(current(), defaults());
    // The hidden column offers the width it was built with.
    EXPECT_EQ(names(w), (std::vector<std::string>{"SUBJ:300", "ID:60", "FROM-:150"}));
    EXPECT_FALSE(w.MoveUp(0));
    EXPECT_FALSE(w.MoveDown(2));
    EXPECT_FALSE(w.MoveDown(7));
    EXPECT_TRUE(w.MoveDown(0));
    EXPECT_TRUE(w.MoveUp(2));
    EXPECT_EQ(names(w), (std::vector<std::string>{"ID:60", "FROM-:150", "SUBJ:300"}));
    EXPECT_TRUE(w.SetVisible(1, true));
    EXPECT_EQ(w.SetWidth(2, 5), TGridWizard::kMinWidth);
    EXPECT_EQ(w.SetWidth(2, 1 << 20), TGridWizard::kMaxWidth);
    EXPECT_EQ(w.SetWidth(0, 80), 80);

    const TGridLayout r = w.Result();
    EXPECT_EQ(r.headerFont, "Sans,9");
    ASSERT_EQ(r.columns.size(), 3u);
    // Result keeps the grid's own column order and numbers the shown order.
    EXPECT_EQ(r.columns[0].name, "ID");
    EXPECT_EQ(r.columns[0].index, 0);
    EXPECT_EQ(r.columns[0].width, 80);
    EXPECT_EQ(r.columns[1].index, 1);
    EXPECT_TRUE(r.columns[1].visible);
    EXPECT_EQ(r.columns[1].sorted, kSortDescending);
    EXPECT_EQ(r.columns[1].font, "Serif,10");
    EXPECT_EQ(r.columns[2].index, 2);
    EXPECT_EQ(r.columns[2].width, TGridWizard::kMaxWidth);
}

TEST(GridWizardTest, TheLastColumnShownStaysShownAndResetRestoresTheBuiltGrid) {
    TGridWizard w(current(), defaults());
    EXPECT_TRUE(w.SetVisible(1, false));
    EXPECT_FALSE(w.SetVisible(0, false));
    EXPECT_TRUE(w.SetVisible(2, false));  // already hidden
    EXPECT_EQ(names(w), (std::vector<std::string>{"SUBJ:300", "ID-:60", "FROM-:150"}));
    EXPECT_TRUE(w.SetVisible(1, true));
    EXPECT_TRUE(w.SetVisible(0, false));

    w.Reset();
    EXPECT_EQ(names(w), (std::vector<std::string>{"ID:60", "FROM:150", "SUBJ:300"}));
    const TGridLayout r = w.Result();
    EXPECT_EQ(r.columns[1].sorted, kSortDescending);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(r.columns[static_cast<size_t>(i)].index, i);
}

}  // namespace
}  // namespace qb::mail
