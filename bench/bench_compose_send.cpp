// "Отправить" in the composer with two attachments through the loopback Exim (STARTTLS,
// AUTH): how long the click itself holds the UI thread, how long it takes until the
// message is filed as sent (the MIME message, the outbox row with its attachment rows
// and the send, all off the UI thread), and the longest gap of a 10 ms timer on the UI
// thread meanwhile.
//
//   bench_compose_send [WORKDIR] [MB]
// MB (default 10) is the size of each attachment. WORKDIR (default /tmp/qb-bench-compose)
// is wiped and holds the servers and the store. Needs root (Exim runs from a generated
// config). Runs on Qt's offscreen platform unless QT_QPA_PLATFORM says otherwise.

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>

#include "BenchSupport.h"
#include "db/Connection.h"
#include "text/Cp1251.h"
#include "transport/MailBox.h"
#include "transport/MailClient.h"
#include "ui/base/QtMainThread.h"
#include "ui/mail/FrameMessage.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

}  // namespace

int main(int argc, char** argv) {
    const std::string work = argc > 1 ? argv[1] : "/tmp/qb-bench-compose";
    const std::size_t megabytes = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 10;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    fs::remove_all(work);
    fs::create_directories(work);
    const std::string servers = work + "/servers";
    auto env = qb::bench::StartServers(servers);

    qb::db::ConnectionParams params = qb::bench::CreateBenchStore(work);
    qb::db::Connection db(params);

    QApplication app(argc, argv);
    qb::ui::TQtMainThread mainThread;
    qb::TMailClient client;
    client.MainThread = &mainThread;
    client.Database = &db;
    client.TlsCaFile = env["QB_TEST_CA"];
    client.BoxId = qb::bench::CreateSendingMailbox(db, env, "bench@example.test");
    std::string error;
    if (!client.LoadBoxSettings(error)) {
        std::cerr << qb::Cp1251ToUtf8(error) << "\n";
        return 1;
    }

    std::mt19937 rng(7);
    const std::string folder = work + "/files";
    fs::create_directories(folder);
    for (const char* name : {"Отчёт за квартал.bin", "scan.bin"}) {
        std::string data(megabytes << 20, '\0');
        for (char& c : data) c = static_cast<char>(rng());
        std::ofstream(folder + "/" + name, std::ios::binary) << data;
    }

    qb::ui::TframeMessage* composer = qb::ui::TframeMessage::OpenNew(client, db);
    composer->findChild<QLineEdit*>(QStringLiteral("edTo"))->setText(QStringLiteral("to@example.test"));
    composer->findChild<QLineEdit*>(QStringLiteral("edSubj"))->setText(QString::fromUtf8("Отчёт за квартал"));
    composer->AddAttachmentFile(folder + "/Отчёт за квартал.bin");
    composer->AddAttachmentFile(folder + "/scan.bin");

    std::string last;
    std::atomic<bool> finished{false};
    client.OnStatus = [&](qb::TMailClient&, const std::string& t) {
        last = qb::Cp1251ToUtf8(t);
        std::cerr << last << "\n";
    };
    client.OnAfterReceive = [&](qb::TMailClient&) { finished = true; };

    // The UI thread's pulse: the longest time between two ticks of a 10 ms timer.
    QElapsedTimer pulse;
    qint64 longestGap = 0;
    QTimer tick;
    tick.setInterval(10);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longestGap = std::max(longestGap, pulse.restart());
    });

    const auto composeStart = Clock::now();
    const std::size_t composed = composer->Draft().Compose().size();
    const double compose = secondsSince(composeStart);

    const auto start = Clock::now();
    composer->findChild<QToolButton*>(QStringLiteral("btnSendMessage"))->click();
    const double click = secondsSince(start);
    pulse.start();
    tick.start();
    while (!finished) app.processEvents(QEventLoop::WaitForMoreEvents, 50);
    const double total = secondsSince(start);
    tick.stop();
    client.WaitForJobs();

    std::cout << "last status: " << last << "\n"
              << "two attachments of " << megabytes << " MB each\n"
              << "the message alone (" << composed / 1024 << " KB) is composed in " << compose * 1000 << " ms\n"
              << "UI thread held by the click: " << click * 1000 << " ms\n"
              << "click to filed as sent: " << total * 1000 << " ms\n"
              << "longest UI gap while the job ran: " << longestGap << " ms\n";
    qb::bench::StopServers(servers);
    return 0;
}
