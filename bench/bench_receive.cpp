// Receives 5,000 messages of a realistic mix from a loopback Dovecot into a fresh store,
// over POP3 or IMAP, and times a dedicated fetcher taking the same messages into a
// maildir in the same run: mpop for POP3, mbsync for IMAP.
//
//   bench_receive [pop3|imap] [WORKDIR] [COUNT]
// WORKDIR (default /tmp/qb-bench-receive) is wiped and holds the servers, the store and
// the fetcher's maildir. Needs root (the maildir belongs to the mail user), mpop and
// mbsync. QB_BENCH_ASYNC=1 turns the store's forced writes off, for comparison only.
// To compare settings: QB_BENCH_CACHE_PAGES=N gives the receive's attachment a page cache
// of N pages; QB_BENCH_COMMIT=MESSAGES,MB,MS sets the group commit's limits. The write
// calls of the receive are counted: with forced writes each is one synchronous write.

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <string>

#include "BenchSupport.h"
#include "db/Connection.h"
#include "transport/MailClient.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// This process's write calls and the bytes they wrote so far (/proc/self/io). During the
// receive nearly all of them are the store's page writes: the few socket writes of the
// commands are plain sends.
std::pair<long long, long long> WritesSoFar() {
    std::ifstream in("/proc/self/io");
    std::string key;
    long long value = 0, calls = 0, bytes = 0;
    while (in >> key >> value) {
        if (key == "syscw:") calls = value;
        if (key == "wchar:") bytes = value;
    }
    return {calls, bytes};
}

std::string Words(std::mt19937& rng, std::size_t bytes) {
    static const char* words[] = {"mail", "store", "report", "meeting", "quarter", "budget", "please", "review",
                                  "the", "attached", "document", "thanks", "regards", "tomorrow", "project"};
    std::string out;
    std::size_t col = 0;
    while (out.size() < bytes) {
        std::string w = words[rng() % 15];
        out += w;
        col += w.size() + 1;
        if (col > 70) {
            out += '\n';
            col = 0;
        } else {
            out += ' ';
        }
    }
    return out + "\n";
}

// A message with LF line ends as Dovecot keeps it: mostly text of a few KB to some
// tens of KB (median about 20 KB), a quarter with an attachment, a few large ones.
std::string MakeMessage(std::mt19937& rng, int i) {
    std::string m = "From: Sender " + std::to_string(i % 97) + " <s" + std::to_string(i % 97) +
                    "@example.org>\nTo: bench@localhost\nSubject: Message number " + std::to_string(i) +
                    "\nDate: Tue, 1 Dec 2026 10:00:00 +0300\nMessage-ID: <" + std::to_string(i) +
                    "@bench.example.org>\nMIME-Version: 1.0\n";
    std::lognormal_distribution<double> textSize(std::log(14000.0), 0.6);
    std::size_t text = std::min<std::size_t>(200000, static_cast<std::size_t>(textSize(rng)));
    int kind = static_cast<int>(rng() % 100);
    if (kind < 70) return m + "Content-Type: text/plain; charset=us-ascii\n\n" + Words(rng, text);
    std::size_t att = kind < 96 ? 5000 + rng() % 60000 : 500000 + rng() % 1500000;
    return m + "Content-Type: multipart/mixed; boundary=\"b1\"\n\n--b1\nContent-Type: text/plain\n\n" +
           Words(rng, text / 2) + "--b1\nContent-Type: application/octet-stream; name=\"file" + std::to_string(i) +
           ".bin\"\nContent-Transfer-Encoding: base64\nContent-Disposition: attachment; filename=\"file" +
           std::to_string(i) + ".bin\"\n\n" + qb::bench::Base64Lines(rng, att) + "--b1--\n";
}

}  // namespace

