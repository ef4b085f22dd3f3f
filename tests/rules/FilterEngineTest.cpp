/*
 * Drives TFilterEngine end to end against the fixture store. Each test writes messages and rules,
 * calls Prepare(0) then SortFolder or Prepare(1) then SortMessage, and checks folders, flags and
 * the recorded callbacks. Folder mode brackets a run with an initialisation status and a
 * completion status, single-message mode sends no OK statuses, and each sort call here ends in one
 * OnFinished. Further tests cover rule order, copying with attachments, when reported moves become
 * visible, broken conditions, failing actions, rules being read at Prepare, and passing events to
 * a main thread.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "FilterEngineFixture.h"

namespace qb::test {
namespace {

using ::testing::ElementsAre;

// Only the invoice matches, because "счет" finds "СЧЕТ №15" whatever the case; "hello" stays in
// inbox.
TEST_F(FilterEngineTest, FolderModeMovesMatchingMessagesAndReportsEachStep) {
    const auto invoice = AddMessage(inbox, Message().From("buh@corp.ru").Subj(W("СЧЕТ №15")).Size(4321));
    const auto other = AddMessage(inbox, Message().Subj("hello"));
    AddRule(W("Счета"), Contains("SUBJ", W("счет")), Actions({Action("move", "", folderA)}));

    engine.Prepare(0);
    engine.SortFolder(inbox);
    // After Stop the worker is released, so Worker() returns null at the end.
    engine.Stop();

    EXPECT_EQ(FolderOf(invoice), folderA);
    EXPECT_EQ(FolderOf(other), inbox);
    EXPECT_THAT(statuses, ElementsAre("Инициализация сортировщика писем - ОК", "Сортировка писем - OK"));
    EXPECT_EQ(finished, 1);
    // The reported info carries the message's own fields plus the caption of the rule that
    // matched.
    ASSERT_EQ(filtered.size(), 1u);
    EXPECT_EQ(filtered[0].FromEmail, "buh@corp.ru");
    EXPECT_EQ(filtered[0].MsgSize, 4321);
    EXPECT_EQ(filtered[0].FilterCaption, W("Счета"));
    EXPECT_EQ(filtered[0].Subj, W("СЧЕТ №15"));
    EXPECT_EQ(engine.Worker(), nullptr);
}

// The empty filter text would match anything, but folder B holds no messages. No filtered events
// occur, yet both statuses and one finish are still sent.
TEST_F(FilterEngineTest, EmptyFolderStillReportsAndFinishesOnce) {
    AddRule("all", "", Actions({Action("flag", "", 1)}));
    engine.Prepare(0);
    engine.SortFolder(folderB);
    EXPECT_THAT(statuses, ElementsAre("Инициализация сортировщика писем - ОК", "Сортировка писем - OK"));
    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(filtered.empty());
}

// Mode 1 sorts the given IDs in the order asked, and each SortMessage call adds its own finish, so
// two calls give 2.
TEST_F(FilterEngineTest, SingleMessageModeSortsOnlyThatMessageWithoutOkStatuses) {
    const auto first = AddMessage(inbox);
    const auto second = AddMessage(inbox);
    AddRule("all", "", Actions({Action("move", "", folderA)}));

    // Mode 1, unlike folder mode, sends neither the initialisation status nor the completion
    // status.
    engine.Prepare(1);
    engine.SortMessage(second);
    engine.SortMessage(first);

    EXPECT_EQ(FolderOf(first), folderA);
    EXPECT_EQ(FolderOf(second), folderA);
    EXPECT_TRUE(statuses.empty());
    EXPECT_EQ(finished, 2);
    EXPECT_EQ(filtered.size(), 2u);
}

TEST_F(FilterEngineTest, EveryMatchingRuleActsInTurnOnTheSameMessage) {
    const auto m = AddMessage(inbox, Message().From("boss@corp.ru"));
    AddRule("to A", Contains("FROMEMAIL", "boss"), Actions({Action("move", "", folderA)}));
    AddRule("never", Contains("FROMEMAIL", "nobody"), Actions({Action("move", "", inbox)}));
    // The conditions see the values the message query read, not the folder after the move.
    AddRule("read", Cond('i', "", "FOLDER_ID", "=", std::to_string(inbox)), Actions({Action("flag", "", 257)}));

    engine.Prepare(1);
    engine.SortMessage(m);

    // "read" still fires after "to A" moved the message, because it tests the FOLDER_ID read
    // before the move. Its intvalue 257 stores READFLAG 1, the low byte.
    EXPECT_EQ(FolderOf(m), folderA);
    EXPECT_EQ(Scalar("select READFLAG from ZOLT$MESSAGES where ID = " + std::to_string(m)), 1);
    // Reports follow rule order. "never" matches nothing and sends no report.
    ASSERT_EQ(filtered.size(), 2u);
    EXPECT_EQ(filtered[0].FilterCaption, "to A");
    EXPECT_EQ(filtered[1].FilterCaption, "read");
}

// Actions in a rule run in list order, and operation names match without case ("MOVE"). The copy
// gets a new ID in A with both attachment rows, and the binary attachment holding NUL and 0xFF
// comes back byte for byte.
TEST_F(FilterEngineTest, CopyThenMoveLeavesACopyWithItsAttachmentsAndMovesTheOriginal) {
    const auto m = AddMessage(inbox, Message().Attchs("[a.txt:3]"));
    AddAttachment(m, "a.txt", "abc");
    AddAttachment(m, "b.bin", std::string("\0\x01\xff", 3));
    AddRule("copy+move", "", Actions({Action("copy", "", folderA), Action("MOVE", "", folderB)}));

    engine.Prepare(1);
    engine.SortMessage(m);

    EXPECT_EQ(FolderOf(m), folderB);
    ASSERT_EQ(CountIn(folderA), 1);
    const auto copy = Scalar("select ID from ZOLT$MESSAGES where FOLDER_ID = " + std::to_string(folderA));
    EXPECT_NE(copy, m);
    EXPECT_EQ(Scalar("select count(*) from ZOLT$ATTCHS where MESSAGE_ID = " + std::to_string(copy)), 2);
    db::Transaction tr(db);
    db::Statement q(tr, "select DATA from ZOLT$ATTCHS where MESSAGE_ID = :m and FILENAME = 'b.bin'");
    q.SetInt("m", copy);
    q.Execute();
    EXPECT_EQ(q.Field("DATA").AsText(), std::string("\0\x01\xff", 3));
}

TEST_F(FilterEngineTest, EveryReportedMatchIsAlreadyCommitted) {
    // Two more than kCommitEvery forces a commit boundary inside the run, so the check below
    // covers reports made both before and after it.
    AddMessages(inbox, TFilterEngineThread::kCommitEvery + 2);
    AddRule("move", "", Actions({Action("move", "", folderA)}));
    int visible = 0;
    // Reading from a separate transaction shows that each reported move is committed by the time
    // it is reported.
    engine.OnFiltered = [&](TFilterEngine&, TFilterInfo&) {
        ++visible;
        // Another transaction sees at least as many moved messages as were reported.
        EXPECT_GE(CountIn(folderA), visible);
    };

    engine.Prepare(0);
    engine.SortFolder(inbox);

    EXPECT_EQ(visible, TFilterEngineThread::kCommitEvery + 2);
    EXPECT_EQ(CountIn(inbox), 0);
}

// Copies placed into the folder being sorted are not sorted again: 2 originals plus 2 copies, two
// reports, and the run still ends with OK.
TEST_F(FilterEngineTest, CopyIntoTheFolderBeingSortedCopiesEachMessageOnce) {
    AddMessage(inbox, Message().Subj("one"));
    AddMessage(inbox, Message().Subj("two"));
    AddRule("dup", "", Actions({Action("copy", "", inbox)}));

    engine.Prepare(0);
    engine.SortFolder(inbox);

    EXPECT_EQ(CountIn(inbox), 4);
    EXPECT_EQ(filtered.size(), 2u);
    EXPECT_EQ(statuses.back(), "Сортировка писем - OK");
}

// READFLAG takes the low byte of intvalue: 1 gives 1, 257 gives 1, 256 gives 0. "delete" changes
// nothing, yet its rule still counts as a match and is reported.
TEST_F(FilterEngineTest, FlagWritesTheLowByteAndUnknownOperationsDoNothingButCount) {
    struct Case {
        std::string operation;
        std::int64_t value;
        int readFlag;
    };
    const Case cases[] = {{"flag", 1, 1}, {"FLAG", 257, 1}, {"Flag", 256, 0}, {"delete", 1, 0}};
    for (const Case& c : cases) {
        const auto m = AddMessage(inbox, Message().Subj(c.operation + std::to_string(c.value)));
        // Each rule matches its own message only.
        AddRule("r", Contains("SUBJ", c.operation + std::to_string(c.value)), Actions({Action(c.operation, "", c.value)}));
        // Clearing per case limits the size check to this message. Preparing again picks up the
        // rule just added.
        filtered.clear();
        engine.Prepare(1);
        engine.SortMessage(m);
        EXPECT_EQ(Scalar("select READFLAG from ZOLT$MESSAGES where ID = " + std::to_string(m)), c.readFlag)
            << c.operation << " " << c.value;
        EXPECT_EQ(filtered.size(), 1u) << c.operation;
    }
}

// Empty list, empty text, invalid JSON and a non-array "actions" all yield no actions, and status
// 0 makes the last rule inactive. The message stays put and nothing is reported or logged.
TEST_F(FilterEngineTest, RulesWithoutActionsMatchButAreNotReported) {
    const auto m = AddMessage(inbox);
    AddRule("empty list", "", Actions({}));
    AddRule("no actions", "", "");
    AddRule("not json", "", "{actions: move");
    AddRule("no array", "", R"({"actions":{"operation":"move","intvalue":1}})");
    AddRule("inactive", "", Actions({Action("move", "", folderA)}), 0);

    engine.Prepare(1);
    engine.SortMessage(m);

    EXPECT_EQ(FolderOf(m), inbox);
    EXPECT_TRUE(filtered.empty());
    EXPECT_TRUE(statuses.empty());
}

TEST_F(FilterEngineTest, FailingMoveAndCopyAreSilentAndAFailingFlagIsReported) {
    const auto m = AddMessage(inbox);
    // Folder 999999 does not exist: the foreign key refuses both statements.
    AddRule("bad", "", Actions({Action("move", "", 999999), Action("copy", "", 999999), Action("flag", "", 1)}));
    AddRule("bad flag", "", Actions({Action("flag", "", 1)}));
    engine.Prepare(1);
    engine.SortMessage(m);

    // The failed move and copy leave no trace and no status, but the flag after them in the same
    // rule still runs. Both rules are reported.
    EXPECT_EQ(FolderOf(m), inbox);
    EXPECT_EQ(Scalar("select READFLAG from ZOLT$MESSAGES where ID = " + std::to_string(m)), 1);
    EXPECT_EQ(filtered.size(), 2u);
    EXPECT_TRUE(statuses.empty());

    // A row locked by another transaction makes the flag statement fail.
    db::Transaction lock(db);
    // The uncommitted update holds the row while SortMessage runs, so each flag action fails and
    // logs an error. Rolling back afterwards frees the row.
    db::ExecuteImmediate(lock, "update ZOLT$MESSAGES set SUBJ = 'locked' where ID = " + std::to_string(m));
    filtered.clear();
    engine.SortMessage(m);
    lock.Rollback();
    ASSERT_EQ(statuses.size(), 2u);  // one per flag action
    EXPECT_EQ(statuses[0].rfind("Отметка о прочтении, ошибка: ", 0), 0u) << statuses[0];
    EXPECT_GT(statuses[0].size(), std::string("Отметка о прочтении, ошибка: ").size());
    // Rules are reported even when their flag action failed.
    EXPECT_EQ(filtered.size(), 2u);
    EXPECT_EQ(finished, 2);
}

// A rule whose condition cannot be decided is skipped; the rules after it and the
// messages after the current one are sorted as usual, and each broken rule is named
// once per Prepare. A runaway pattern counts as such a rule.
TEST_F(FilterEngineTest, ABrokenRuleIsSkippedAndNamedOncePerPrepare) {
    std::string hostileBody;
    // Forty lines of sixteen 'a' and a 'b' make "(a+)+$" backtrack heavily enough that the engine
    // gives up on that rule.
    for (int i = 0; i < 40; ++i) hostileBody += std::string(16, 'a') + "b\r\n";
    const auto first = AddMessage(inbox, Message().Subj("first").Body(hostileBody));
    const auto second = AddMessage(inbox, Message().Subj("second"));
    AddRule("mark", "", Actions({Action("flag", "", 1)}));
    AddRule("unbalanced", Contains("SUBJ", "(unbalanced"), Actions({Action("move", "", folderA)}));
    // The "?" operator takes a formula, and this one divides by zero, so the condition cannot be
    // decided.
    AddRule("formula", Cond('i', "", "MSGSIZE", "?", "1 div 0 = 1"), Actions({Action("move", "", folderA)}));
    AddRule("runaway", Contains("MSGBODY", "(a+)+$"), Actions({Action("move", "", folderA)}));
    AddRule("second to B", Contains("SUBJ", "second"), Actions({Action("move", "", folderB)}));

    engine.Prepare(0);
    engine.SortFolder(inbox);

    // "mark", which comes before the broken rules, flags both messages. "second to B", after them,
    // still moves second. first stays because no working move rule matches it.
    for (auto m : {first, second}) EXPECT_EQ(Scalar("select READFLAG from ZOLT$MESSAGES where ID = " + std::to_string(m)), 1);
    EXPECT_EQ(FolderOf(first), inbox);
    EXPECT_EQ(FolderOf(second), folderB);
    // Three reports: "mark" on each message, plus "second to B".
    EXPECT_EQ(filtered.size(), 3u);
    // Init, one line per broken rule (named once although two messages were sorted), then the
    // final OK.
    ASSERT_EQ(statuses.size(), 5u);
    EXPECT_EQ(statuses[0], "Инициализация сортировщика писем - ОК");
    const char* broken[] = {"unbalanced", "formula", "runaway"};
    for (int i = 0; i < 3; ++i) {
        const std::string head = std::string("Правило \"") + broken[i] + "\" пропущено, условие не проверено: ";
        EXPECT_EQ(statuses[1 + i].rfind(head, 0), 0u) << statuses[1 + i];
        EXPECT_GT(statuses[1 + i].size(), head.size());
    }
    // The runaway rule's line, the third broken one, carries its own reason text.
    EXPECT_NE(statuses[3].find("поиск слишком сложен"), std::string::npos) << statuses[3];
    EXPECT_EQ(statuses[4], "Сортировка писем - OK");
    EXPECT_EQ(finished, 1);

    // Single-message mode: one line per broken rule for the whole run, not per message.
    statuses.clear();
    engine.Prepare(1);
    engine.SortMessage(second);
    engine.SortMessage(second);
    // Only "unbalanced" and "formula" fail on second, whose empty body does not trip the runaway
    // pattern. Each is named once across both calls.
    EXPECT_EQ(statuses.size(), 2u);
    EXPECT_EQ(finished, 3);
}

// Prepare reads the rule set, so a rule added after it has no effect until the next Prepare.
TEST_F(FilterEngineTest, RulesAreReadAtPrepare) {
    const auto m = AddMessage(inbox);
    engine.Prepare(1);
    AddRule("late", "", Actions({Action("move", "", folderA)}));
    engine.SortMessage(m);
    EXPECT_EQ(FolderOf(m), inbox);
    engine.Prepare(1);
    engine.SortMessage(m);
    EXPECT_EQ(FolderOf(m), folderA);
}

TEST_F(FilterEngineTest, ConditionsSeeBodyAndReadFlagAndCombineByBlocks) {
    const auto plain = AddMessage(inbox, Message().Subj("x").Body("please pay the invoice"));
    const auto read = AddMessage(inbox, Message().Subj("x").Body("invoice"));
    db::Transaction tr(db);
    db::ExecuteImmediate(tr, "update ZOLT$MESSAGES set READFLAG = 1 where ID = " + std::to_string(read));
    tr.Commit();
    // A nested block: x 07, the join word "and" with 09, its items, and 0B closing it. Inside,
    // READFLAG = 0 and a body match are joined by "and".
    const std::string block = "x\x07" "and\x09" + Items({Cond('i', "", "READFLAG", "=", "0"),
                                                         Contains("MSGBODY", "INVOICE", "and")}) + "\x0B";
    AddRule("unread invoices", Items({Contains("SUBJ", "x"), block}), Actions({Action("move", "", folderA)}));

    engine.Prepare(0);
    engine.SortFolder(inbox);

    // plain passes every condition. read fails READFLAG = 0 and stays, though its body also
    // contains invoice.
    EXPECT_EQ(FolderOf(plain), folderA);
    EXPECT_EQ(FolderOf(read), inbox);
}

// SortMessage before any Prepare logs the error and still finishes. With Database null, Prepare
// logs the missing connection without finishing, and SortFolder logs it again and finishes, for 2.
TEST_F(FilterEngineTest, WithoutPrepareOrDatabaseTheCallReportsAnError) {
    engine.SortMessage(1);
    ASSERT_EQ(statuses.size(), 1u);
    EXPECT_EQ(statuses[0], "Сортировщик писем не подготовлен");
    EXPECT_EQ(finished, 1);

    statuses.clear();
    engine.Database = nullptr;
    engine.Prepare(0);
    ASSERT_NE(engine.Worker(), nullptr);
    engine.SortFolder(inbox);
    EXPECT_THAT(statuses, ElementsAre("Не задано подключение к базе данных", "Не задано подключение к базе данных"));
    EXPECT_EQ(finished, 2);
}

TEST_F(FilterEngineTest, MainThreadHandOverCarriesStatusAndFinishedButNotFiltered) {
    AddMessage(inbox);
    AddRule("all", "", Actions({Action("flag", "", 1)}));
    int handed = 0;
    // Only status and finish events go through the hand-over, three here. OnFiltered is still
    // called directly, which is why filtered holds one entry.
    engine.RunOnMainThread = [&](const std::function<void()>& call) {
        ++handed;
        call();
    };
    engine.Prepare(0);
    engine.SortFolder(inbox);
    EXPECT_EQ(handed, 3);  // two statuses and the end
    EXPECT_EQ(filtered.size(), 1u);
}

}  // namespace
}  // namespace qb::test
