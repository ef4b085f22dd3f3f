// Sorting while another attachment (another copy of the program, another machine on a
// shared store) holds a change to the same message.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "FilterEngineFixture.h"

namespace qb::test {
namespace {

TEST_F(FilterEngineTest, AnActionWaitsForABriefWriterAndALastingConflictIsToldInWords) {
    const auto brief = AddMessage(inbox, Message().Subj("invoice 1"));
    const auto lasting = AddMessage(inbox, Message().Subj("invoice 2"));
    AddRule("invoices", Contains("SUBJ", "invoice"), Actions({Action("move", "", folderA), Action("flag", "", 1)}));

    // A second connection's open transaction updates the first message's row, so the engine's
    // change to that row has to wait for it.
    db::Connection other(params);
    db::Transaction briefWriter(other);
    db::ExecuteImmediate(briefWriter, "update ZOLT$MESSAGES set STATUS = 1 where ID = " + std::to_string(brief));
    // The commit comes 50 ms later on another thread, so the sort succeeds only if the action
    // waits for the writer instead of failing at once.
    auto commitSoon = std::async(std::launch::async, [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        briefWriter.Commit();
    });
    engine.Prepare(1);
    engine.SortMessage(brief);
    commitSoon.get();
    EXPECT_EQ(FolderOf(brief), folderA);
    EXPECT_EQ(Scalar("select READFLAG from ZOLT$MESSAGES where ID = " + std::to_string(brief)), 1);
    // The streamed statuses.front() runs only when the expectation fails, that is when statuses is
    // not empty.
    EXPECT_TRUE(statuses.empty()) << statuses.front();

    db::Transaction lastingWriter(other);
    db::ExecuteImmediate(lastingWriter, "update ZOLT$MESSAGES set STATUS = 1 where ID = " + std::to_string(lasting));
    // This writer is rolled back only after SortMessage returns, so the conflict lasts through the
    // engine's whole wait; the failed move is silent and the flag action reports it.
    engine.SortMessage(lasting);
    lastingWriter.Rollback();
    EXPECT_EQ(FolderOf(lasting), inbox);  // a move that fails stays silent
    EXPECT_THAT(statuses, ::testing::ElementsAre("Отметка о прочтении, ошибка: Данные изменяет другое подключение к "
                                                 "базе (другая копия программы или другой компьютер), повторите позже"));
}

}  // namespace
}  // namespace qb::test
