/*
 * Tests for the journal window TfrmStatus and for TQtMainThread, which runs work on the UI thread
 * for other threads. The fixture gives a TframeMail a journal, and each test feeds events to it
 * through the frame's mail client, its filter engine, its handlers or a plain worker thread. It
 * then reads the lines back through texts(), which checks that each line is a time stamp, a tab
 * and a text. The tests cover line order across threads, stopping jobs that wait for the UI
 * thread, flattening of line breaks, keeping lines while the window is hidden, and the window's
 * layout.
 */
#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QThread>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "support/ui/UiTestSupport.h"
#include "rules/FilterEngine.h"
#include "text/Cp1251.h"
#include "transport/MailClient.h"
#include "transport/MailThread.h"
#include "transport/ZOLTMessage.h"
#include "ui/mail/FrameMail.h"
#include "ui/FrmStatus.h"
#include "ui/base/QtMainThread.h"
#include "ui/base/QtText.h"

namespace qb::ui {
namespace {

// The text of each line after its time stamp, checking the stamp on the way.
std::vector<std::string> texts(const TfrmStatus& journal) {
    // Hours have one or two digits, minutes and seconds two each, and the pattern is anchored at
    // both ends, so "9:05:07" passes while "12:00:00x" fails.
    static const QRegularExpression stamp(QStringLiteral("^\\d{1,2}:\\d\\d:\\d\\d$"));
    std::vector<std::string> out;
    for (const std::string& line : journal.Lines()) {
        // Only the first tab separates the stamp from the text, so a tab inside the text stays
        // part of the text, as the forged subject below relies on.
        const auto tab = line.find('\t');
        EXPECT_NE(tab, std::string::npos) << line;
        // A line without a tab has already failed the test and is left out, so the caller's
        // comparison fails as well.
        if (tab == std::string::npos) continue;
        EXPECT_TRUE(stamp.match(QString::fromStdString(line.substr(0, tab))).hasMatch()) << line;
        out.push_back(line.substr(tab + 1));
    }
    return out;
}

class JournalTest : public ::testing::Test {
protected:
    // Members are built in declaration order, journal before frame, so the pointer handed over
    // here is to a finished object; the frame is also destroyed first, so it never outlives its
    // journal.
    JournalTest() { frame.SetJournal(&journal); }
    TfrmStatus journal;
    TframeMail frame;
};

// A receive of box 7 that brings two messages, each moved by one rule, run as a real
// mail job on its own thread with the frame's client and engine wired to the journal:
// start, statuses and end are handed to the UI thread (the job waits), FETCH and FILTR
// are raised on the job's thread.
TEST_F(JournalTest, AReceiveOfTwoMessagesFromAWorkerThreadInOrder) {
    // These are the frame's own client and engine, so the callbacks below reach the same frame
    // handlers that turn events into journal lines.
    TMailClient& client = frame.Client;
    TFilterEngine& engine = frame.Engine;
    client.BoxId = 7;
    client.OnStart = [&](TMailClient& c) { journal.BoxStarted(c); };
    client.OnFinish = [&](TMailClient& c) { journal.BoxFinished(c); };
    client.OnStatus = [&](TMailClient& c, const std::string& text) { frame.OnStatus(c, text); };
    client.OnMessage = [&](TMailClient& c, TZOLTMessage& m) { frame.OnMessageInfo(c, m); };
    engine.OnStatus = [&](TFilterEngine& e, const std::string& text) { frame.OnFilterStatus(e, text); };
    engine.OnFiltered = [&](TFilterEngine& e, TFilterInfo& info) { frame.OnFilterInfo(e, info); };

    // Written by the job's thread and polled by the UI thread, hence atomic.
    std::atomic<bool> done{false};
    // The lambda is the job body and runs on the job's thread; while it waits on the UI thread for
    // start, statuses and finish, the test thread must keep pumping events or the job stays
    // blocked.
    client.StartJob(std::make_unique<TMailThread>(client, JobReceive, TJobSettings{}, [&](TMailThread& job) {
        job.DeliverStart();
        job.SetStatus(W("Подключение к серверу"));
        job.SetStatus(W("Новых писем: 2"));
        for (int i = 1; i <= 2; ++i) {
            TZOLTMessage m;
            m.FromEmail = W("Пётр <petr@example.ru>");
            m.Subject = W("Письмо ") + std::to_string(i);
            // The sizes 1000 and 2000 reappear in the expected FETCH and FILTR lines as "размер:
            // 1000 байт" and "размером 2000".
            m.Size = 1000 * i;
            job.DeliverMessage(m);
            engine.ReportStatus(W("Проверка правил"));
            TFilterInfo info{m.FromEmail, m.Size, W("В архив"), m.Subject};
            engine.ReportFiltered(info);
        }
        job.DeliverFinish();
        done = true;
    }));
    // Pumping events runs the handed-over deliveries; done only turns true after DeliverFinish has
    // returned.
    test::ProcessEventsUntil([&] { return done.load(); });
    client.WaitForJobs();
    // Lines posted from the job's thread that are still queued after the join are delivered here,
    // before the comparison.
    QCoreApplication::processEvents();

    // The journal order must match the order of the job's steps, although some lines are handed
    // over with a wait and others are posted.
    EXPECT_EQ(texts(journal),
              (std::vector<std::string>{
                  W("box_id=7 - начало работы"),
                  W("box_id=7: Подключение к серверу"),
                  W("box_id=7: Новых писем: 2"),
                  W("FETCH - Получено письмо от Пётр <petr@example.ru>, размер: 1000 байт, тема: \"Письмо 1\""),
                  W("Проверка правил"),
                  W("FILTR - Отсортировано письмо от Пётр <petr@example.ru> с темой \"Письмо 1\" размером 1000 "
                    "байт обработано правилом (\"В архив\")"),
                  W("FETCH - Получено письмо от Пётр <petr@example.ru>, размер: 2000 байт, тема: \"Письмо 2\""),
                  W("Проверка правил"),
                  W("FILTR - Отсортировано письмо от Пётр <petr@example.ru> с темой \"Письмо 2\" размером 2000 "
                    "байт обработано правилом (\"В архив\")"),
                  W("box_id=7 - конец работы"),
              }));
}

// At the end of the run a job may still be waiting for the UI thread; stopping the
// frame's jobs hands its events over instead of waiting for ever.
TEST_F(JournalTest, StoppingTheJobsAtTheEndLetsAWaitingJobFinish) {
    TMailClient& client = frame.Client;
    client.BoxId = 3;
    client.OnFinish = [&](TMailClient& c) { journal.BoxFinished(c); };
    client.StartJob(std::make_unique<TMailThread>(client, JobReceive, TJobSettings{},
                                                  [](TMailThread& job) { job.DeliverFinish(); }));
    // No events are pumped before the check, so the finish line can only be there if StopJobs ran
    // the waiting delivery itself.
    frame.StopJobs();
    EXPECT_EQ(texts(journal), (std::vector<std::string>{W("box_id=3 - конец работы")}));
}

TEST_F(JournalTest, LinesOfOneThreadKeepTheirOrder) {
    std::thread worker([&] {
        for (int i = 0; i < 200; ++i) journal.AddLine(std::to_string(i));
    });
    worker.join();
    // Lines from another thread arrive only through the event loop, so the test pumps until all
    // 200 are in.
    test::ProcessEventsUntil([&] { return journal.Lines().size() == 200; });
    const auto got = texts(journal);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(got[i], std::to_string(i));
}

// A subject or a server reply with line breaks cannot forge a line of the journal.
TEST_F(JournalTest, ATextWithLineBreaksStaysOnItsLine) {
    TMailClient client;
    client.BoxId = 2;
    TZOLTMessage m;
    m.FromEmail = "a@b";
    // The CR LF pair becomes one space and the fake stamp and tab stay inside the quoted subject,
    // so the journal still holds a single line.
    m.Subject = "hi\r\n12:00:00\tbox_id=2: forged";
    frame.OnMessageInfo(client, m);
    // A lone CR and a lone LF each become one space, which gives "reply with breaks".
    frame.OnStatus(client, "reply\rwith\nbreaks");
    EXPECT_EQ(texts(journal), (std::vector<std::string>{
                                  W("FETCH - Получено письмо от a@b, размер: 0 байт, тема: \"hi 12:00:00\tbox_id=2: forged\""),
                                  "box_id=2: reply with breaks"}));
}

TEST_F(JournalTest, HidingAndShowingAgainKeepsEveryLine) {
    EXPECT_FALSE(journal.isVisible());
    EXPECT_TRUE(journal.isWindow());
    // The journal is a top-level window with no parent and starts hidden.
    EXPECT_EQ(journal.parentWidget(), nullptr);
    TMailClient client;
    client.BoxId = 1;
    TFilterEngine engine;
    // A line added before the journal was ever shown must still appear later.
    frame.OnStatus(client, "before");
    frame.miJournalClick();
    EXPECT_TRUE(journal.isVisible());
    // Closing only hides the window; the lines that arrive while it is hidden, from the UI thread
    // and from a worker, must all be kept.
    journal.close();
    EXPECT_FALSE(journal.isVisible());
    frame.OnFilterStatus(engine, "while hidden");
    std::thread([&] { frame.OnFilterStatus(engine, "from a worker while hidden"); }).join();
    // Delivers the worker's posted line before the window is shown again.
    QCoreApplication::processEvents();
    frame.miJournalClick();
    EXPECT_TRUE(journal.isVisible());
    EXPECT_EQ(texts(journal), (std::vector<std::string>{"box_id=1: before", "while hidden", "from a worker while hidden"}));
}

TEST_F(JournalTest, TheJournalWindowAsDesigned) {
    auto* memo = journal.findChild<QPlainTextEdit*>(QStringLiteral("mmLog"));
    ASSERT_NE(memo, nullptr);
    EXPECT_TRUE(memo->isReadOnly());
    EXPECT_EQ(memo->frameShape(), QFrame::NoFrame);
    EXPECT_EQ(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_TRUE(journal.windowTitle().isEmpty());
    EXPECT_EQ(journal.size(), QSize(695, 445));
}

TEST(QtMainThreadTest, RunAndWaitReturnsTheWorksErrorToTheCaller) {
    TQtMainThread mainThread;
    std::atomic<bool> done{false};
    std::string caught;
    bool ranOnMain = false;
    std::thread worker([&] {
        try {
            // The work runs on mainThread's thread, and its exception is passed back to the
            // waiting worker and caught there.
            mainThread.RunAndWait([&] {
                ranOnMain = QThread::currentThread() == mainThread.thread();
                throw std::runtime_error("refused");
            });
        } catch (const std::exception& e) {
            caught = e.what();
        }
        done = true;
    });
    // RunAndWait blocks the worker until the UI thread runs the work, so events are pumped here
    // before the join.
    test::ProcessEventsUntil([&] { return done.load(); });
    worker.join();
    EXPECT_TRUE(ranOnMain);
    EXPECT_EQ(caught, "refused");
}

TEST(QtMainThreadTest, PostDoesNotWaitAndRunsInOrderOnTheMainThread) {
    TQtMainThread mainThread;
    std::vector<int> order;
    std::thread worker([&] {
        for (int i = 0; i < 3; ++i)
            mainThread.Post([&order, i] {
                if (QThread::currentThread() == QCoreApplication::instance()->thread()) order.push_back(i);
            });
    });
    // Post only queues, so the worker ends before any of the work has run.
    worker.join();  // returned while nothing has run yet
    EXPECT_TRUE(order.empty());
    test::ProcessEventsUntil([&] { return order.size() == 3; });
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
}

}  // namespace
}  // namespace qb::ui
