// The check of a rule on a folder against what a re-sort of that folder then does.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "FilterEngineFixture.h"
#include "rules/FilterActionsJson.h"
#include "rules/RuleDryRun.h"

namespace qb::test {
namespace {

using ::testing::HasSubstr;

class RuleDryRunTest : public FilterEngineTest {
protected:
    // Keeps the dry run's own order, so comparing with IdsIn also checks that matches are listed
    // by ascending id.
    std::vector<std::int64_t> MatchedIds(const TDryRunResult& r) {
        std::vector<std::int64_t> ids;
        for (const auto& m : r.Matches) ids.push_back(m.ID);
        return ids;
    }
    std::vector<std::int64_t> IdsIn(std::int64_t folder) {
        std::vector<std::int64_t> ids;
        db::Transaction tr(db);
        // Ascending ids of the folder's messages, read in a fresh transaction after the sort has
        // run.
        db::Statement q(tr, "select id from ZOLT$MESSAGES where folder_id = " + std::to_string(folder) + " order by id");
        for (q.Execute(); !q.Eof(); q.Next()) ids.push_back(q.Field(0u).AsInt64());
        return ids;
    }
};

TEST_F(RuleDryRunTest, ListsExactlyTheMessagesARealReSortThenMoves) {
    // Cyrillic case folding, a NULL column, the body, a nested block and a date script.
    AddMessage(inbox, Message().Subj(W("СЧЁТ №15")).From("buh@corp.ru"));
    AddMessage(inbox, Message().Subj(W("Счёт")).From("boss@corp.ru").Body(W("срочно")));
    AddMessage(inbox, Message().Subj(W("счет без ё")).From("buh@corp.ru"));
    AddMessage(inbox, Message().Subj("").From("buh@corp.ru").Attchs("[ACT.PDF:10]"));
    AddMessage(inbox, Message().Subj("hello").From("x@y").Size(50));
    AddMessages(inbox, 40);
    // SUBJ contains the word, or a block matches (FROMEMAIL starts with buh@ and ATTCHS matches
    // .pdf and CREATEDT is in 2024, or MSGBODY contains an empty value), or MSGSIZE < 100. Joins
    // fold left to right without precedence.
    const std::string text =
        Items({Contains("SUBJ", W("счёт")),
               "x\x07or\x09" + Items({Contains("FROMEMAIL", "^buh@"), Cond('s', "and", "ATTCHS", "%REGEX%", "\\.pdf"),
                                      Cond('d', "and", "CREATEDT", "between", "01.01.2024", "31.12.2024"),
                                      Contains("MSGBODY", "", "or")}) +
                   "\x0B",
               Cond('i', "or", "MSGSIZE", "<", "100")});

    const TDryRunResult dry = DryRunRule(db, inbox, text);
    ASSERT_FALSE(dry.Fault) << dry.Fault->Text;
    // The five messages added by hand plus the 40 bulk ones make 45.
    EXPECT_EQ(dry.Checked, 45);
    EXPECT_FALSE(dry.Stopped);
    EXPECT_GE(dry.Seconds, 0.0);
    EXPECT_EQ(dry.Matches.size(), 4u + 40u);  // every bulk message is 1 byte: MSGSIZE < 100
    EXPECT_EQ(Cp1251ToUtf8(dry.Matches[0].Subj), "СЧЁТ №15");
    EXPECT_EQ(dry.Matches[0].FromEmail, "buh@corp.ru");
    // The dry run only reads, so the move target is still empty.
    EXPECT_EQ(CountIn(folderA), 0);  // nothing was done

    // The same text, stored as a real move rule, must move exactly the messages the dry run
    // listed, in the same id order.
    AddRule("check", text, ActionsToJson({MakeAction(akMove, "", folderA)}));
    engine.Prepare(0);
    engine.SortFolder(inbox);
    engine.Stop();
    EXPECT_EQ(IdsIn(folderA), MatchedIds(dry));
}

// Each case gives the text, the condition number the fault should name, and a UTF-8 fragment of
// its message. Condition 0 stands for a text whose item type letter cannot be read at all.
TEST_F(RuleDryRunTest, AnInvalidPatternOrScriptIsReportedWithItsPlaceEvenOnAnEmptyFolder) {
    const struct {
        std::string text;
        int condition;
        const char* detail;  // UTF-8
    } cases[] = {
        {Items({Contains("SUBJ", "a"), "x\x07or\x09" + Contains("FROMEMAIL", "(buh") + "\x0B"}), 2, "в позиции"},
        {Items({Contains("SUBJ", "a"), Cond('i', "or", "READFLAG", "?", "1 +* 2")}), 2, "строка 1, позиция"},
        {Items({Cond('d', "and", "RECVDT", "=", "32.13.2024")}), 1, "32.13.2024"},
        {"q\x07" "and\x07SUBJ\x08", 0, "Неизвестный тип условия"},
    };
    for (const auto& c : cases) {
        const TDryRunResult dry = DryRunRule(db, folderB, c.text);
        // folderB holds no messages here, so each fault comes from checking the text itself rather
        // than from evaluating a row.
        ASSERT_TRUE(dry.Fault) << c.detail;
        EXPECT_EQ(dry.Fault->Condition, c.condition) << c.detail;
        EXPECT_THAT(Cp1251ToUtf8(dry.Fault->Text), HasSubstr(c.detail));
        EXPECT_TRUE(dry.Matches.empty());
    }
    // A valid text gives a result that tests false, meaning no fault.
    EXPECT_FALSE(CheckConditions(db, Contains("SUBJ", "ok")));
}

TEST_F(RuleDryRunTest, AConditionThatFailsIsNoMatchForThatMessageAsInAReSort) {
    // The broken pattern is reached only where the first condition does not hold.
    AddMessage(inbox, Message().Subj("alpha"));
    AddMessage(inbox, Message().Subj("beta"));
    AddMessage(inbox, Message().Subj("alpha 2"));
    // SUBJ contains alpha, or FROMEMAIL matches "(b", which does not compile. "true or" skips the
    // pattern for both alpha subjects, so only "beta" reaches it.
    const std::string text = Items({Contains("SUBJ", "alpha"), Contains("FROMEMAIL", "(b", "or")});

    const TDryRunResult dry = DryRunRule(db, inbox, text);
    // The fault is recorded but the scan goes on. All 3 messages are checked, beta counts as no
    // match, and the two alpha messages are listed.
    ASSERT_TRUE(dry.Fault);
    EXPECT_EQ(dry.Fault->Condition, 2);
    EXPECT_EQ(dry.Checked, 3);
    AddRule("broken", text, ActionsToJson({MakeAction(akMove, "", folderA)}));
    engine.Prepare(0);
    engine.SortFolder(inbox);
    engine.Stop();
    EXPECT_EQ(IdsIn(folderA), MatchedIds(dry));
    EXPECT_EQ(dry.Matches.size(), 2u);
}

TEST_F(RuleDryRunTest, StopsWhenAsked) {
    AddMessages(inbox, 5);
    std::atomic<bool> stop{true};
    // The flag is already set before the call, so no message is read.
    const TDryRunResult dry = DryRunRule(db, inbox, "", &stop);
    EXPECT_TRUE(dry.Stopped);
    EXPECT_EQ(dry.Checked, 0);
}

}  // namespace
}  // namespace qb::test
