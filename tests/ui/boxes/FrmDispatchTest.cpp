// The mail dispatcher over a real store and the loopback Dovecot: the rows of a listing
// with the flags, the waiting state, a close during the listing, and the flag commands.

#include <gtest/gtest.h>

#include <QAction>
#include <QHeaderView>
#include <QMenuBar>
#include <QTest>
#include <QToolButton>

#include <atomic>
#include <thread>

#include <nlohmann/json.hpp>

#include "support/TestMaildir.h"
#include "support/TestServers.h"
#include "support/TestStore.h"
#include "support/ui/UiTestSupport.h"
#include "text/Cp1251.h"
#include "transport/MailBox.h"
#include "transport/MailClient.h"
#include "ui/base/QtMainThread.h"
#include "ui/base/QtText.h"
#include "ui/boxes/DispatchList.h"
#include "ui/boxes/DispatchModel.h"
#include "ui/boxes/FrmDispatch.h"
#include "ui/boxes/WaitingPanel.h"

namespace qb::ui {
namespace {

// A minimal message with fixed From and To headers. The From value is what the listing shows in
// column 4.
std::string Message(const std::string& subject) {
    return "From: Sender <sender@example.org>\r\nTo: box@localhost\r\nSubject: " + subject + "\r\n\r\nHello\r\n";
}

// Each test gets a store, a TMailClient whose status lines are kept as UTF-8 and also handed to
// onStatus, and a dispatcher window bound to that client. Tests set onStatus to act in the middle
// of a listing.
class DispatchTest : public test::StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        client.MainThread = &mainThread;
        client.Database = &db;
        client.OnStatus = [this](TMailClient&, const std::string& text) {
            // Status text arrives in Cp1251 and is converted, so tests compare it with UTF-8
            // literals.
            status.push_back(Cp1251ToUtf8(text));
            if (onStatus) onStatus(status.back());
        };
        dialog.SetClient(&client);
    }
    void TearDown() override {
        // The window is hidden and the jobs are waited for, so no job still runs when the
        // fixture's members are destroyed.
        dialog.hide();
        client.WaitForJobs();
    }

    // A mailbox of `user` on the loopback POP3 server, the client pointed at it.
    void UseBox(const std::string& user) {
        TBoxProperties box;
        box.Caption = user;
        box.Email = user + "@localhost";
        box.Server.POP3Host = "127.0.0.1";
        box.Server.POP3Port = test::ServerVar("QB_POP3_PORT");
        box.Server.User = user;
        box.Server.Password = "pw-" + user;
        // CreateMailbox returns the id the client loads its settings from. On failure
        // LoadBoxSettings fills `error` with the reason.
        client.BoxId = CreateMailbox(db, box);
        std::string error;
        ASSERT_TRUE(client.LoadBoxSettings(error)) << error;
    }
    // Shows the window and hands the listings' events over until their jobs have ended
    // (a job's last status line comes after its rows; a listing may start another).
    void ShowAndWait() {
        dialog.show();
        // A helper thread blocks in WaitForJobs while this thread processes the events that
        // deliver the jobs' rows and status. The loop repeats while the window reports a listing,
        // for example one started by showing it again.
        do {
            std::atomic<bool> ended{false};
            std::thread waiter([&] {
                client.WaitForJobs();
                ended = true;
            });
            // `ended` is atomic because the helper thread sets it and this thread reads it.
            test::ProcessEventsUntil([&] { return ended.load(); });
            waiter.join();
        } while (dialog.Listing());
    }
    QAction* action(const char* name) {
        // Actions are found by their object name, so renaming an action breaks these tests.
        auto* a = dialog.findChild<QAction*>(QString::fromLatin1(name));
        EXPECT_NE(a, nullptr) << name;
        return a;
    }
    // One value for each row, in the order of dialog.Rows().
    std::vector<int> flags(TDispatchFlag flag) {
        std::vector<int> out;
        for (const auto& row : dialog.Rows()) out.push_back(row.Flag(flag));
        return out;
    }
    QString cell(int row, int column) {
        return dialog.List().model()->index(row, column).data().toString();
    }
    // Waiting means three things at once: the panel is visible, its animation runs, and the list
    // is disabled.
    bool waiting() const {
        return dialog.WaitingPanel().isVisible() && dialog.WaitingPanel().Animating() &&
               !dialog.List().isEnabled();
    }

    TQtMainThread mainThread;
    TMailClient client;
    TfrmDispatch dialog;
    std::vector<std::string> status;
    std::function<void(const std::string&)> onStatus;
};

