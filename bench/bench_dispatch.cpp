// Lists a POP3 mailbox of 5,000 messages in the mail dispatcher and reports the time from
// showing the window to its last row, next to the bare exchange the listing rests on
// (log in, LIST, TOP i 0 for every line, QUIT) timed in the same run against the same
// server: one TOP after another, with as many outstanding as the listing keeps, and that
// again with the UIDL the listing sends to tell the messages stored already.
//
//   bench_dispatch [WORKDIR] [COUNT] [ROUNDS]
// WORKDIR (default /tmp/qb-bench-dispatch) is wiped and holds the servers and the store;
// COUNT defaults to 5000, ROUNDS (each lists both ways, alternating) to 5. Needs root (the
// maildir belongs to the mail user). Runs on Qt's offscreen platform unless
// QT_QPA_PLATFORM says otherwise.

#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "db/Connection.h"
#include "transport/MailClient.h"
#include "transport/Pop3Client.h"
#include "ui/base/QtMainThread.h"
#include "ui/boxes/FrmDispatch.h"

namespace fs = std::filesystem;

namespace {

// Headers as mail from the wild has them: a few Received lines, encoded names and
// subjects, several recipients; a short body.
std::string MakeMessage(std::mt19937& rng, int i) {
    std::string m;
    for (int r = 0; r < 3 + static_cast<int>(rng() % 4); ++r)
        m += "Received: from relay" + std::to_string(r) + ".example.org (relay" + std::to_string(r) +
             ".example.org [192.0.2." + std::to_string(r + 1) + "])\n\tby mx.example.net with ESMTPS id " +
             std::to_string(rng()) + "\n\tfor <bench@localhost>; Tue, 1 Dec 2026 10:00:00 +0300\n";
    m += "From: =?windows-1251?B?yOLg7SDP5fLw7uI=?= <s" + std::to_string(i % 97) + "@example.org>\n";
    m += "To: bench@localhost, \"Second, Person\" <second@example.org>, third@example.org\n";
    m += "Subject: =?koi8-r?B?89fPxMvB?= number " + std::to_string(i) + "\n";
    m += "Date: Tue, 1 Dec 2026 10:00:00 +0300\nMessage-ID: <" + std::to_string(i) +
         "@bench.example.org>\nMIME-Version: 1.0\nContent-Type: text/plain; charset=us-ascii\n\n";
    m += qb::bench::Base64Lines(rng, 2000 + rng() % 20000);
    return m;
}

void FillMaildir(const std::string& maildir, int uid, int count) {
    std::mt19937 rng(20261213);
    for (int i = 1; i <= count; ++i) {
        const std::string m = MakeMessage(rng, i);
        const std::size_t w = m.size() + static_cast<std::size_t>(std::count(m.begin(), m.end(), '\n'));
        const std::string name = maildir + "/cur/" + std::to_string(i) + ".M" + std::to_string(i) +
                                 "P1.bench,S=" + std::to_string(m.size()) + ",W=" + std::to_string(w) + ":2,";
        std::ofstream(name, std::ios::binary) << m;
        if (chown(name.c_str(), uid, uid) != 0) throw std::runtime_error("chown");
    }
}

// The bare exchange: what any POP3 client has to do to see every message's headers,
// one TOP after another, or with `window` of them outstanding as the listing keeps them.
// With `uidl`, also the UIDL the listing sends to tell the messages already stored.
double BareListing(const std::string& port, int expected, int window, bool uidl = false) {
    QElapsedTimer t;
    t.start();
    qb::TPop3Client pop(qb::Pop3Settings{"127.0.0.1", port, "bench", "pw-bench"});
    if (!pop.Login()) throw std::runtime_error("login: " + pop.SocketError());
    std::vector<std::string> lines;
    if (!pop.List(lines)) throw std::runtime_error("LIST");
    std::vector<std::string> uids;
    if (uidl && !pop.Uidl(uids)) throw std::runtime_error("UIDL");
    std::vector<int> positions(lines.size());
    std::iota(positions.begin(), positions.end(), 1);
    int read = 0;
    pop.TopMany(positions, 0, window, [&](std::size_t, bool ok, std::vector<std::string>&) {
        read += ok ? 1 : 0;
        return true;
    });
    pop.Quit();
    if (read != expected) throw std::runtime_error("TOP");
    return t.nsecsElapsed() / 1e9;
}

// Shows the dispatcher and waits for its rows; the window is hidden again after.
double DispatcherListing(qb::ui::TfrmDispatch& dialog, int expected) {
    QElapsedTimer t;
    t.start();
    QEventLoop loop;
    QObject::connect(&dialog, &qb::ui::TfrmDispatch::listingEnded, &loop, &QEventLoop::quit);
    dialog.show();
    loop.exec();
    const double sec = t.nsecsElapsed() / 1e9;
    if (static_cast<int>(dialog.Rows().size()) != expected) throw std::runtime_error("rows");
    dialog.hide();
    return sec;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const std::string work = argc > 1 ? argv[1] : "/tmp/qb-bench-dispatch";
    const int count = argc > 2 ? std::atoi(argv[2]) : 5000;
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 5;
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    fs::remove_all(work);
    fs::create_directories(work);
    const std::string servers = work + "/servers";
    auto env = qb::bench::StartServers(servers);
    FillMaildir(env["QB_MAIL_HOMES"] + "/bench/Maildir", std::stoi(env["QB_MAIL_UID"]), count);
    const std::string port = env["QB_POP3_PLAIN_PORT"];

    qb::db::ConnectionParams params = qb::bench::CreateBenchStore(work);
    qb::db::Connection db(params);

    QApplication app(argc, argv);
    qb::ui::TQtMainThread mainThread;
    qb::TMailClient client;
    client.MainThread = &mainThread;
    client.Database = &db;
    client.BoxId = qb::bench::CreateReceivingMailbox(db, "bench", port, 0, "bench", "pw-bench");
    std::string error;
    if (!client.LoadBoxSettings(error)) throw std::runtime_error(error);
    qb::ui::TfrmDispatch dialog;
    dialog.SetClient(&client);

    // The first pass over the maildir makes Dovecot's index; neither side is timed on it.
    BareListing(port, count, 1);
    // The same window of outstanding TOP commands as the listing's (Dovecot announces
    // PIPELINING).
    constexpr int kWindow = 16;
    std::vector<double> bare, pipelined, withUidl, ours;
    for (int r = 0; r < rounds; ++r) {
        bare.push_back(BareListing(port, count, 1));
        pipelined.push_back(BareListing(port, count, kWindow));
        withUidl.push_back(BareListing(port, count, kWindow, true));
        ours.push_back(DispatcherListing(dialog, count));
    }
    const double b = Median(bare), p = Median(pipelined), u = Median(withUidl), o = Median(ours);
    std::printf("messages: %d, rounds: %d (medians)\n", count, rounds);
    std::printf("bare LIST + TOP, one by one:          %.3f s, %.0f msg/s\n", b, count / b);
    std::printf("bare LIST + TOP, %d at a time:        %.3f s, %.0f msg/s\n", kWindow, p, count / p);
    std::printf("bare LIST + UIDL + TOP, %d at a time: %.3f s, %.0f msg/s\n", kWindow, u, count / u);
    std::printf("dispatcher to last row:               %.3f s, %.0f msg/s\n", o, count / o);
    std::printf("ratio (dispatcher / bare one by one): %.2f\n", o / b);
    std::printf("ratio (dispatcher / bare %d at a time): %.2f\n", kWindow, o / p);
    std::printf("ratio (dispatcher / bare with UIDL, %d at a time): %.2f\n", kWindow, o / u);
    client.WaitForJobs();
    qb::bench::StopServers(servers);
    return 0;
}
