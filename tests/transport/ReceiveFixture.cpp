/*
 * Sets up the receive tests: it wires the client to the store, builds mailboxes from PopBox
 * settings, runs a receive synchronously and queries what was stored. Each client callback appends
 * one string to `events`, so a test can check the whole order of a receive. CreateBox must run
 * before Receive, CountMessages and StoredUids, because it sets boxId and client.BoxId and loads
 * the settings they use. Status text arrives in Windows-1251 and is kept as UTF-8.
 */
#include "transport/ReceiveFixture.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "db/Statement.h"
#include "db/Transaction.h"
#include "support/TestServers.h"
#include "text/Cp1251.h"
#include "transport/MailBox.h"

namespace fs = std::filesystem;

namespace qb::test {

void ReceiveTest::SetUp() {
    StoreTest::SetUp();
    client.Database = &db;
    client.TlsCaFile = ServerVar("QB_TEST_CA");
    // Every callback only records an event, so comparing `events` checks both which callbacks
    // fired and in what order.
    client.OnStart = [this](TMailClient&) { events.push_back("start"); };
    client.OnStatus = [this](TMailClient&, const std::string& t) { events.push_back("status:" + Cp1251ToUtf8(t)); };
    client.OnMessage = [this](TMailClient&, TZOLTMessage& m) { events.push_back("message:" + m.Uidl); };
    client.OnFinish = [this](TMailClient&) { events.push_back("finish"); };
    client.OnAfterReceive = [this](TMailClient&) { events.push_back("after"); };
}

int64_t ReceiveTest::CreateBox(const PopBox& box) {
    TBoxProperties p;
    // The counter gives each mailbox made by one fixture its own caption: "box 1", then "box 2",
    // and so on.
    p.Caption = "box " + std::to_string(++boxes_);
    p.Email = box.user + "@localhost";
    p.Server.POP3Host = box.host;
    p.Server.POP3Port = box.port;
    p.Server.POP3AutoTLS = box.autoTls;
    p.Server.POP3FullSSL = box.fullSsl;
    p.Server.User = box.user;
    p.Server.Password = box.password;
    p.Server.DelMail = box.delMail;
    // The timeout is stored as text, so 10 seconds becomes "10".
    p.Server.ServerTimeOut = std::to_string(box.timeoutSec);
    p.Server.Protocol = box.protocol;
    const int64_t id = CreateMailbox(db, p);
    boxId = id;
    client.BoxId = id;
    std::string error;
    // EXPECT rather than ASSERT: a failed load is reported, but the id is still stored and
    // returned.
    EXPECT_TRUE(client.LoadBoxSettings(error)) << error;
    return id;
}

void ReceiveTest::Receive() {
    // Prepare, run and release happen in this order on the calling thread, so every event is
    // recorded by the time Receive returns.
    client.PrepareReceive();
    client.RunPrepared();
    client.ReleasePrepared();
}

std::vector<std::string> ReceiveTest::StatusLines() const {
    std::vector<std::string> out;
    // The prefix "status:" is seven characters long, so substr(7) keeps only the status text.
    for (const auto& e : events)
        if (e.rfind("status:", 0) == 0) out.push_back(e.substr(7));
    return out;
}

int ReceiveTest::CountMessages() {
    db::Transaction tr(db);
    // Counts only the rows of the current boxId, which stays 0 until CreateBox runs.
    db::Statement q(tr, "select count(*) as N from ZOLT$MESSAGES where BOX_ID = " + std::to_string(boxId));
    q.Execute();
    return q.Field("N").AsInt();
}

std::vector<std::string> ReceiveTest::StoredUids() {
    db::Transaction tr(db);
    db::Statement q(tr, "select MSGUIDL from ZOLT$MESSAGES where BOX_ID = " + std::to_string(boxId) + " order by ID");
    std::vector<std::string> out;
    for (q.Execute(); !q.Eof(); q.Next()) out.push_back(q.Field("MSGUIDL").AsText());
    return out;
}

std::string SimpleMessage(const std::string& subject, const std::string& body) {
    return "From: Sender <sender@example.org>\r\nTo: box@localhost\r\nSubject: " + subject +
           "\r\nDate: Tue, 1 Dec 2026 10:00:00 +0000\r\nMessage-ID: <" + subject + "@example.org>\r\n\r\n" + body;
}

// Returns seven lines in a fixed order. For example, onServer 3 and fresh 2 give "(всего 3)",
// "Писем на сервере: 3 новых: 2" and "получено писем: 2".
std::vector<std::string> SuccessLines(const std::string& where, int onServer, int fresh) {
    return {"Подключение и авторизация к " + where + "...",
            "Подключение и авторизация к " + where + " - OK",
            "Получение списка писем...",
            "Получение списка писем - ОК",
            "Проверка новых писем (всего " + std::to_string(onServer) + ")...",
            "Писем на сервере: " + std::to_string(onServer) + " новых: " + std::to_string(fresh),
            "Соединение завершено - получено писем: " + std::to_string(fresh)};
}

}  // namespace qb::test
