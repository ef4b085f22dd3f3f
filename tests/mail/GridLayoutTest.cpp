/*
 * Tests saving a grid's column layout to an INI file and loading it back. LoadGridLayout fills a
 * TGridLayout from a named section and reports whether it found one. SaveGridLayout writes that
 * section and a subsection per column while leaving the file's other sections in place. Every test
 * starts from the two-column layout built by defaults().
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "mail/GridLayout.h"
#include "shell/IniFile.h"
#include "support/TestStore.h"

namespace qb::mail {
namespace {

TGridLayout defaults() {
    TGridLayout l;
    // After the two strings come index, width, visible, sorted, font and bgcolor, in that order,
    // as the assertions in the second test match them.
    l.columns = {{"ID", "ID", 0, 60, true, kSortNone, "", ""}, {"SUBJ", "Subject", 1, 200, true, kSortNone, "", ""}};
    return l;
}

TEST(GridLayoutTest, AMissingFileOrSectionKeepsTheBuiltInLayout) {
    const std::string path = test::NewTempFolder("grid") + "/settings.ini";
    TGridLayout l = defaults();
    // A file that does not exist yet yields false, the same as a file lacking the section.
    EXPECT_FALSE(LoadGridLayout(path, "mails", l));
    std::ofstream(path) << "[other]\r\nKey=1\r\n";
    EXPECT_FALSE(LoadGridLayout(path, "mails", l));
    // The width still being 200 shows that a failed load leaves the layout as it was.
    EXPECT_EQ(l.columns[1].width, 200);
}

TEST(GridLayoutTest, SavedLayoutReadsBackAndKeepsOtherSections) {
    const std::string path = test::NewTempFolder("grid") + "/settings.ini";
    std::ofstream(path) << "[other]\r\nKey=1\r\n";
    TGridLayout saved = defaults();
    saved.columns[0] = {"ID", "ID", 1, 80, false, kSortNone, "Sans,9", ""};
    saved.columns[1] = {"SUBJ", "Subject", 0, 321, true, kSortDescending, "", "#ffeedd"};
    saved.headerFont = "Sans,10,bold";
    SaveGridLayout(path, "mails", saved);
    SaveGridLayout(path, "mails", saved);  // a second save replaces, never duplicates

    TGridLayout l = defaults();
    ASSERT_TRUE(LoadGridLayout(path, "mails", l));
    EXPECT_EQ(l.columns[0].index, 1);
    EXPECT_EQ(l.columns[0].width, 80);
    EXPECT_FALSE(l.columns[0].visible);
    EXPECT_EQ(l.columns[0].font, "Sans,9");
    EXPECT_EQ(l.columns[1].index, 0);
    EXPECT_EQ(l.columns[1].sorted, kSortDescending);
    EXPECT_EQ(l.columns[1].bgcolor, "#ffeedd");
    EXPECT_EQ(l.headerFont, "Sans,10,bold");

    const IniFile ini(path);
    EXPECT_EQ(ini.ReadString("other", "Key", ""), "1");
    // Column settings live in a subsection named "<section>\Columns\<column name>". Band and
    // header-panel keys are written alongside them even though the layout holds no such fields.
    EXPECT_EQ(ini.ReadString("mails\\Columns\\SUBJ", "Width", ""), "321");
    EXPECT_EQ(ini.ReadString("mails\\Band\\Band0", "Visible", ""), "1");
    EXPECT_EQ(ini.ReadString("mails", "HeaderPanelRowCount", ""), "-1");
    std::ifstream in(path);
    std::stringstream all;
    all << in.rdbuf();
    const std::string text = all.str();
    // find and rfind agree only when "[mails]" occurs at most once, which proves the second save
    // replaced the section.
    EXPECT_EQ(text.find("[mails]"), text.rfind("[mails]"));
}

}  // namespace
}  // namespace qb::mail