TEST_F(DispatchTest, ListsTheServerWithStoredMessagesMarkedReadWhileItWaits) {
    test::ClearMaildir("disp3");
    // Three messages are received and stored before the listing, and a fourth arrives only on the
    // server. Only the stored three should come out marked read.
    for (int i = 1; i <= 3; ++i) test::Deliver("disp3", std::to_string(i) + ".m", Message("old" + std::to_string(i)));
    UseBox("disp3");
    // A full receive cycle of prepare, run and release stores messages 1 to 3 in the box.
    client.PrepareReceive();
    client.RunPrepared();
    client.ReleasePrepared();
    test::Deliver("disp3", "4.m", Message("new"));
    // Cleared, so only the listing's own status lines are counted.
    status.clear();

    std::vector<bool> waitingSeen;
    // The waiting state is sampled at every status line. Four true values mean the panel stayed up
    // through the last line, which comes after the rows.
    onStatus = [&](const std::string&) { waitingSeen.push_back(waiting()); };
    ShowAndWait();

    EXPECT_EQ(dialog.windowTitle(), U("Диспетчер писем"));
    ASSERT_EQ(status.size(), 4u);
    EXPECT_EQ(status.back(), "Получение списка писем - - OK");
    EXPECT_EQ(waitingSeen, std::vector<bool>(4, true));
    EXPECT_FALSE(dialog.WaitingPanel().isVisible());
    EXPECT_FALSE(dialog.WaitingPanel().Animating());
    EXPECT_TRUE(dialog.List().isEnabled());

    const auto* model = dialog.List().model();
    ASSERT_EQ(model->rowCount(), 4);
    const char* captions[] = {"№", "Прочитано", "Получить", "Удалить", "От", "Кому", "Тема", "Создано"};
    const int widths[] = {80, 68, 62, 56, 208, 208, 208, 92};
    for (int c = 0; c < 8; ++c) {
        EXPECT_EQ(model->headerData(c, Qt::Horizontal).toString(), U(captions[c]));
        // At least the given width, and wide enough for the caption.
        const int width = dialog.List().header()->sectionSize(c);
        EXPECT_GE(width, widths[c]) << c;
        // The width must exceed the caption's pixel advance, so no header text is cut off.
        EXPECT_GT(width, dialog.List().header()->fontMetrics().horizontalAdvance(U(captions[c]))) << c;
    }
    for (int r = 0; r < 4; ++r) {
        EXPECT_EQ(cell(r, 0), QString::number(r + 1));
        // The Прочитано and Создано cells carry no text. The flags themselves are checked through
        // Rows() below.
        EXPECT_TRUE(cell(r, 1).isEmpty());
        EXPECT_EQ(cell(r, 4), QStringLiteral("Sender <sender@example.org>"));
        EXPECT_TRUE(cell(r, 7).isEmpty());
    }
    EXPECT_EQ(cell(3, 6), QStringLiteral("new"));
    // Only the fourth message, delivered after the receive, is unread.
    EXPECT_EQ(flags(TDispatchFlag::Read), (std::vector<int>{1, 1, 1, 0}));
    EXPECT_EQ(flags(TDispatchFlag::Receive), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(flags(TDispatchFlag::Delete), (std::vector<int>{0, 0, 0, 0}));
}

TEST_F(DispatchTest, ClosingDuringTheListingCancelsItWithoutRowsAndShowingAgainListsAfresh) {
    test::ClearMaildir("disp4");
    for (int i = 1; i <= 3; ++i) test::Deliver("disp4", std::to_string(i) + ".m", Message("m" + std::to_string(i)));
    UseBox("disp4");
    onStatus = [&](const std::string& text) {
        // The window closes as the listing's OK line arrives, so its result is dropped, no rows
        // appear, and the job's last line is the cancel line.
        if (text == "Получение списка писем - - OK") dialog.close();
    };
    ShowAndWait();
    EXPECT_EQ(status.back(), "Прервано пользователем");
    EXPECT_TRUE(dialog.Rows().empty());

    // Shown again while the cancelled listing still winds down: that one's result is
    // dropped and a new listing fills the rows.
    status.clear();
    bool reopened = false;
    onStatus = [&](const std::string& text) {
        // `reopened` makes only the first OK line close and reopen the window, so the second
        // listing runs to its end undisturbed.
        if (text == "Получение списка писем - - OK" && !reopened) {
            reopened = true;
            dialog.close();
            dialog.show();
        }
    };
    ShowAndWait();
    // Exactly one cancel line: the first listing's. The new listing ends with OK and fills all
    // three rows.
    EXPECT_EQ(std::count(status.begin(), status.end(), "Прервано пользователем"), 1);
    EXPECT_EQ(status.back(), "Получение списка писем - - OK");
    EXPECT_EQ(dialog.Rows().size(), 3u);
    EXPECT_FALSE(dialog.WaitingPanel().isVisible());
}

// A listing result in the shape ShowListing reads: a "headers" array with rows numbered 1 to 3,
// all marked read and none marked to receive or delete.
nlohmann::json ThreeHeaders() {
    nlohmann::json headers = nlohmann::json::array();
    for (int n = 1; n <= 3; ++n)
        headers.push_back({{"number", n}, {"read", 1}, {"recieve", 0}, {"delete", 0}, {"FromMail", "a@b"},
                           {"ToMail", "c@d"}, {"subject", "s" + std::to_string(n)}});
    return {{"headers", headers}};
}

TEST_F(DispatchTest, FlagCommandsAndClicksSetAndClearTheFlags) {
    // With no client, showing the window starts no listing, so the rows come only from
    // ShowListing.
    dialog.SetClient(nullptr);  // no listing: the rows come straight from a result
    dialog.show();
    // An empty object gives no rows rather than an error.
    dialog.ShowListing(client, nlohmann::json::object());
    EXPECT_TRUE(dialog.Rows().empty());
    dialog.ShowListing(client, ThreeHeaders());
    TDispatchList& list = dialog.List();
    ASSERT_EQ(list.model()->rowCount(), 3);

    // Selects whole rows by index after clearing the earlier selection.
    auto select = [&](std::initializer_list<int> rows) {
        list.clearSelection();
        for (int r : rows)
            list.selectionModel()->select(list.model()->index(r, 0),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    };
    select({0, 2});
    action("miSelectedSetDelete")->trigger();
    EXPECT_EQ(flags(TDispatchFlag::Delete), (std::vector<int>{1, 0, 1}));
    // A set command on rows already set changes nothing.
    action("miSelectedSetDelete")->trigger();  // set stays set
    EXPECT_EQ(flags(TDispatchFlag::Delete), (std::vector<int>{1, 0, 1}));
    // Global commands act on every row, whatever is selected.
    action("miGlobalSetReceive")->trigger();
    EXPECT_EQ(flags(TDispatchFlag::Receive), (std::vector<int>{1, 1, 1}));
    action("miGlobalClearDelete")->trigger();
    action("miGlobalClearRead")->trigger();
    EXPECT_EQ(flags(TDispatchFlag::Delete), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(flags(TDispatchFlag::Read), (std::vector<int>{0, 0, 0}));
    // Single letters act on the selected rows: Z for read, X for receive, C for delete.
    EXPECT_EQ(action("miSelectedSetRead")->shortcut(), QKeySequence(Qt::Key_Z));
    EXPECT_EQ(action("miSelectedSetReceive")->shortcut(), QKeySequence(Qt::Key_X));
    EXPECT_EQ(action("miSelectedSetDelete")->shortcut(), QKeySequence(Qt::Key_C));

    // A click on a flag cell toggles that flag of the row; with Ctrl or Shift it only selects.
    auto click = [&](int row, int column, Qt::KeyboardModifiers modifiers) {
        // The click lands at the cell's centre, in viewport coordinates.
        const QRect r = list.visualRect(list.model()->index(row, column));
        QTest::mouseClick(list.viewport(), Qt::LeftButton, modifiers, r.center());
    };
    click(1, TDispatchModel::colDelete, Qt::NoModifier);
    EXPECT_EQ(flags(TDispatchFlag::Delete), (std::vector<int>{0, 1, 0}));
    // A second plain click on the same cell clears the flag again.
    click(1, TDispatchModel::colDelete, Qt::NoModifier);
    EXPECT_EQ(flags(TDispatchFlag::Delete), (std::vector<int>{0, 0, 0}));
    click(0, TDispatchModel::colRead, Qt::ControlModifier);
    click(2, TDispatchModel::colRead, Qt::ShiftModifier);
    EXPECT_EQ(flags(TDispatchFlag::Read), (std::vector<int>{0, 0, 0}));
    // A click outside the flag columns changes no flag.
    click(2, TDispatchModel::colSubject, Qt::NoModifier);
    EXPECT_EQ(flags(TDispatchFlag::Read), (std::vector<int>{0, 0, 0}));

    // Sorting by "№" goes by number, both ways.
    list.sortByColumn(TDispatchModel::colNumber, Qt::DescendingOrder);
    // Descending order puts number 3 in the first row.
    EXPECT_EQ(cell(0, 0), QStringLiteral("3"));
    list.sortByColumn(TDispatchModel::colNumber, Qt::AscendingOrder);
    EXPECT_EQ(cell(0, 0), QStringLiteral("1"));
}

}  // namespace
}  // namespace qb::ui
