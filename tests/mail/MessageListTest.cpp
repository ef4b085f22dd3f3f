/*
 * Tests TMessagePager and MessageListSql over a fixture of four inbox messages and one in the sent
 * folder. Together they cover newest-first order, paging with Fetch and AtEnd, sorting by a chosen
 * column, and quick search that binds its text. The subjects helper opens a query and drains it
 * two rows per Fetch, so every sort and search case also pages through the result.
 */
#include <gtest/gtest.h>

#include "mail/FoldersData.h"
#include "mail/MessageList.h"
#include "support/MailRows.h"
#include "support/TestStore.h"
#include "text/Cp1251.h"

namespace qb::mail {
namespace {

using test::AddBox;
using test::AddMessage;
using test::FolderOf;

class MessageListTest : public test::StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        const std::int64_t box = AddBox(db, "Работа");
        inbox = FolderOf(db, box, kFolderInbox);
        other = FolderOf(db, box, kFolderSent);
        AddMessage(db, inbox, {.subject = "Счёт за май", .from = "Бухгалтерия <buh@example.ru>"});
        // The recipients keep their trailing CRLF, and the list returns them unchanged.
        AddMessage(db, inbox, {.subject = "It's done", .to = "boss@example.com\r\n", .readFlag = 1});
        AddMessage(db, inbox, {.subject = "100% ready", .attachments = 1});
        AddMessage(db, inbox, {.subject = "Обед", .to = "Коллеги <team@example.ru>\r\n"});
        // This message sits in another folder and must never show up in an inbox query.
        AddMessage(db, other, {.subject = "elsewhere"});
    }
    // Subjects of the whole result, read two rows at a time.
    std::vector<std::string> subjects(const TMessageQuery& q) {
        pager.Open(q);
        std::vector<std::string> out;
        while (!pager.AtEnd())
            for (const auto& r : pager.Fetch(2)) out.push_back(Cp1251ToUtf8(r.Subj));
        return out;
    }
    TMessagePager pager{db};
    std::int64_t inbox = 0, other = 0;
};

TEST_F(MessageListTest, NewestFirstAPageAtATimeWithTheViewsColumns) {
    // With no sort column the rows come by descending id, so Обед, added last, is first.
    pager.Open({.folderId = inbox});
    auto first = pager.Fetch(3);
    ASSERT_EQ(first.size(), 3u);
    EXPECT_FALSE(pager.AtEnd());
    EXPECT_EQ(Cp1251ToUtf8(first[0].Subj), "Обед");
    EXPECT_EQ(Cp1251ToUtf8(first[0].ToEmail), "Коллеги <team@example.ru>\r\n");
    EXPECT_EQ(first[1].Attchs, 1);
    EXPECT_EQ(first[0].Attchs, 0);
    EXPECT_EQ(first[2].ReadFlag, 1);
    EXPECT_EQ(first[0].FolderID, inbox);
    EXPECT_GT(first[0].RecvDT, 0);
    EXPECT_GT(first[0].ID, first[1].ID);
    // The second page holds the one remaining row, and after it AtEnd is true and further Fetch
    // calls return empty vectors.
    auto rest = pager.Fetch(3);
    EXPECT_EQ(rest.size(), 1u);
    EXPECT_TRUE(pager.AtEnd());
    EXPECT_TRUE(pager.Fetch(3).empty());
}

TEST_F(MessageListTest, SortsByAChosenColumn) {
    const struct {
        int column;
        bool descending;
        std::vector<std::string> subjects;
    } cases[] = {
        {kColSubj, false, {"100% ready", "It's done", "Обед", "Счёт за май"}},
        {kColSubj, true, {"Счёт за май", "Обед", "It's done", "100% ready"}},
        {kColToEmail, false, {"It's done", "Счёт за май", "100% ready", "Обед"}},
        {kColID, false, {"Счёт за май", "It's done", "100% ready", "Обед"}},
        {kColMsgBody, false, {"Обед", "100% ready", "It's done", "Счёт за май"}},  // not read: newest first
    };
    // kColMsgBody is not used for ordering, so that case falls back to newest first.
    for (const auto& c : cases)
        EXPECT_EQ(subjects({.folderId = inbox, .sortColumn = c.column, .descending = c.descending}), c.subjects)
            << MessageColumnName(c.column) << " " << c.descending;
}

// The search text is a parameter: a quote is an ordinary character, and "%" acts as a
// wildcard; subject, recipients (a text blob) and sender are searched.
TEST_F(MessageListTest, QuickSearchBindsItsText) {
    const struct {
        const char* text;
        std::vector<std::string> subjects;
    } cases[] = {
        {"It's", {"It's done"}},
        {"'", {"It's done"}},
        {"  счёт ", {}},  // the database compares case-sensitively
        {"Счёт", {"Счёт за май"}},
        {"Бухгалтерия", {"Счёт за май"}},
        {"Коллеги", {"Обед"}},
        {"boss@", {"It's done"}},
        {"100%", {"100% ready"}},
        {"e%y", {"100% ready"}},
        {"elsewhere", {}},
        {"   ", {"Обед", "100% ready", "It's done", "Счёт за май"}},
    };
    // "%" in the search text still acts as a wildcard, so "e%y" matches "100% ready". Text made
    // only of spaces filters nothing and returns the whole folder newest first.
    for (const auto& c : cases) {
        const TMessageQuery q{.folderId = inbox, .search = W(c.text)};
        // The statement holds no literal at all, so no text can end one.
        EXPECT_EQ(MessageListSql(q).find('\''), std::string::npos) << c.text;
        EXPECT_EQ(subjects(q), c.subjects) << c.text;
    }
}

}  // namespace
}  // namespace qb::mail