int main(int argc, char** argv) {
    const bool imap = argc > 1 && std::string(argv[1]) == "imap";
    const std::string work = argc > 2 ? argv[2] : "/tmp/qb-bench-receive";
    const int count = argc > 3 ? std::atoi(argv[3]) : 5000;
    fs::remove_all(work);
    fs::create_directories(work);
    const std::string servers = work + "/servers";
    auto env = qb::bench::StartServers(servers);
    const std::string user = "bench", password = "pw-bench";
    const std::string maildir = env["QB_MAIL_HOMES"] + "/" + user + "/Maildir";
    const int uid = std::stoi(env["QB_MAIL_UID"]);

    std::mt19937 rng(20261212);
    std::uint64_t totalCrlf = 0;
    std::vector<std::size_t> sizes;
    for (int i = 1; i <= count; ++i) {
        std::string m = MakeMessage(rng, i);
        std::size_t lines = static_cast<std::size_t>(std::count(m.begin(), m.end(), '\n'));
        std::size_t w = m.size() + lines;
        totalCrlf += w;
        sizes.push_back(w);
        std::string name = maildir + "/cur/" + std::to_string(i) + ".M" + std::to_string(i) + "P1.bench,S=" +
                           std::to_string(m.size()) + ",W=" + std::to_string(w) + ":2,";
        std::ofstream(name, std::ios::binary) << m;
        if (chown(name.c_str(), uid, uid) != 0) throw std::runtime_error("chown");
    }
    std::sort(sizes.begin(), sizes.end());
    const double mb = static_cast<double>(totalCrlf) / 1e6;
    std::printf("messages: %d, %.1f MB on the wire, median %.1f KB, largest %.1f KB\n", count, mb,
                sizes[sizes.size() / 2] / 1e3, sizes.back() / 1e3);

    const std::string out = work + "/peer-maildir";
    for (const char* sub : {"/cur", "/new", "/tmp"}) fs::create_directories(out + sub);
    auto t0 = Clock::now();
    if (imap) {
        // mbsync pulls INBOX over IMAP (LOGIN in clear, as the plain IMAP port allows).
        const std::string conf = work + "/mbsyncrc";
        std::ofstream(conf) << "IMAPAccount bench\nHost 127.0.0.1\nPort " << env["QB_IMAP_PORT"]
                            << "\nUser bench\nPass pw-bench\nSSLType None\nAuthMechs LOGIN\n\n"
                            << "IMAPStore remote\nAccount bench\n\nMaildirStore local\nPath " << work
                            << "/\nInbox " << out << "\n\nChannel bench\nFar :remote:\nNear :local:\n"
                            << "Patterns INBOX\nSync Pull\nCreate Near\nExpunge None\nSyncState " << work
                            << "/mbsync-state/\n";
        fs::create_directories(work + "/mbsync-state");
        fs::permissions(conf, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
        t0 = Clock::now();
        qb::bench::RunCommand("mbsync -q -c " + conf + " bench");
    } else {
        // mpop, USER/PASS in clear on the instance without APOP, as we do.
        const std::string conf = work + "/mpoprc";
        std::ofstream(conf) << "account bench\nhost 127.0.0.1\nport " << env["QB_POP3_PLAIN_PORT"]
                            << "\nuser bench\npassword pw-bench\nauth user\ntls off\nkeep on\nonly_new off\n"
                            << "uidls_file " << work << "/mpop-uidls\ndelivery maildir " << out << "\n";
        fs::permissions(conf, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
        t0 = Clock::now();
        qb::bench::RunCommand("mpop -q -C " + conf + " bench");
    }
    double peerSec = std::chrono::duration<double>(Clock::now() - t0).count();
    const char* peerName = imap ? "mbsync" : "mpop";

    // Our receive into a fresh store.
    qb::db::ConnectionParams params = qb::bench::CreateBenchStore(work);
    // For comparison only: the same receive without synchronous page writes.
    if (const char* async = std::getenv("QB_BENCH_ASYNC"); async && *async == '1')
        qb::bench::RunCommand("FIREBIRD=" + work + "/firebird gfix -write async -user sysdba " + params.database);
    if (const char* pages = std::getenv("QB_BENCH_CACHE_PAGES")) params.cachePages = std::atoi(pages);
    qb::db::Connection db(params);
    const int64_t boxId = qb::bench::CreateReceivingMailbox(
        db, "bench", env[imap ? "QB_IMAP_PORT" : "QB_POP3_PLAIN_PORT"], imap ? 1 : 0, user, password);
    qb::TMailClient client;
    client.Database = &db;
    client.BoxId = boxId;
    std::string lastStatus;
    int stored = 0;
    client.OnStatus = [&](qb::TMailClient&, const std::string& t) { lastStatus = t; };
    client.OnMessage = [&](qb::TMailClient&, qb::TZOLTMessage&) { ++stored; };
    std::string error;
    if (!client.LoadBoxSettings(error)) throw std::runtime_error(error);
    if (const char* group = std::getenv("QB_BENCH_COMMIT")) {
        // MESSAGES,MB,MS: the group commit's limits, to compare settings.
        int m = 0, b = 0, t = 0;
        if (std::sscanf(group, "%d,%d,%d", &m, &b, &t) == 3) {
            client.CommitMessages = m;
            client.CommitBytes = static_cast<std::size_t>(b) << 20;
            client.CommitMs = t;
        }
    }
    const auto writesBefore = WritesSoFar();
    t0 = Clock::now();
    client.PrepareReceive();
    client.RunPrepared();
    client.ReleasePrepared();
    double ourSec = std::chrono::duration<double>(Clock::now() - t0).count();
    const auto writesAfter = WritesSoFar();

    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    std::printf("%-8s  %.2f s, %.0f msg/s, %.1f MB/s\n", peerName, peerSec, count / peerSec, mb / peerSec);
    std::printf("quillbay: %.2f s, %.0f msg/s, %.1f MB/s (%d stored; peak RSS %.0f MB)\n", ourSec, count / ourSec,
                mb / ourSec, stored, ru.ru_maxrss / 1024.0);
    std::printf("store writes: %lld calls (%.1f per message), %.0f MB written\n",
                writesAfter.first - writesBefore.first,
                static_cast<double>(writesAfter.first - writesBefore.first) / count,
                (writesAfter.second - writesBefore.second) / 1e6);
    std::printf("ratio (ours / %s): %.2f\n", peerName, ourSec / peerSec);
    qb::bench::StopServers(servers);
    return stored == count ? 0 : 1;
}
