// The import under failure, over-long values, hostile input and the real-world corpus.

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "MessageImportFixture.h"
#include "db/DbError.h"
#include "support/Corpus.h"
#include "text/Cp1251.h"

namespace qb::test {
namespace {

// A trigger raises E_POISON when an attachment row named poison.bin is inserted. The second import
// therefore fails partway through that message, and the test checks that none of it stays behind
// and that the importer still works afterwards.
TEST_F(MessageImportTest, FailedMessageLeavesNothingAndTheNextOneGoesIn) {
    {
        db::Transaction tr(db);
        db::ExecuteImmediate(tr, "create exception E_POISON 'poisoned attachment'");
        tr.Commit();
        db::ExecuteImmediate(tr,
                             "create trigger T_POISON for ZOLT$ATTCHS before insert as begin "
                             "if (new.FILENAME = 'poison.bin') then exception E_POISON; end");
        tr.Commit();
    }
    // This builds a multipart message with a text part and two attachments. Each attachment body
    // is one digit plus a line end, which the [NAME:3] summaries below count as 3 bytes.
    auto withAttachment = [](const std::string& name) {
        return Crlf("Subject: s\nContent-Type: multipart/mixed; boundary=b\n\n--b\n\ntext\n"
                    "--b\nContent-Type: application/octet-stream; name=first.bin\n\n1\n"
                    "--b\nContent-Type: application/octet-stream; name=" + name + "\n\n2\n--b--\n");
    };
    TZOLTMessage out;
    int64_t good = importer->Import(withAttachment("fine.bin"), "good", out);
    // fails after the message row and its first attachment row were written
    EXPECT_THROW(importer->Import(withAttachment("poison.bin"), "bad", out), db::DbError);
    EXPECT_EQ(out.Uidl, "good");  // the record is only filled for a stored message
    EXPECT_EQ(CountWhere("select count(*) from ZOLT$MESSAGES where MSGUIDL = 'bad'"), 0);
    // The good message wrote both of these rows. The failed message's message row and first.bin
    // row were rolled back with it.
    EXPECT_EQ(CountWhere("select count(*) from ZOLT$ATTCHS"), 2);
    EXPECT_EQ(Stored(good).attachments.size(), 2u);
    int64_t after = importer->Import(withAttachment("third.bin"), "after", out);
    // The summary upper-cases the names and gives each size. first.bin and third.bin are "1\r\n"
    // and "2\r\n", so 3 bytes each.
    EXPECT_EQ(Stored(after).attchs, "[FIRST.BIN:3][THIRD.BIN:3]");
}

// Each value is longer than its column and must be cut, not rejected. From and Subject are cut to
// 4000, Message-ID to 1000, the UIDL to 255 and the file name to 1024.
TEST_F(MessageImportTest, OverlongValuesAreCutToTheirColumns) {
    std::string longName = std::string(2000, 'n') + ".txt";
    std::string raw = Crlf("From: " + std::string(5000, 'f') + "\nSubject: " + std::string(5000, 's') +
                           "\nMessage-ID: <" + std::string(1500, 'i') + ">\nContent-Type: text/plain; name=\"" +
                           longName + "\"\n\nbody\n");
    TZOLTMessage out;
    int64_t id = importer->Import(raw, std::string(300, 'u'), out);
    StoredMessage s = Stored(id);
    EXPECT_EQ(s.from, std::string(4000, 'f'));
    EXPECT_EQ(s.subject, std::string(4000, 's'));
    // The 1500 characters inside the angle brackets are kept without the brackets and cut to 1000.
    EXPECT_EQ(s.msgId, std::string(1000, 'i'));
    EXPECT_EQ(s.uidl, std::string(255, 'u'));
    ASSERT_EQ(s.attachments.size(), 1u);
    // longName is 2004 characters, so the stored name is 1024 'n's and the ".txt" ending is lost.
    EXPECT_EQ(s.attachments[0].first, longName.substr(0, 1024));
    // The summary upper-cases the cut name. 6 is the size of the part body "body\r\n".
    EXPECT_EQ(s.attchs, "[" + std::string(1024, 'N') + ":6]");
    // The returned record carries the same cut values as the stored row.
    EXPECT_EQ(out.FromEmail, s.from);
    EXPECT_EQ(out.Uidl, s.uidl);
}

TEST_F(MessageImportTest, AwkwardInputIsStoredAsReceived) {
    struct Case {
        const char* name;
        std::string raw;
    } cases[] = {
        {"empty", ""},
        {"NUL bytes and the unassigned 0x98", std::string("Subject: a\0b\x98\r\nTo: x\0@y\r\n\r\nbody\0tail\x98\r\n", 39)},
        {"1 MB header line", "Subject: " + std::string(1 << 20, 'h') + "\r\nX-Long: " + std::string(1 << 20, 'x') +
                                 "\r\n\r\nbody\r\n"},
        {"no line breaks", std::string(100000, 'z')},
        {"bare LF and a lone CR", "Subject: lf\n\nline\rstill\n"},
    };
    // Each case is imported under its own UIDL, u1 to u5.
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TZOLTMessage out;
        int64_t id = importer->Import(c.raw, "u" + std::to_string(++n), out);
        StoredMessage s = Stored(id);
        // The raw text is stored byte for byte, including NULs, the 0x98 bytes, bare LF and a lone
        // CR. For the empty case it is stored as an empty value.
        EXPECT_EQ(s.lines, c.raw);
        EXPECT_EQ(s.size, static_cast<int>(c.raw.size()));
        // How such input parses is not pinned down. Only agreement between the stored row and the
        // returned record is checked.
        EXPECT_EQ(s.body, out.Body);
        EXPECT_EQ(s.subject, out.Subject);
    }
}

TEST_F(MessageImportTest, MailboxWithoutInboxIsRefused) {
    TMessageImporter orphan(*job, boxId + 1000);
    EXPECT_THROW(orphan.Prepare(), Error);
}

// Every named message part holds the rest of the chain: stored whole, the attachment
// rows would take the message's length squared.
TEST_F(MessageImportTest, ChainOfNamedMessagesIsBounded) {
    // Each link is 81 bytes (30 + 49 + 2), so raw comes to 1,620,007 bytes. Storing every tail
    // whole would add up to about 16 GB. The bound below allows 16 × raw + 1 MiB, about 27 MB.
    std::string raw;
    for (int i = 0; i < 20000; ++i)
        raw += "Content-Type: message/rfc822\r\nContent-Disposition: attachment; filename=m.eml\r\n\r\n";
    raw += "\r\nend\r\n";
    TZOLTMessage out;
    int64_t id = importer->Import(raw, "chain", out);
    db::Transaction tr(db);
    db::Statement q(tr, "select count(*) as n, sum(octet_length(DATA)) as bytes from ZOLT$ATTCHS where MESSAGE_ID = " +
                            std::to_string(id));
    q.Execute();
    EXPECT_GT(q.Field("N").AsInt(), 0);
    // The total of all attachment data, not the row count, is what must stay linear in the message
    // size.
    EXPECT_LE(q.Field("BYTES").AsInt64(), static_cast<int64_t>(raw.size() * 16 + (1 << 20)));
}

TEST_F(MessageImportTest, EveryCorpusMessageGoesIn) {
    const auto corpus = CorpusMessages();
    // Without corpus files the test is skipped rather than passed.
    if (corpus.empty()) GTEST_SKIP() << "no corpus";
    int files = 0;
    for (const auto& path : corpus) {
        TZOLTMessage out;
        ++files;
        // Each file is imported with its path as UIDL, and the path is printed if that import
        // throws.
        EXPECT_NO_THROW(importer->Import(ReadFileBytes(path), path.string(), out)) << path;
    }
    EXPECT_GT(files, 0);
    // One stored message per file, so no message is dropped without an error.
    EXPECT_EQ(CountWhere("select count(*) from ZOLT$MESSAGES"), files);
}

// The second field of /proc/self/statm is resident pages. It is scaled by the page size in KB, so
// 4096-byte pages count 4 KB each.
long currentRssKb() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// 50 MB messages: a 37 MB attachment in base64, once alone (so that it is the body as
// well) and once after a short text.
TEST_F(MessageImportTest, LargeMessageNeedsLessThanFourTimesItsSize) {
    const std::string line = "QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVphYmNkZWZnaGlqa2xtbm9wcXJzdHV2d3h5ejAxMjM0\r\n";
    // 50 MiB is 52,428,800 bytes.
    const size_t target = 50u << 20;
    struct Case {
        const char* name;
        std::string head, tail, body;
    } cases[] = {
        {"lone attachment",
         "Subject: big\r\nContent-Type: application/octet-stream; name=big.bin\r\n"
         "Content-Transfer-Encoding: base64\r\n\r\n",
         "", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz01234"},
        {"text and attachment",
         "Subject: big\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n\r\ntext\r\n"
         "--b\r\nContent-Type: application/octet-stream; name=big.bin\r\nContent-Transfer-Encoding: base64\r\n\r\n",
         "--b--\r\n", "text"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // This is the current resident size before building raw. It is compared with ru_maxrss,
        // the peak in KB, so the string itself and the import's peak both count towards growth.
        const long before = currentRssKb();
        std::string raw = c.head;
        raw.reserve(target + 200);
        while (raw.size() + line.size() + c.tail.size() < target) raw += line;
        raw += c.tail;
        TZOLTMessage out;
        int64_t id = importer->Import(raw, "big" + std::to_string(++n), out);
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        // Growth is the peak rise in bytes over the message size. For example, a 150 MB rise on a
        // 50 MB message gives 3.0, which passes the limit of 4.
        const double growth = static_cast<double>(usage.ru_maxrss - before) * 1024.0 / static_cast<double>(raw.size());
        std::printf("%s: peak memory growth %.2f times the message size (%zu bytes)\n", c.name, growth, raw.size());
        // In both cases the base64 part is the one attachment row. The text part of the second
        // case is not stored as an attachment.
        EXPECT_EQ(CountWhere("select count(*) from ZOLT$ATTCHS where MESSAGE_ID = " + std::to_string(id)), 1);
        EXPECT_EQ(out.Body.substr(0, c.body.size()), c.body);
        // Only in the text case is the body exactly c.body. In the lone case the decoded
        // attachment is the body and runs past the expected prefix.
        EXPECT_EQ(out.Body.size() == c.body.size(), c.body == "text");
#if !defined(__SANITIZE_ADDRESS__)
        // Sanitizers keep freed memory in quarantine; the figure counts only without them.
        EXPECT_LT(growth, 4.0);
#endif
    }
}

}  // namespace
}  // namespace qb::test
