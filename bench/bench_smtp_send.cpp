// Sends an outbox of 1,000 messages of about 20 KB through the loopback Exim (STARTTLS,
// AUTH) with one send job, and reports messages per second.
//
//   bench_smtp_send [WORKDIR] [COUNT]
// WORKDIR (default /tmp/qb-bench-smtp) is wiped and holds the servers and the store.
// Needs root (Exim runs from a generated config).

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <thread>

#include "BenchSupport.h"
#include "db/Connection.h"
#include "db/Statement.h"
#include "db/Transaction.h"
#include "text/Cp1251.h"
#include "transport/MailBox.h"
#include "transport/MailClient.h"
#include "transport/SendJob.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// About `bytes` of Russian and English words in lines of some 70 characters.
std::string text(std::mt19937& rng, size_t bytes) {
    static const std::string words[] = {qb::W("отчёт"), qb::W("встреча"), qb::W("квартал"), qb::W("бюджет"),
                                        qb::W("пожалуйста"), qb::W("документ"), "report", "budget",
                                        "meeting", qb::W("спасибо"), qb::W("завтра"), qb::W("проект")};
    std::string out;
    size_t column = 0;
    while (out.size() < bytes) {
        const std::string& w = words[rng() % 12];
        out += w;
        column += w.size() + 1;
        out += column > 70 ? "\r\n" : " ";
        if (column > 70) column = 0;
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string work = argc > 1 ? argv[1] : "/tmp/qb-bench-smtp";
    const int count = argc > 2 ? std::atoi(argv[2]) : 1000;
    fs::remove_all(work);
    fs::create_directories(work);
    const std::string servers = work + "/servers";
    auto env = qb::bench::StartServers(servers);

    qb::db::ConnectionParams params = qb::bench::CreateBenchStore(work);
    qb::db::Connection db(params);

    qb::TMailClient client;
    client.Database = &db;
    client.TlsCaFile = env["QB_TEST_CA"];
    client.BoxId = qb::bench::CreateSendingMailbox(db, env);
    std::string error;
    if (!client.LoadBoxSettings(error)) {
        std::cerr << qb::Cp1251ToUtf8(error) << "\n";
        return 1;
    }

    // Three in four rows are composed text of about 20 KB; every fourth has 4 KB of
    // text and a 16 KB attachment.
    std::mt19937 rng(42);
    size_t bytes = 0;
    {
        qb::db::Transaction tr(db);
        qb::db::Statement m(tr,
                            "insert into ZOLT$MESSAGES (ID, FOLDER_ID, STATUS, FROMEMAIL, TOEMAIL, SUBJ, MSGBODY) "
                            "values (gen_id(gen_zolt$messages_id, 1), :F, 0, :FROM, :TO, :SUBJ, :BODY) returning ID");
        qb::db::Statement a(tr, "insert into ZOLT$ATTCHS (MESSAGE_ID, FILENAME, DATA) values (:M, :N, :D)");
        for (int i = 0; i < count; ++i) {
            bool attach = i % 4 == 3;
            std::string body = text(rng, attach ? 4000 : 20000);
            m.SetInt("F", client.OutboxId).SetText("FROM", qb::W("Отправитель <bench@example.test>"));
            m.SetText("TO", "to" + std::to_string(i) + "@example.test");
            m.SetText("SUBJ", qb::W("Сообщение ") + std::to_string(i)).SetText("BODY", body);
            m.Execute();
            bytes += body.size();
            if (attach) {
                std::string data(16000, '\0');
                for (char& c : data) c = static_cast<char>(rng());
                a.SetInt("M", m.Field("ID").AsInt64()).SetText("N", "data.bin").SetText("D", data);
                a.Execute();
                bytes += data.size();
            }
            m.Close();
        }
        tr.Commit();
    }

    std::string last;
    client.OnStatus = [&](qb::TMailClient&, const std::string& t) { last = qb::Cp1251ToUtf8(t); };
    auto start = Clock::now();
    qb::MakeSendJob(client, 0)->Run();
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();

    // Exim delivers after its "250" in processes of its own; count what reached the sink.
    fs::path sink = fs::path(env["QB_SMTP_SINK"]) / "new";
    size_t delivered = 0;
    for (int i = 0; i < 600 && delivered < static_cast<size_t>(count); ++i) {
        delivered = 0;
        std::error_code ec;
        for (auto it = fs::directory_iterator(sink, ec); !ec && it != fs::directory_iterator(); ++it) ++delivered;
        if (delivered < static_cast<size_t>(count)) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::cout << "last status: " << last << "\n"
              << count << " messages, " << bytes / 1024 << " KB of text and attachments, sent in " << seconds
              << " s: " << count / seconds << " messages/s\n"
              << delivered << " files in the sink\n";
    qb::bench::StopServers(servers);
    return 0;
}
