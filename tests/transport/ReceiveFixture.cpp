#include "transport/ReceiveFixture.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "db/Statement.h"
#include "db/Transaction.h"
#include "support/TestServers.h"
#include "text/Cp1251.h"

namespace fs = std::filesystem;

namespace qb::test {

void ReceiveTest::SetUp() {
    StoreTest::SetUp();
    client.Database = &db;
    client.TlsCaFile = ServerVar("QB_TEST_CA");
    client.OnStart = [this](TMailClient&) { events.push_back("start"); };
    client.OnStatus = [this](TMailClient&, const std::string& t) { events.push_back("status:" + Cp1251ToUtf8(t)); };
    client.OnMessage = [this](TMailClient&, TZOLTMessage& m) { events.push_back("message:" + m.Uidl); };
    client.OnFinish = [this](TMailClient&) { events.push_back("finish"); };
    client.OnAfterReceive = [this](TMailClient&) { events.push_back("after"); };
}

int64_t ReceiveTest::CreateBox(const PopBox& box) {
    const std::string caption = "box " + std::to_string(++boxes_);
    TMemIni ini;
    const auto s = serverini::kSection;
    ini.WriteString(s, "POP3Host", box.host);
    ini.WriteString(s, "POP3Port", box.port);
    ini.WriteBool(s, "POP3AutoTLS", box.autoTls);
    ini.WriteBool(s, "POP3FullSSL", box.fullSsl);
    ini.WriteString(s, "User", box.user);
    ini.WriteString(s, "Password", box.password);
    ini.WriteBool(s, "DelMail", box.delMail);
    ini.WriteInteger(s, "ServerTimeOut", box.timeoutSec);
    ini.WriteInteger(s, "Protocol", box.protocol);
    db::Transaction tr(db);
    db::Statement p(tr, "select ID, MSG from ZOLT$PR_CREATEBOX(:CAPTION, 0)");
    p.SetText("CAPTION", caption);
    p.Execute();
    int64_t id = p.Field("ID").AsInt64();
    EXPECT_NE(id, 0) << p.Field("MSG").AsText();
    p.Close();
    db::Statement u(tr, "update ZOLT$BOXES set SERVERINI = :INI, EMAIL = :EMAIL where ID = :ID");
    u.SetText("INI", EncryptText(ini.Render()));
    u.SetText("EMAIL", box.user + "@localhost");
    u.SetInt("ID", id);
    u.Execute();
    tr.Commit();
    boxId = id;
    client.BoxId = id;
    std::string error;
    EXPECT_TRUE(client.LoadBoxSettings(error)) << error;
    return id;
}

void ReceiveTest::Receive() {
    client.PrepareReceive();
    client.RunPrepared();
    client.ReleasePrepared();
}

std::vector<std::string> ReceiveTest::StatusLines() const {
    std::vector<std::string> out;
    for (const auto& e : events)
        if (e.rfind("status:", 0) == 0) out.push_back(e.substr(7));
    return out;
}

int ReceiveTest::CountMessages() {
    db::Transaction tr(db);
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
