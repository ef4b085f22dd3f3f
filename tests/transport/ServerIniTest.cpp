// The SERVERINI cipher and INI rules, and loading a mailbox's settings from the store.

#include <gtest/gtest.h>

#include "db/Statement.h"
#include "db/Transaction.h"
#include "support/TestStore.h"
#include "text/Cp1251.h"
#include "transport/MailBox.h"
#include "transport/MailClient.h"
#include "transport/ServerIni.h"

namespace qb {
namespace {

// Expected values computed with the openssl command line (aes-128-cbc, -nopad, the key
// "QzWv8" followed by zero bytes, the initialisation vector as text).
TEST(ServerIni, CipherMatchesAesCbcWithZeroPadding) {
    // The 20-byte input is padded with zero bytes to 32, two blocks, which gives the 44-character
    // base64 result. The 16-byte input below stays at 24 characters.
    EXPECT_EQ(EncryptText("[Main]\r\nUser=joe\r\n\r\n"), "FflJtzPo5co4b5zbPgn3a2sK07NuakpZFmxRw167kQ8=");
    // A multiple of 16 gets no extra block.
    EXPECT_EQ(EncryptText("0123456789abcdef"), "kmF1jKsXKd6LxmpUn3sFkg==");
    // Decrypting drops the zero padding and also the trailing CR/LF pairs, so the result ends at
    // "joe". An empty input gives an empty string.
    EXPECT_EQ(DecryptText("FflJtzPo5co4b5zbPgn3a2sK07NuakpZFmxRw167kQ8="), "[Main]\r\nUser=joe");
    EXPECT_EQ(DecryptText(""), "");
    // What another key wrote is unreadable, and does not fail.
    ServerIniCipher other{"another key", "another iv......"};
    // Without the matching cipher the text comes back different, but no exception is raised.
    EXPECT_NE(DecryptText(EncryptText("[Main]\r\nUser=joe\r\n", other)), "[Main]\r\nUser=joe");
    EXPECT_EQ(DecryptText(EncryptText("[Main]\r\nUser=joe\r\n", other), other), "[Main]\r\nUser=joe");
    // Garbage and a cut-off block.
    EXPECT_NO_THROW(DecryptText("not base64 at all !!!"));
    // Sixteen base64 characters are 12 bytes, less than one block, and must still not throw.
    EXPECT_NO_THROW(DecryptText("kmF1jKsXKd6LxmpU"));
}

TEST(ServerIni, ReadsKeysByTheIniRules) {
    TMemIni ini;
    // Keys before any section are dropped. Section names and keys are trimmed and matched without
    // regard to case, and lines starting with ';' are skipped. Values are trimmed, and only the
    // first '=' splits a line.
    ReadServerIni(EncryptText("ignored=1\r\n[ main ]\r\n; comment\r\n  pop3port = abc \r\nPassword=  p w  \r\n"
                              "DELMAIL=2\r\nProtocol=2\r\nuser=a=b\r\nServerTimeOut=-5\r\n\r\n"),
                  ini);
    // "abc" is not a number, so the default 110 is returned. A negative number such as -5 is kept
    // as read.
    EXPECT_EQ(ini.ReadInteger("Main", "POP3Port", 110), 110);
    EXPECT_EQ(ini.ReadString("Main", "Password", ""), "p w");
    // A stored "2" reads as true.
    EXPECT_TRUE(ini.ReadBool("Main", "DelMail", false));
    EXPECT_EQ(ini.ReadInteger("Main", "Protocol", 0), 2);
    EXPECT_EQ(ini.ReadString("Main", "User", ""), "a=b");
    EXPECT_EQ(ini.ReadInteger("Main", "ServerTimeOut", 60), -5);
    EXPECT_FALSE(ini.HasKey("Main", "ignored"));
}

TEST(ServerIni, RendersInWritingOrderWithCrLf) {
    TMemIni ini;
    ini.WriteString("Main", "SMTPHost", W("почта.рф"));
    ini.WriteInteger("Main", "SMTPPort", 25);
    ini.WriteBool("Main", "SMTPAutoTLS", true);
    // Writing "main"/"smtphost" replaces the existing value in place. The first spelling of the
    // section and key and the writing order are kept, bools render as 1, and the section ends with
    // an empty CRLF line.
    ini.WriteString("main", "smtphost", "mail");
    EXPECT_EQ(ini.Render(), "[Main]\r\nSMTPHost=mail\r\nSMTPPort=25\r\nSMTPAutoTLS=1\r\n\r\n");
}

class LoadBoxSettingsTest : public test::StoreTest {
protected:
    // Creates a mailbox row with a fixed email and signature and returns its id.
    int64_t NewBox(const std::string& caption, const TServerSettings& server) {
        TBoxProperties p;
        p.Caption = caption;
        p.Email = "a@b";
        p.Signature = "sig";
        p.Server = server;
        return CreateMailbox(db, p);
    }
};

TEST_F(LoadBoxSettingsTest, EmptyServerIniGivesTheDefaultsAndTheFolders) {
    TMailClient c;
    c.Database = &db;
    c.BoxId = NewBox("empty", {});
    db::Transaction tr(db);
    // Blanking SERVERINI after CreateMailbox makes LoadBoxSettings read an empty stored text.
    db::Statement empty(tr, "update ZOLT$BOXES set SERVERINI = '' where ID = :ID");
    empty.SetInt("ID", c.BoxId).Execute();
    tr.Commit();
    std::string error;
    ASSERT_TRUE(c.LoadBoxSettings(error)) << error;
    EXPECT_EQ(c.POP3Host, "");
    EXPECT_EQ(c.User, "");
    EXPECT_EQ(c.Password, "");
    // The defaults are ports 25 and 110, a 60-second timeout that becomes 60000 ms, and all TLS
    // flags off.
    EXPECT_EQ(c.SMTPPort, 25);
    EXPECT_EQ(c.POP3Port, 110);
    EXPECT_EQ(c.TimeoutMs, 60000);
    EXPECT_EQ(c.Protocol, 0);
    EXPECT_FALSE(c.DelMail || c.POP3AutoTLS || c.POP3FullSSL || c.SMTPAutoTLS || c.SMTPFullSSL);
    EXPECT_FALSE(c.AllowUntrustedCert);
    EXPECT_EQ(c.Email, "a@b");
    EXPECT_EQ(c.Signature, "sig");
    // The folder ids are filled in even when SERVERINI is empty.
    EXPECT_NE(c.InboxId, 0);
    EXPECT_NE(c.OutboxId, 0);
    EXPECT_NE(c.SentId, 0);
}

TEST_F(LoadBoxSettingsTest, MissingRowKeepsTheFolderIdsAndResetsTheSettings) {
    TMailClient c;
    c.Database = &db;
    TServerSettings server;
    server.POP3Host = "h";
    server.POP3Port = "995";
    server.ServerTimeOut = "5";
    server.Protocol = 2;
    server.AllowUntrustedCert = true;
    server.Password = " secret ";
    c.BoxId = NewBox("full", server);
    std::string error;
    ASSERT_TRUE(c.LoadBoxSettings(error)) << error;
    EXPECT_EQ(c.POP3Host, "h");
    EXPECT_EQ(c.POP3Port, 995);
    // ServerTimeOut "5" is seconds, so TimeoutMs is 5 × 1000 = 5000.
    EXPECT_EQ(c.TimeoutMs, 5000);
    EXPECT_EQ(c.Protocol, 2);
    // The password " secret " is loaded trimmed, the same way any INI value is.
    EXPECT_EQ(c.Password, "secret");
    EXPECT_TRUE(c.AllowUntrustedCert);
    const int64_t inbox = c.InboxId;

    // An id with no row still returns true. It resets the server settings and the email to their
    // defaults, but InboxId keeps the value from the earlier load.
    c.BoxId = 999999;
    ASSERT_TRUE(c.LoadBoxSettings(error)) << error;
    EXPECT_EQ(c.POP3Host, "");
    EXPECT_EQ(c.Email, "");
    EXPECT_EQ(c.TimeoutMs, 60000);
    EXPECT_EQ(c.InboxId, inbox);

    TMailClient noStore;
    // Without a Database the load returns false and sets a message.
    EXPECT_FALSE(noStore.LoadBoxSettings(error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace qb
