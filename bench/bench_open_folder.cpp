// Opens a folder of many messages in the mail frame and reports the time from
// selecting the folder to the first rows painted on screen, next to the same page query
// run alone, and the memory the process gained by opening the folder (and by reading
// every row, as scrolling to the end does).
//
//   bench_open_folder [WORKDIR] [COUNT]
// WORKDIR (default /tmp/qb-bench-folder) is wiped and holds the store; COUNT defaults to
// 100000. Runs on Qt's offscreen platform unless QT_QPA_PLATFORM says otherwise.
// QB_BENCH_ROUNDS (default 15) sets how often the folder is opened, more for a profiler.

#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "db/Connection.h"
#include "db/Statement.h"
#include "db/Transaction.h"
#include "mail/FoldersData.h"
#include "mail/MessageList.h"
#include "transport/MailBox.h"
#include "ui/mail/FolderTree.h"
#include "ui/mail/FolderTreeModel.h"
#include "ui/mail/FrameMail.h"
#include "ui/mail/MessageList.h"
#include "ui/mail/MessageListModel.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double residentMb() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// COUNT messages in the inbox with short bodies, one in ten with an attachment row, a
// third of them unread; written by the store itself in one block.
void fill(qb::db::Connection& db, std::int64_t inbox, int count) {
    qb::db::Transaction tr(db);
    qb::db::ExecuteImmediate(
        tr, "execute block as declare i integer = 0; declare id integer; begin "
            "while (i < " + std::to_string(count) + ") do begin "
            "id = gen_id(gen_zolt$messages_id, 1); "
            "insert into ZOLT$MESSAGES (id, folder_id, fromemail, toemail, subj, msgsize, createdt, readflag, "
            "msgid, msguidl, lines, msgbody) values (:id, " + std::to_string(inbox) + ", "
            "'Sender ' || mod(:i, 97) || ' <s' || mod(:i, 97) || '@example.org>', 'me@example.org' || ascii_char(13) "
            "|| ascii_char(10), 'Message number ' || :i || ' about the quarterly report', 2000 + mod(:i, 50000), "
            "dateadd(-:i minute to current_timestamp), iif(mod(:i, 3) = 0, 0, 1), :id || '@example.org', "
            "'uid' || :id, 'Subject: x' || ascii_char(13) || ascii_char(10) || ascii_char(13) || ascii_char(10) || "
            "'body', 'body'); "
            "if (mod(:i, 10) = 0) then insert into ZOLT$ATTCHS (message_id, filename, data) "
            "values (:id, 'file.pdf', 'data'); "
            "i = i + 1; end end");
    tr.Commit();
}

