/*
 * Sets up the send tests: it wires the client to the store, gives the mailbox SMTP settings,
 * inserts outbox rows, reads them back and runs send jobs synchronously. Every callback, error
 * boxes included, appends one string to `events`. CreateBox must come before AddOutgoing and Row
 * checks, because it loads the client's OutboxId and SentId, and the rows are filed and judged by
 * these. Status and box texts arrive in Windows-1251 and are kept as UTF-8.
 */
#include "transport/SendFixture.h"

#include "db/Statement.h"
#include "db/Transaction.h"
#include "support/TestServers.h"
#include "text/Cp1251.h"
#include "transport/MailBox.h"
#include "transport/SendJob.h"

namespace qb::test {

void SendTest::SetUp() {
    StoreTest::SetUp();
    client.Database = &db;
    client.TlsCaFile = ServerVar("QB_TEST_CA");
    client.OnStart = [this](TMailClient&) { events.push_back("start"); };
    client.OnStatus = [this](TMailClient&, const std::string& t) { events.push_back("status:" + Cp1251ToUtf8(t)); };
    client.OnFinish = [this](TMailClient&) { events.push_back("finish"); };
    client.OnAfterReceive = [this](TMailClient&) { events.push_back("after"); };
    // Unlike the receive fixture, error boxes are recorded too, with a "box:" prefix, so tests can
    // see when a failure reaches the user.
    client.ShowErrorBox = [this](const std::string& t) { events.push_back("box:" + Cp1251ToUtf8(t)); };
}

void SendTest::CreateBox(const SmtpBox& box) {
    TBoxProperties p;
    p.Caption = "send";
    p.Email = "quill@example.test";
    p.Server.SMTPHost = "127.0.0.1";
    // An empty port or password falls back to the test server variables; the user always comes
    // from QB_SMTP_USER.
    p.Server.SMTPPort = box.port.empty() ? ServerVar("QB_SMTP_PORT") : box.port;
    p.Server.SMTPAutoTLS = box.autoTls;
    p.Server.SMTPFullSSL = box.fullSsl;
    p.Server.User = ServerVar("QB_SMTP_USER");
    p.Server.Password = box.password.empty() ? ServerVar("QB_SMTP_PASSWORD") : box.password;
    p.Server.ServerTimeOut = "5";  // must not apply to sending
    boxId = CreateMailbox(db, p);
    client.BoxId = boxId;
    std::string error;
    ASSERT_TRUE(client.LoadBoxSettings(error)) << error;
    // Rows are filed under OutboxId, and a sent row must have a folder to move to, so both ids
    // must be loaded. A failed ASSERT here returns from CreateBox only, not from the test.
    ASSERT_NE(client.OutboxId, 0);
    ASSERT_NE(client.SentId, 0);
}

int64_t SendTest::AddOutgoing(const OutboxRow& row) {
    db::Transaction tr(db);
    // The id comes from the generator before the insert, so the attachment rows below can refer to
    // it.
    db::Statement g(tr, "select gen_id(gen_zolt$messages_id, 1) as ID from rdb$database");
    g.Execute();
    int64_t id = g.Field("ID").AsInt64();
    g.Close();
    db::Statement q(tr,
                    "insert into ZOLT$MESSAGES (ID, FOLDER_ID, STATUS, FROMEMAIL, TOEMAIL, SUBJ, MSGBODY, LINES) "
                    "values (:ID, :FOLDER, :STATUS, :FROMEMAIL, :TOEMAIL, :SUBJ, :MSGBODY, :LINES)");
    q.SetInt("ID", id).SetInt("FOLDER", client.OutboxId).SetInt("STATUS", row.status);
    q.SetText("FROMEMAIL", row.from).SetText("TOEMAIL", row.to).SetText("SUBJ", row.subject);
    q.SetText("MSGBODY", row.body);
    // An empty `lines` becomes NULL. The send tests show that such a row is composed from its
    // fields, while a row with `lines` goes out from its own source.
    if (row.lines.empty()) {
        q.SetNull("LINES");
    } else {
        q.SetText("LINES", row.lines);
    }
    q.Execute();
    for (const auto& [name, data] : row.attachments) {
        db::Statement a(tr, "insert into ZOLT$ATTCHS (MESSAGE_ID, FILENAME, DATA) values (:M, :F, :D)");
        a.SetInt("M", id).SetText("F", name).SetText("D", data);
        a.Execute();
    }
    // The message and its attachments are committed together, in one transaction.
    tr.Commit();
    return id;
}

StoredRow SendTest::Row(int64_t id) {
    db::Transaction tr(db);
    db::Statement q(tr, "select FOLDER_ID, READFLAG, STATUS from ZOLT$MESSAGES where ID = " + std::to_string(id));
    q.Execute();
    return {q.Field("FOLDER_ID").AsInt64(), q.Field("READFLAG").AsInt(), q.Field("STATUS").AsInt()};
}

// An id of 0 sends every ready row of the outbox; a non-zero id sends that row alone, even from
// the sent folder.
void SendTest::Send(int64_t messageId) { MakeSendJob(client, messageId)->Run(); }

std::vector<std::string> SendTest::StatusLines() const {
    std::vector<std::string> out;
    for (const auto& e : events) {
        if (e.rfind("status:", 0) == 0) out.push_back(e.substr(7));
    }
    return out;
}

std::string SendTest::Token() { return UniqueToken(); }

std::vector<std::string> SendTest::Delivered(const std::string& token, size_t count) {
    return DeliveredMessages(token, count);
}

}  // namespace qb::test
