// Imports generated messages straight into a fresh store, without a server, and
// reports messages per second and MB/s; then imports one 50 MB message and reports the
// peak memory it took as a multiple of its size. Separates the import's share of a
// receive from the network's.
//
//   bench_message_import [WORKDIR] [COUNT]
// WORKDIR (default /tmp/qb-bench-import) is wiped and holds the store.

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "db/Connection.h"
#include "db/FirebirdEnvironment.h"
#include "db/Statement.h"
#include "db/Transaction.h"
#include "store/Store.h"
#include "mime/MimePart.h"
#include "mime/PartText.h"
#include "transport/MailBox.h"
#include "transport/MessageImport.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Appends random words until at least `bytes` are written, so the text may run one word and
// separator past it; about one separator in 12 is a CRLF, and the final CRLF lets the next
// boundary line start on a line of its own.
std::string words(std::mt19937& rng, size_t bytes) {
    static const char* w[] = {"mail", "store", "report", "meeting", "quarter", "budget", "please", "review"};
    std::string out;
    while (out.size() < bytes) {
        out += w[rng() % 8];
        out += (rng() % 12 == 0) ? "\r\n" : " ";
    }
    return out + "\r\n";
}

// Median around 20 KB: mostly text or text+HTML, every fifth with an attachment of up to 2 MB.
std::string message(std::mt19937& rng, int n) {
    std::string head = "From: Sender " + std::to_string(n) + " <s" + std::to_string(n) + "@example.org>\r\n"
                       "To: a@example.org, \"B, b\" <b@example.org>\r\nSubject: =?utf-8?B?0J7RgtGH0ZHRgg==?= " +
                       std::to_string(n) + "\r\nDate: Mon, 14 Dec 2026 10:20:30 +0300\r\nMessage-ID: <" +
                       std::to_string(n) + "@example.org>\r\nMIME-Version: 1.0\r\n";
    // The median of this distribution is e^9.6, about 14.8 KB of text; the alternative form
    // carries that text twice, as plain text and as HTML.
    std::lognormal_distribution<double> textSize(9.6, 0.8);
    std::string text = words(rng, static_cast<size_t>(textSize(rng)));
    // Messages 0, 5, 10 and so on take the multipart/mixed branch below, with a base64 attachment.
    if (n % 5 != 0)
        return head + "Content-Type: multipart/alternative; boundary=alt\r\n\r\n--alt\r\n"
                      "Content-Type: text/plain; charset=utf-8\r\n\r\n" + text +
               "--alt\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<html><body><p>" + text +
               "</p></body></html>\r\n--alt--\r\n";
    // Raw attachment bytes; Base64Lines turns them into (bytes + 2) / 3 * 4 characters, so
    // 2,000,000 bytes become 2,666,668 characters plus a CRLF every 76.
    std::uniform_int_distribution<size_t> attSize(10000, 2000000);
    return head + "Content-Type: multipart/mixed; boundary=mix\r\n\r\n--mix\r\nContent-Type: text/plain\r\n\r\n" +
           text + "--mix\r\nContent-Type: application/pdf; name=\"report.pdf\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
           qb::bench::Base64Lines(rng, attSize(rng), "\r\n") + "--mix--\r\n";
}

// Reads the second field of /proc/self/statm (resident pages) and converts it to KB, e.g. times 4
// with 4096-byte pages.
long rssKb() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path work = argc > 1 ? argv[1] : "/tmp/qb-bench-import";
    const int count = argc > 2 ? std::atoi(argv[2]) : 2000;
    fs::remove_all(work);
    fs::create_directories(work);
    qb::db::SetFirebirdRoot((work / "firebird").string());
    qb::db::PrepareFirebirdEnvironment();
    qb::db::ConnectionParams params;
    params.database = (work / "ZOLT.FDB").string();
    params.password = "plumtree7";
    qb::store::CreateStore(params);
    qb::db::Connection db(params);

    qb::TBoxProperties properties;
    properties.Caption = "Bench";
    const int64_t box = qb::CreateMailbox(db, properties);

    std::mt19937 rng(42);
    // Every import in this run, the big one included, goes through this one transaction.
    qb::db::Transaction job(db);
    // First, while the process is small: the peak of one 50 MB message.
    {
        // Taken before the big string is built, so the growth below counts the string itself as
        // well as the import's own memory.
        const long before = rssKb();
        std::string big = "Subject: big\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n\r\ntext\r\n--b\r\n"
                          "Content-Type: application/octet-stream; name=big.bin\r\n"
                          "Content-Transfer-Encoding: base64\r\n\r\n";
        // 37 MiB of raw bytes become 51,729,752 base64 characters plus about 1.36 MB of CRLFs,
        // roughly 53.1 MB; reserving 54 MiB up front keeps appends from reallocating and inflating
        // the peak.
        big.reserve(54u << 20);
        big += qb::bench::Base64Lines(rng, 37u << 20, "\r\n");
        big += "--b--\r\n";
        qb::TMessageImporter importer(job, box);
        importer.Prepare();
        qb::TZOLTMessage out;
        importer.Import(big, "big", out);
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        // ru_maxrss is in KB, hence the factor 1024 before dividing by the message size in bytes.
        std::printf("a %.1f MB message: peak memory grew by %.2f times its size\n", big.size() / 1e6,
                    (usage.ru_maxrss - before) * 1024.0 / static_cast<double>(big.size()));
    }

    // All messages are generated before either timed loop starts, so generation is not part of any
    // measured rate.
    std::vector<std::string> messages;
    size_t bytes = 0;
    for (int i = 0; i < count; ++i) {
        messages.push_back(message(rng, i));
        bytes += messages.back().size();
    }

    {
        // Reading alone, without the store.
        auto start = Clock::now();
        size_t bodies = 0;
        for (const auto& m : messages) {
            // Parsing only: the message body text plus the text of each part that has a file name,
            // without touching the store.
            qb::mime::TMimeMessage parsed = qb::mime::TMimeMessage::Parse(m);
            bodies += qb::mime::MessageBodyText(parsed.Top()).size();
            for (const auto* part : parsed.PartsInOrder())
                if (!part->fileName.empty()) bodies += qb::mime::PartText(*part).size();
        }
        double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        std::printf("read %d messages (%zu bytes of text) in %.2f s: %.0f messages/s, %.1f MB/s\n", count, bodies,
                    seconds, count / seconds, bytes / 1e6 / seconds);
    }
    {
        qb::TMessageImporter importer(job, box);
        // Prepare is called before the first Import, and the clock starts only after it, so the
        // rate covers imports alone.
        importer.Prepare();
        qb::TZOLTMessage out;
        auto start = Clock::now();
        // Each message gets a distinct "uid" + i, and the same `out` is reused for every import.
        for (int i = 0; i < count; ++i) importer.Import(messages[i], "uid" + std::to_string(i), out);
        double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        std::printf("imported %d messages, %.1f MB in %.2f s: %.0f messages/s, %.1f MB/s\n", count, bytes / 1e6,
                    seconds, count / seconds, bytes / 1e6 / seconds);
    }
    return 0;
}