// Sets `painted` once the view has painted rows: the paint event is seen before the view
// paints, and a call queued then runs after it has.
class PaintWatch : public QObject {
public:
    PaintWatch(QWidget* viewport, const QAbstractItemModel& model) : model_(model) { viewport->installEventFilter(this); }
    bool paintSeen = false;
    bool painted = false;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint && model_.rowCount() > 0 && !paintSeen) {
            paintSeen = true;
            QMetaObject::invokeMethod(this, [this] { painted = true; }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    const QAbstractItemModel& model_;
};

// Handles events as they come, without sleeping between them.
void waitUntil(const bool& flag) {
    while (!flag) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string work = argc > 1 ? argv[1] : "/tmp/qb-bench-folder";
    const int count = argc > 2 ? std::atoi(argv[2]) : 100000;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    fs::remove_all(work);
    fs::create_directories(work);
    qb::db::ConnectionParams params = qb::bench::CreateBenchStore(work);
    qb::db::Connection db(params);
    qb::TBoxProperties box;
    box.Caption = "bench";
    const std::int64_t boxId = qb::CreateMailbox(db, box);
    std::int64_t inbox = 0;
    {
        qb::db::Transaction tr(db);
        qb::db::Statement q(tr, "select id from ZOLT$FOLDERS where folder_type = 1 and box_id = " +
                                    std::to_string(boxId));
        q.Execute();
        inbox = q.Field("ID").AsInt64();
    }
    auto start = Clock::now();
    fill(db, inbox, count);
    std::printf("store: %d messages written in %.1f s\n", count, msSince(start) / 1000);

    // The page query alone: the first page, newest first, as the list reads it. It is
    // timed in the same rounds as the folder's opening, so that both meet the store in
    // the same state (right after the rows are written it is still busy with them).
    std::vector<double> query;
    auto timeQuery = [&] {
        qb::mail::TMessagePager pager(db);
        const auto at = Clock::now();
        pager.Open({.folderId = inbox});
        const auto rows = pager.Fetch(qb::ui::TMessageListModel::kPageSize);
        query.push_back(msSince(at));
        return rows.size() == std::min<std::size_t>(count, qb::ui::TMessageListModel::kPageSize);
    };

    QApplication app(argc, argv);
    qb::ui::TframeMail frame;
    frame.SetDataBase(&db);
    frame.resize(1100, 700);
    frame.show();
    start = Clock::now();
    frame.SetUser(0);
    const double treeMs = msSince(start);
    QCoreApplication::processEvents();
    qb::ui::TFolderTreePane& tree = frame.Tree();
    qb::ui::TMessageListPane& list = frame.List();
    const QModelIndex inboxNode = tree.Model().FindFolder(inbox);
    const QModelIndex otherNode = tree.Model().FindFolder(inbox + 3);  // the trash: empty

    // Selecting the folder to its first painted rows, without the deliberate 200 ms
    // pause the frame makes before it reloads the list (the work itself), several times.
    std::vector<double> open, openList, switchNode;
    double before = 0, after = 0;
    const int rounds = qEnvironmentVariableIsEmpty("QB_BENCH_ROUNDS") ? 15 : qEnvironmentVariableIntValue("QB_BENCH_ROUNDS");
    for (int i = 0; i < rounds; ++i) {
        if (!timeQuery()) return 1;
        tree.setCurrentIndex(otherNode);
        frame.FolderTimer().stop();
        frame.OpenMessages();
        QCoreApplication::processEvents();
        if (i == 0) before = residentMb();
        PaintWatch watch(list.viewport(), list.Model());
        start = Clock::now();
        tree.setCurrentIndex(inboxNode);
        frame.FolderTimer().stop();
        switchNode.push_back(msSince(start));
        const auto listStart = Clock::now();
        frame.OpenMessages();
        openList.push_back(msSince(listStart));
        waitUntil(watch.painted);
        open.push_back(msSince(start));
        if (i == 0) after = residentMb();
    }
    // The same work with the list laid out and painted at once, as soon as it is open,
    // instead of when the event loop gets to it.
    std::vector<double> direct;
    for (int i = 0; i < 7; ++i) {
        tree.setCurrentIndex(otherNode);
        frame.FolderTimer().stop();
        frame.OpenMessages();
        QCoreApplication::processEvents();
        start = Clock::now();
        tree.setCurrentIndex(inboxNode);
        frame.FolderTimer().stop();
        frame.OpenMessages();
        list.doItemsLayout();
        list.viewport()->repaint();
        direct.push_back(msSince(start));
    }
    std::printf("  the list opened, laid out and painted at once: %.2f ms (%.2f x the query)\n", median(direct),
                median(direct) / median(query));
    // Repainting the list alone, and the whole frame.
    std::vector<double> listPaint, framePaint;
    for (int i = 0; i < 7; ++i) {
        start = Clock::now();
        list.viewport()->repaint();
        listPaint.push_back(msSince(start));
        start = Clock::now();
        frame.repaint();
        framePaint.push_back(msSince(start));
    }
    std::printf("  repaint of the list alone %.2f ms, of the whole frame %.2f ms\n", median(listPaint),
                median(framePaint));
    // The same with the pause, as a click goes.
    tree.setCurrentIndex(otherNode);
    frame.FolderTimer().stop();
    frame.OpenMessages();
    QCoreApplication::processEvents();
    PaintWatch watch(list.viewport(), list.Model());
    start = Clock::now();
    tree.setCurrentIndex(inboxNode);
    waitUntil(watch.painted);
    const double withPause = msSince(start);

    // Every row read, as scrolling to the very end does.
    start = Clock::now();
    while (list.Model().canFetchMore({})) list.Model().fetchMore({});
    const double allRows = msSince(start);
    const double scrolled = residentMb();

    std::printf("folder tree with counts: %.1f ms\n", treeMs);
    std::printf("page query alone (%zu rows): median %.2f ms\n", qb::ui::TMessageListModel::kPageSize, median(query));
    std::printf("select folder -> first rows painted: median %.2f ms (%.2f x the query); the list's open "
                "(query and model) %.2f ms of it\n",
                median(open), median(open) / median(query), median(openList));
    std::printf("  switching the tree's node %.2f ms, painting %.2f ms\n", median(switchNode),
                median(open) - median(openList) - median(switchNode));
    std::printf("the same through a click, with the 200 ms pause: %.1f ms\n", withPause);
    std::printf("memory: %.1f MB before, %.1f MB with the folder open (+%.1f MB)\n", before, after, after - before);
    std::printf("all %d rows read: %.0f ms, %.1f MB (+%.1f MB)\n", list.Model().rowCount(), allRows, scrolled,
                scrolled - before);
    frame.StopJobs();
    return 0;
}
