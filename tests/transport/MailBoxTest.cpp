// Creating a mailbox, and reading and saving its columns and SERVERINI keys, as the
// wizard, the properties dialog and the mail client see them.

#include <gtest/gtest.h>

#include "db/Statement.h"
#include "db/Transaction.h"
#include "support/TestStore.h"
#include "text/Cp1251.h"
#include "text/Error.h"
#include "transport/MailBox.h"
#include "transport/MailClient.h"
#include "transport/ServerSettings.h"

namespace qb {
namespace {

// Appends CRLF to each line and then one more CRLF, so the text ends in a blank line. For example,
// {"[Main]","A=1"} gives "[Main]\r\nA=1\r\n\r\n", which is the form both render methods are
// expected to produce.
std::string Crlf(std::initializer_list<const char*> lines) {
    std::string out;
    for (const char* l : lines) out += std::string(l) + "\r\n";
    return out + "\r\n";
}

// Render writes every key in one fixed order and fills in defaults: POP3Port 110, ServerTimeOut 60
// and the flags 0. RenderForNewBox uses another order, adds POP3ConnType=0 and leaves out DelMail
// and AllowUntrustedCert.
TEST(ServerSettings, WritesEveryKeyInTheDialogsOrderAndANewBoxInTheWizardsOrder) {
    TServerSettings s;
    s.SMTPHost = "smtp.example.test";
    // The trailing space survives rendering because ports are kept as text, not parsed.
    s.SMTPPort = "587 ";  // as typed
    s.SMTPAutoTLS = true;
    s.POP3Host = "imap.example.test";
    s.User = "joe";
    // The CR and LF are dropped from the value, so all of it lands on the one Password line and no
    // second POP3Host key is written.
    s.Password = "p\r\nPOP3Host=evil";  // a line break cannot start another key
    s.Protocol = 1;
    EXPECT_EQ(s.Render(), Crlf({"[Main]", "SMTPHost=smtp.example.test", "SMTPPort=587 ", "SMTPAutoTLS=1",
                                "SMTPFullSSL=0", "POP3Host=imap.example.test", "POP3Port=110", "POP3AutoTLS=0",
                                "POP3FullSSL=0", "User=joe", "Password=pPOP3Host=evil", "DelMail=0",
                                "ServerTimeOut=60", "Protocol=1", "AllowUntrustedCert=0"}));
    EXPECT_EQ(s.RenderForNewBox(),
              Crlf({"[Main]", "POP3ConnType=0", "POP3Host=imap.example.test", "POP3Port=110", "User=joe",
                    "Password=pPOP3Host=evil", "SMTPHost=smtp.example.test", "SMTPPort=587 ", "ServerTimeOut=60",
                    "POP3AutoTLS=0", "POP3FullSSL=0", "SMTPAutoTLS=1", "SMTPFullSSL=0", "Protocol=1"}));
}

// Read keeps values it cannot parse as text, and the helpers fall back to their defaults only when
// the value is used.
TEST(ServerSettings, ReadsWhatIsThereAndDefaultsTheRest) {
    TMemIni ini;
    // DelMail=2 reads as true and SMTPAutoTLS=x as false. SMTPPort is absent, so Read supplies
    // "25".
    ini.LoadText("[Main]\r\nPOP3Port=abc\r\nSMTPAutoTLS=x\r\nDelMail=2\r\nProtocol=2\r\nServerTimeOut=\r\n");
    const TServerSettings s = TServerSettings::Read(ini);
    EXPECT_EQ(s.POP3Port, "abc");  // shown again as typed...
    EXPECT_EQ(NumberOr(s.POP3Port, 110), 110);  // ...while the client uses the default
    EXPECT_EQ(s.SMTPPort, "25");
    EXPECT_FALSE(s.SMTPAutoTLS);
    EXPECT_TRUE(s.DelMail);
    EXPECT_EQ(s.Protocol, 2);
    EXPECT_EQ(s.ServerTimeOut, "");
    // TimeoutMsOf turns seconds into milliseconds. An empty value, or one too large for a 64-bit
    // integer, gives the 60-second default. 9999999999999 is clamped to 2147483 seconds, whose
    // milliseconds still fit a 32-bit int. A leading plus is accepted, so "+5" gives 5000.
    EXPECT_EQ(TimeoutMsOf(s.ServerTimeOut), 60000);
    EXPECT_EQ(TimeoutMsOf("99999999999999999999"), 60000);
    EXPECT_EQ(TimeoutMsOf("9999999999999"), 2147483 * 1000);
    EXPECT_EQ(TimeoutMsOf("+5"), 5000);
}

// Each helper opens its own transaction on the fixture's db.
class MailBoxTest : public test::StoreTest {
protected:
    std::string column(int64_t id, const std::string& name) {
        db::Transaction tr(db);
        // Both name and id are pasted into the SQL text, so name must be a column of ZOLT$BOXES.
        db::Statement q(tr, "select " + name + " from ZOLT$BOXES where id = " + std::to_string(id));
        q.Execute();
        // "<no row>" tells a missing box apart from an empty column.
        return q.Eof() ? "<no row>" : q.Field(0u).AsText();
    }
    // Returns the first column of the first row, so the query must yield a row, as select count(*)
    // does.
    int count(const std::string& sql) {
        db::Transaction tr(db);
        db::Statement q(tr, sql);
        q.Execute();
        return q.Field(0u).AsInt();
    }
};

// CreateBox returns the new id, or 0 with a message in error; the message is converted from Cp1251
// only for the gtest output.
TEST_F(MailBoxTest, CreateBoxMakesTheRowWithItsFoldersAndEnciphersTheSettings) {
    TMailBox box(db);
    box.CAPTION = W("Рабочий");
    box.FIO = W("Иван Петров");
    box.EMAIL = "ivan@example.test";
    box.ORG = W("ООО Ромашка");
    TServerSettings s;
    s.POP3Host = "pop.example.test";
    box.SERVERINI = s.RenderForNewBox();
    std::string error;
    const int64_t id = box.CreateBox(error);
    ASSERT_NE(id, 0) << Cp1251ToUtf8(error);
    EXPECT_EQ(column(id, "CAPTION"), W("Рабочий"));
    EXPECT_EQ(column(id, "FIO"), W("Иван Петров"));
    EXPECT_EQ(column(id, "ORG"), W("ООО Ромашка"));
    // The column holds the settings enciphered. Decrypted, they lack the last line's CRLF and the
    // blank line after it, so those are appended before comparing with the rendered text.
    EXPECT_EQ(DecryptText(column(id, "SERVERINI")) + "\r\n\r\n", box.SERVERINI);
    // Creating a box also creates five folder rows for it.
    EXPECT_EQ(count("select count(*) from ZOLT$FOLDERS where box_id = " + std::to_string(id)), 5);

    TMailClient client;
    client.Database = &db;
    client.BoxId = id;
    // The client reads the row as it would for a receive: POP3Host comes from the decrypted
    // settings, Email from the column, and an outbox is found among the new folders.
    ASSERT_TRUE(client.LoadBoxSettings(error));
    EXPECT_EQ(client.POP3Host, "pop.example.test");
    EXPECT_EQ(client.Email, "ivan@example.test");
    EXPECT_NE(client.OutboxId, 0);
}

// A second box with a caption already in use is refused. CreateBox returns 0 and fills error, and
// neither a second row nor the other e-mail is written.
TEST_F(MailBoxTest, ARefusedNameCreatesAndChangesNothing) {
    TMailBox first(db);
    first.CAPTION = "Box";
    std::string error;
    ASSERT_NE(first.CreateBox(error), 0);
    TMailBox again(db);
    again.CAPTION = "Box";
    again.EMAIL = "other@example.test";
    EXPECT_EQ(again.CreateBox(error), 0);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(count("select count(*) from ZOLT$BOXES"), 1);
    EXPECT_EQ(count("select count(*) from ZOLT$BOXES where email = 'other@example.test'"), 0);
}

// The box is made in the wizard's layout and saved in the dialog's layout. Saving drops
// POP3ConnType, adds DelMail and keeps port text as the user typed it.
TEST_F(MailBoxTest, PropertiesRoundTripDropsConnTypeAddsDelMailAndKeepsPortsAsTyped) {
    TBoxProperties wanted;
    wanted.Caption = "Box";
    wanted.Email = "a@example.test";
    wanted.Server.POP3Host = "imap.example.test";
    wanted.Server.Protocol = 1;
    TMailBox box(db);
    box.CAPTION = wanted.Caption;
    box.SERVERINI = wanted.Server.RenderForNewBox();
    std::string error;
    const int64_t id = box.CreateBox(error);
    ASSERT_NE(id, 0);

    TBoxProperties p = TBoxProperties::Load(db, id);
    EXPECT_EQ(p.Caption, "Box");
    EXPECT_EQ(p.Server.POP3Host, "imap.example.test");
    // The wizard left the default 110 even though protocol 1 was chosen.
    EXPECT_EQ(p.Server.POP3Port, "110");  // IMAP chosen in the wizard, port not yet edited
    EXPECT_EQ(p.Server.Protocol, 1);
    EXPECT_NE(DecryptText(column(id, "SERVERINI")).find("POP3ConnType=0"), std::string::npos);

    p.Caption = W("Переименован");
    p.Signature = W("С уважением,\r\nИван");
    // A non-numeric port and a space-padded one are saved as typed; trimming happens only on
    // reading, and parsing only in the client.
    p.Server.SMTPPort = "smtp";
    p.Server.POP3Port = " 993";
    p.Server.AllowUntrustedCert = true;
    p.Save(db, id);

    const std::string stored = DecryptText(column(id, "SERVERINI"));
    EXPECT_EQ(stored.find("POP3ConnType"), std::string::npos);
    EXPECT_NE(stored.find("DelMail=0"), std::string::npos);
    const TBoxProperties back = TBoxProperties::Load(db, id);
    EXPECT_EQ(back.Caption, W("Переименован"));
    EXPECT_EQ(back.Signature, W("С уважением,\r\nИван"));
    EXPECT_EQ(back.Server.SMTPPort, "smtp");
    EXPECT_EQ(back.Server.POP3Port, "993");  // the INI reader trims values
    EXPECT_TRUE(back.Server.AllowUntrustedCert);

    TMailClient client;
    client.Database = &db;
    client.BoxId = id;
    ASSERT_TRUE(client.LoadBoxSettings(error));
    // "smtp" cannot be parsed, so the client falls back to 25. " 993" was trimmed on reading and
    // parses as 993.
    EXPECT_EQ(client.SMTPPort, 25);
    EXPECT_EQ(client.POP3Port, 993);
    EXPECT_TRUE(client.AllowUntrustedCert);
    EXPECT_EQ(client.Signature, W("С уважением,\r\nИван"));
}

// CreateMailbox creates the box and saves the properties in one call. On a refused caption it
// throws Error rather than returning 0.
TEST_F(MailBoxTest, CreateMailboxIsOneCallAndReportsARefusal) {
    TBoxProperties p;
    p.Caption = "Ready";
    p.Email = "ready@example.test";
    p.Signature = "sig";
    p.Server.SMTPHost = "127.0.0.1";
    p.Server.DelMail = true;
    const int64_t id = CreateMailbox(db, p);
    const TBoxProperties back = TBoxProperties::Load(db, id);
    EXPECT_EQ(back.Signature, "sig");
    EXPECT_TRUE(back.Server.DelMail);
    EXPECT_EQ(back.Server.SMTPHost, "127.0.0.1");
    // The caption "Ready" is now taken by the box above.
    EXPECT_THROW(CreateMailbox(db, p), Error);
}

}  // namespace
}  // namespace qb
