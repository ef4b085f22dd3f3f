// Receives the same 5,000 messages over POP3 from a loopback Dovecot twice in one run:
// into a fresh embedded store and into a fresh store on the loopback Firebird server
// (encrypted wire, Super mode), and reports both times.
//
//   bench_server_store [WORKDIR] [COUNT]
// WORKDIR (default /tmp/qb-bench-server-store) is wiped and holds the servers (Dovecot,
// Exim, Firebird, as the tests start them) and the embedded store. Needs root (the
// maildir belongs to the mail user) and the firebird3.0-server package. Every commit
// waits for the disk in both stores; QB_BENCH_ASYNC=1 turns forced writes off in both,
// for comparison only.

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "BenchSupport.h"
#include "db/Connection.h"
#include "db/FirebirdEnvironment.h"
#include "store/Store.h"
#include "transport/MailClient.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Plain text of a few KB to some tens of KB (median about 13 KB); one in five with a
// base64 attachment of 5-60 KB. LF line ends, as Dovecot keeps them.
std::string MakeMessage(std::mt19937& rng, int i) {
    std::string m = "From: Sender " + std::to_string(i % 97) + " <s" + std::to_string(i % 97) +
                    "@example.org>\nTo: bench@localhost\nSubject: Office message " + std::to_string(i) +
                    "\nDate: Tue, 1 Dec 2026 10:00:00 +0300\nMessage-ID: <" + std::to_string(i) +
                    "@office.example.org>\nMIME-Version: 1.0\n";
    std::lognormal_distribution<double> textSize(std::log(13000.0), 0.6);
    const std::size_t text = std::min<std::size_t>(150000, static_cast<std::size_t>(textSize(rng)));
    std::string body;
    while (body.size() < text) body += "please review the quarterly report before the meeting tomorrow, thanks\n";
    if (rng() % 5 != 0) return m + "Content-Type: text/plain; charset=us-ascii\n\n" + body;
    return m + "Content-Type: multipart/mixed; boundary=\"b1\"\n\n--b1\nContent-Type: text/plain\n\n" + body +
           "--b1\nContent-Type: application/octet-stream; name=\"file.bin\"\nContent-Transfer-Encoding: base64\n"
           "Content-Disposition: attachment; filename=\"file.bin\"\n\n" +
           qb::bench::Base64Lines(rng, 5000 + rng() % 55000) + "--b1--\n";
}

struct Result {
    double seconds = 0;
    int stored = 0;
};

// One receive of the whole mailbox into the store `params` names, created fresh.
Result ReceiveInto(const qb::db::ConnectionParams& params, const std::string& port) {
    qb::store::CreateStore(params);
    if (const char* async = std::getenv("QB_BENCH_ASYNC"); async && *async == '1')
        qb::bench::RunCommand("FIREBIRD=" + qb::db::FirebirdRoot() + " gfix -write async -user " + params.user +
                              " -password " + params.password + " " + params.database);
    qb::db::Connection db(params);
    const int64_t boxId = qb::bench::CreateReceivingMailbox(db, "bench", port, 0, "bench", "pw-bench");
    qb::TMailClient client;
    client.Database = &db;
    client.BoxId = boxId;
    Result r;
    std::string lastStatus;
    client.OnStatus = [&](qb::TMailClient&, const std::string& t) { lastStatus = t; };
    client.OnMessage = [&](qb::TMailClient&, qb::TZOLTMessage&) { ++r.stored; };
    std::string error;
    if (!client.LoadBoxSettings(error)) throw std::runtime_error(error);
    const auto t0 = Clock::now();
    client.PrepareReceive();
    client.RunPrepared();
    client.ReleasePrepared();
    r.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    if (r.stored == 0) std::printf("  last status: %s\n", lastStatus.c_str());
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string work = argc > 1 ? argv[1] : "/tmp/qb-bench-server-store";
    const int count = argc > 2 ? std::atoi(argv[2]) : 5000;
    fs::remove_all(work);
    fs::create_directories(work);
    const std::string servers = work + "/servers";
    auto env = qb::bench::StartServers(servers);
    const std::string maildir = env["QB_MAIL_HOMES"] + "/bench/Maildir";
    const int uid = std::stoi(env["QB_MAIL_UID"]);

    std::mt19937 rng(20261213);
    std::uint64_t total = 0;
    for (int i = 1; i <= count; ++i) {
        const std::string m = MakeMessage(rng, i);
        const std::size_t w = m.size() + static_cast<std::size_t>(std::count(m.begin(), m.end(), '\n'));
        total += w;
        const std::string name = maildir + "/cur/" + std::to_string(i) + ".M" + std::to_string(i) + "P1.bench,S=" +
                                 std::to_string(m.size()) + ",W=" + std::to_string(w) + ":2,";
        std::ofstream(name, std::ios::binary) << m;
        if (chown(name.c_str(), uid, uid) != 0) throw std::runtime_error("chown");
    }
    const double mb = static_cast<double>(total) / 1e6;
    std::printf("messages: %d, %.1f MB on the wire\n", count, mb);

    qb::db::SetFirebirdRoot(work + "/firebird");
    const std::string port = env["QB_POP3_PLAIN_PORT"];
    qb::db::ConnectionParams embedded;
    embedded.database = work + "/ZOLT.FDB";
    embedded.password = "plumtree7";
    qb::db::ConnectionParams server;
    server.database = env["QB_FB_HOST"] + "/" + env["QB_FB_PORT"] + ":" + env["QB_FB_STORES"] + "/ZOLT.FDB";
    server.user = env["QB_FB_USER"];
    server.password = env["QB_FB_PASSWORD"];

    const Result e = ReceiveInto(embedded, port);
    const Result s = ReceiveInto(server, port);
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    std::printf("embedded store: %.2f s, %.0f msg/s, %.1f MB/s (%d stored)\n", e.seconds, e.stored / e.seconds,
                mb / e.seconds, e.stored);
    std::printf("server store:   %.2f s, %.0f msg/s, %.1f MB/s (%d stored)\n", s.seconds, s.stored / s.seconds,
                mb / s.seconds, s.stored);
    std::printf("ratio (server / embedded): %.2f; peak RSS %.0f MB\n", s.seconds / e.seconds, ru.ru_maxrss / 1024.0);
    qb::bench::StopServers(servers);
    return e.stored == count && s.stored == count ? 0 : 1;
}
