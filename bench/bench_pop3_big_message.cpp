// Receives one large message (50 MB by default) from a loopback Dovecot over POP3 into
// a fresh store and reports the process's peak memory against the message's size.
//
//   bench_pop3_big_message [WORKDIR] [MEGABYTES]
// Needs root (the maildir belongs to the mail user).

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>

#include "BenchSupport.h"
#include "db/Connection.h"
#include "transport/MailClient.h"
#include "text/Cp1251.h"

namespace fs = std::filesystem;

namespace {

// Scans /proc/self/status for the line that starts with field and parses the kB count after it as
// megabytes, so "VmHWM:  204800 kB" gives 200; it returns 0 if no line matches.
double RssMb(const char* field) {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(field, 0) == 0) return std::atof(line.c_str() + std::strlen(field)) / 1024.0;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string work = argc > 1 ? argv[1] : "/tmp/qb-bench-big";
    const long megabytes = argc > 2 ? std::atol(argv[2]) : 50;
    fs::remove_all(work);
    fs::create_directories(work);
    const std::string servers = work + "/servers";
    auto env = qb::bench::StartServers(servers);
    const std::string maildir = env["QB_MAIL_HOMES"] + "/bench/Maildir";

    // Written line by line, so making the message does not raise this process's peak.
    const std::string file = maildir + "/new/1.big";
    std::size_t wire = 0;
    {
        // The block scope closes and flushes the file before it is chowned and read by the server.
        std::ofstream out(file, std::ios::binary);
        std::string head =
            "From: a@example.org\nTo: bench@localhost\nSubject: big\nMIME-Version: 1.0\n"
            "Content-Type: multipart/mixed; boundary=\"b\"\n\n--b\nContent-Type: text/plain\n\nsee attached\n"
            "--b\nContent-Type: application/octet-stream; name=\"big.bin\"\nContent-Transfer-Encoding: base64\n\n";
        out << head;
        wire += head.size() + 12;
        std::mt19937 rng(1);
        static const char a[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::string line(76, 'A');
        // Writes megabytes << 20 bytes of base64 in 76-character lines, so 50 MB takes 672,165
        // lines.
        for (std::size_t done = 0; done < static_cast<std::size_t>(megabytes) << 20; done += 78) {
            // The fixed seed makes each run produce the same content, and & 63 picks one of the 64
            // base64 characters.
            for (char& c : line) c = a[rng() & 63];
            out << line << '\n';
            // wire counts what the server sends: 76 characters plus CRLF, which is one byte more
            // than the LF kept in the file.
            wire += 78;
        }
        out << "--b--\n";
        // "--b--\n" is 6 bytes in the file and 7 with CRLF on the wire.
        wire += 7;
    }
    int uid = std::stoi(env["QB_MAIL_UID"]);
    // The maildir belongs to the mail user, so the new file is handed to that user too.
    if (chown(file.c_str(), uid, uid) != 0) throw std::runtime_error("chown");

    qb::db::ConnectionParams params = qb::bench::CreateBenchStore(work);
    if (const char* pages = std::getenv("QB_BENCH_CACHE_PAGES")) params.cachePages = std::atoi(pages);
    qb::db::Connection db(params);
    const int64_t boxId = qb::bench::CreateReceivingMailbox(db, "big", env["QB_POP3_PLAIN_PORT"], 0, "bench", "pw-bench");
    qb::TMailClient client;
    client.Database = &db;
    client.BoxId = boxId;
    std::string last;
    client.OnStatus = [&](qb::TMailClient&, const std::string& t) { last = t; };
    std::string error;
    if (!client.LoadBoxSettings(error)) throw std::runtime_error(error);
    // VmHWM is the high-water mark of resident memory, so peak minus before counts only how far
    // the receive raised the process's earlier peak.
    const double before = RssMb("VmHWM:");
    auto t0 = std::chrono::steady_clock::now();
    client.PrepareReceive();
    client.RunPrepared();
    client.ReleasePrepared();
    double sec = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double peak = RssMb("VmHWM:");
    // Uses the same 1,048,576-byte megabyte as the loop, so the reported ratio compares like
    // units.
    const double size = wire / 1048576.0;
    std::printf("message %.1f MB on the wire, received in %.2f s\n", size, sec);
    std::printf("peak RSS %.0f MB before the receive, %.0f MB after: growth %.0f MB = %.2f x the message\n", before,
                peak, peak - before, (peak - before) / size);
    std::printf("last status: %s\n", qb::Cp1251ToUtf8(last).c_str());
    qb::bench::StopServers(servers);
    return 0;
}
