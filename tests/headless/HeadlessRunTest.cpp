// The built program run as a scheduler runs it, receiving from the loopback Dovecot
// over POP3 and IMAP and sorting with rules kept in the store; auto.log is read back
// line by line. Every test runs twice: on an embedded store and on a store on the
// loopback Firebird server.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>

#include "db/Statement.h"
#include "db/Transaction.h"
#include "support/InstalledCopy.h"
#include "support/TestMaildir.h"
#include "support/TestServers.h"
#include "text/Cp1251.h"
#include "transport/MailBox.h"

namespace fs = std::filesystem;

namespace qb::test {
namespace {

// One condition item as the store keeps it, and a rule's actions.
std::string Contains(const std::string& field, const std::string& value) {
    // Builds one condition item as the store keeps it: the field name and the value framed by the
    // separator bytes, with the %REGEX% marker, so the value is matched as a regular expression.
    // For example, Contains("SUBJ", "invoice") matches the subject "invoice 7".
    return std::string("s\x07\x07") + field + "\x07%REGEX%\x07" + value + "\x07\x08";
}
// Text and value are pasted into the JSON without escaping, so text must already be valid inside a
// JSON string. The tests pass a folder id for move and copy, 1 for flag, and 0 with a directory
// for extract.
std::string Action(const std::string& operation, const std::string& text, int64_t value) {
    return R"({"caption":"","textvalue":")" + text + R"(","intvalue":)" + std::to_string(value) +
           R"(,"operation":")" + operation + R"("})";
}
// Joins the actions with commas into one actions array. An empty list gives {"actions":[]}, and
// two actions a and b give {"actions":[a,b]}.
std::string Actions(const std::vector<std::string>& list) {
    std::string joined;
    for (const auto& a : list) joined += (joined.empty() ? "" : ",") + a;
    return R"({"actions":[)" + joined + "]}";
}

// Log lines without their time stamps, in UTF-8.
std::vector<std::string> LogLines(const std::string& log) {
    // Returns one entry per CR LF-terminated line. A final CR LF adds no empty entry, and an empty
    // log gives an empty vector.
    std::vector<std::string> out;
    // Anchored at the line start, so only a leading "dd.dd.dddd dd:dd:dd - " counts as a time
    // stamp.
    std::regex stamp("^\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d - ");
    size_t pos = 0;
    while (pos < log.size()) {
        // Only CR LF splits lines, so a bare LF inside an entry stays in that entry; the subject
        // test depends on this.
        size_t end = log.find("\r\n", pos);
        if (end == std::string::npos) end = log.size();
        std::string line = log.substr(pos, end - pos);
        // A line without a leading stamp fails the test and is printed, but it is still kept, with
        // nothing removed.
        EXPECT_TRUE(std::regex_search(line, stamp)) << line;
        out.push_back(Cp1251ToUtf8(std::regex_replace(line, stamp, "")));
        // Skips the two bytes of CR LF. When the last line has no terminator, end is log.size(),
        // pos passes the end and the loop stops.
        pos = end + 2;
    }
    return out;
}

// With withPdf false the message is a single text/plain part. With true it is multipart/mixed with
// a text part and a base64 application/pdf part named report.pdf, which the ATTCHS rule matches
// and extract writes out.
std::string Message(const std::string& from, const std::string& subject, bool withPdf) {
    std::string m = "From: " + from + "\r\nTo: me@example.test\r\nSubject: " + subject +
                    "\r\nDate: Fri, 15 Mar 2024 10:30:00 +0000\r\nMIME-Version: 1.0\r\n";
    if (!withPdf) return m + "Content-Type: text/plain\r\n\r\nHello\r\n";
    return m +
           "Content-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n--b1\r\nContent-Type: text/plain\r\n\r\nSee attached\r\n"
           "--b1\r\nContent-Type: application/pdf; name=\"report.pdf\"\r\nContent-Transfer-Encoding: base64\r\n\r\n"
           "JVBERi0xLjQ=\r\n--b1--\r\n";
}

// Each test has Dovecot users of its own, per store kind: tests may run at the same time.
class HeadlessRun : public ::testing::TestWithParam<StoreKind> {
protected:
    // Each test gets its own installed copy of the program, set up for the store kind that this
    // instantiation passes as the parameter.
    HeadlessRun() : copy(QB_QUILLBAY, QB_STORE_TOOL, GetParam()) {}
    void SetUp() override {
        // The store must exist before Open can attach the test's own connection to it.
        copy.CreateStore();
        db.Open(copy.StoreParams());
    }

    struct Box {
        int64_t id = 0;
        std::string user;
        std::string email;
        int64_t inbox = 0;
    };
    // On the server store the Dovecot user gets a "-fb" suffix, so the two instantiations never
    // share a maildir. The password defaults to "pw-" + user, and passing one overrides it, as the
    // refused-login test does. The tests pair protocol 0 with the POP3 port and protocol 1 with
    // the IMAP port, both through POP3Host/POP3Port.
    Box AddBox(const std::string& name, const std::string& portVar, int protocol, const std::string& password = "") {
        const std::string user = GetParam() == StoreKind::Server ? name + "-fb" : name;
        TBoxProperties p;
        p.Caption = user;
        p.Email = user + "@example.test";
        p.Server.POP3Host = "127.0.0.1";
        p.Server.POP3Port = ServerVar(portVar);
        p.Server.User = user;
        p.Server.Password = password.empty() ? "pw-" + user : password;
        p.Server.ServerTimeOut = "10";
        p.Server.Protocol = protocol;
        Box box;
        box.user = user;
        box.email = p.Email;
        box.id = CreateMailbox(db, p);
        db::Transaction tr(db);
        // The folder of type 1 is the one CreateMailbox made for the box. It parents new folders,
        // holds the rules, and keeps messages no rule moves.
        db::Statement f(tr, "select id from ZOLT$FOLDERS where box_id = :b and folder_type = 1");
        f.SetInt("b", box.id).Execute();
        box.inbox = f.Field("ID").AsInt64();
        tr.Commit();
        // Empties the user's maildir so that only mail delivered by this test is on the server.
        ClearMaildir(user);
        return box;
    }
    int64_t AddFolder(const Box& box, const std::string& caption) {
        db::Transaction tr(db);
        // The id comes from the generator and is returned by RETURNING. The commit makes the
        // folder visible to the program's own process.
        db::Statement q(tr, "insert into ZOLT$FOLDERS (id, parent_id, CAPTION, SORTING) values "
                            "(gen_id(gen_zolt$folders_id, 1), :p, :c, 0) returning id");
        q.SetInt("p", box.inbox).SetText("c", caption).Execute();
        int64_t id = q.Field("ID").AsInt64();
        tr.Commit();
        return id;
    }
    void AddRule(const Box& box, const std::string& caption, const std::string& text, const std::string& actions) {
        db::Transaction tr(db);
        db::Statement q(tr, "insert into ZOLT$FILTERS (FOLDER_ID, CAPTION, BOX_ID, FILTERTEXT, FILTER_ACTIONS) "
                            "values (:f, :c, :b, :t, :a)");
        // Only the caption is converted with W. It reaches auto.log as Windows-1251, and LogLines
        // converts it back for comparison.
        q.SetInt("f", box.inbox).SetText("c", W(caption)).SetInt("b", box.id).SetText("t", text).SetText("a", actions);
        q.Execute();
        tr.Commit();
    }
    struct Stored {
        std::string from, subj;
        int size = 0, read = 0;
        int64_t folder = 0;
    };
    // Ordered by id, so callers can index messages in the order the store gave them ids.
    std::vector<Stored> Messages(const Box& box) {
        db::Transaction tr(db);
        db::Statement q(tr, "select fromemail, subj, msgsize, readflag, folder_id from ZOLT$MESSAGES where box_id = :b "
                            "order by id");
        q.SetInt("b", box.id);
        std::vector<Stored> out;
        for (q.Execute(); !q.Eof(); q.Next())
            out.push_back({q.Field("FROMEMAIL").AsText(), q.Field("SUBJ").AsText(), q.Field("MSGSIZE").AsInt(),
                           q.Field("READFLAG").AsInt(), q.Field("FOLDER_ID").AsInt64()});
        return out;
    }
    // The six status lines logged for each mailbox after "Чтение параметров…". onServer appears
    // both as the total and as the new count, since every message on the server is new here.
    static std::vector<std::string> Connected(const std::string& email, const std::string& port, int onServer) {
        std::string b = "Ящик=" + email + ": ";
        std::string where = "127.0.0.1:" + port;
        return {b + "Подключение и авторизация к " + where + "...",
                b + "Подключение и авторизация к " + where + " - OK",
                b + "Получение списка писем...",
                b + "Получение списка писем - ОК",
                b + "Проверка новых писем (всего " + std::to_string(onServer) + ")...",
                b + "Писем на сервере: " + std::to_string(onServer) + " новых: " + std::to_string(onServer)};
    }
    // Built from the stored row, so matching the log checks that sender, size and subject were
    // logged exactly as stored.
    static std::string Fetch(const Stored& m) {
        return "FETCH - Получено письмо от " + m.from + ", размер: " + std::to_string(m.size) + " байт, тема: \"" +
               m.subj + "\"";
    }
    static std::string Filtr(const Stored& m, const std::string& rule) {
        return "FILTR - Отсортировано письмо от " + m.from + " с темой \"" + m.subj + "\" размером " +
               std::to_string(m.size) + " байт обработано правилом (\"" + rule + "\")";
    }

    InstalledCopy copy;
    db::Connection db;
};

TEST_P(HeadlessRun, ReceivesAndSortsOnePop3MailboxAndLogsEveryStep) {
    Box box = AddBox("auto1", "QB_POP3_PLAIN_PORT", 0);
    int64_t invoices = AddFolder(box, "Invoices");
    int64_t bossCopies = AddFolder(box, "Boss");
    std::string extractDir = copy.elsewhere + "/extracted";
    fs::create_directories(extractDir);
    // Rule order matters. The invoice from boss with a PDF matches all three rules, and expected
    // FILTR lines follow the order rules were added. "hello" matches none and stays in the inbox.
    AddRule(box, "Счета", Contains("SUBJ", "invoice"), Actions({Action("move", "", invoices), Action("flag", "", 1)}));
    AddRule(box, "Копия", Contains("FROMEMAIL", "boss"), Actions({Action("copy", "", bossCopies)}));
    AddRule(box, "Вложения", Contains("ATTCHS", "\\.pdf"), Actions({Action("extract", extractDir, 0)}));
    Deliver(box.user, "1.m", Message("boss@example.test", "invoice 7", true));
    Deliver(box.user, "2.m", Message("friend@example.test", "hello", false));

    // Another process (this one) has the store open with a write in progress, as the
    // windowed program may have while a scheduler runs.
    db::Transaction other(db);
    // The transaction stays open across the run. Close frees only the statement, and Rollback
    // below discards the pending row once the program has exited.
    db::Statement pending(other, "select id from ZOLT$PR_CREATEBOX('not yet committed', 0)");
    pending.Execute();
    pending.Close();

    EXPECT_EQ(copy.Run({"command=get", "box=" + box.email}), 0);
    other.Rollback();

    auto stored = Messages(box);
    // The copy is sorted after both received messages are stored, so it has the highest id and is
    // stored[2].
    ASSERT_EQ(stored.size(), 3u);  // two received, one copy made while sorting the first
    // The received messages get their ids when stored, the copy when sorted after them.
    const Stored &invoice = stored[0], &hello = stored[1], &bossCopy = stored[2];
    EXPECT_EQ(invoice.folder, invoices);
    EXPECT_EQ(invoice.read, 1);
    EXPECT_EQ(bossCopy.folder, bossCopies);
    EXPECT_EQ(bossCopy.subj, invoice.subj);
    EXPECT_EQ(hello.folder, box.inbox);
    EXPECT_EQ(hello.read, 0);
    EXPECT_TRUE(fs::exists(extractDir + "/report.pdf"));

    std::vector<std::string> expected{"Чтение параметров почтового ящика..."};
    // Two messages are on the server, so 2 is the total and new count.
    for (auto& l : Connected(box.email, ServerVar("QB_POP3_PLAIN_PORT"), 2)) expected.push_back(l);
    expected.push_back(Fetch(invoice));
    expected.push_back(Filtr(invoice, "Счета"));
    expected.push_back(Filtr(invoice, "Копия"));
    expected.push_back(Filtr(invoice, "Вложения"));
    // No FILTR line follows "hello" because none of its rules matched.
    expected.push_back(Fetch(hello));
    expected.push_back("Ящик=" + box.email + ": Соединение завершено - получено писем: 2");
    EXPECT_EQ(LogLines(copy.Log()), expected);
}

TEST_P(HeadlessRun, AllMailboxesOverPop3AndImap) {
    Box pop = AddBox("auto2", "QB_POP3_PLAIN_PORT", 0);
    Box imap = AddBox("imap5", "QB_IMAP_PORT", 1);
    int64_t seen = AddFolder(imap, "Seen");
    AddRule(imap, "Прочитано", Contains("SUBJ", "news"), Actions({Action("move", "", seen), Action("flag", "", 1)}));
    Deliver(pop.user, "1.m", Message("a@example.test", "first", false));
    Deliver(imap.user, "1.m", Message("b@example.test", "news of the day", false));

    // The option name in capitals and a box value of blanks only still mean "get, every mailbox".
    EXPECT_EQ(copy.Run({"COMMAND=get", "box=  "}), 0);

    auto popStored = Messages(pop), imapStored = Messages(imap);
    ASSERT_EQ(popStored.size(), 1u);
    ASSERT_EQ(imapStored.size(), 1u);
    EXPECT_EQ(imapStored[0].folder, seen);
    std::vector<std::string> expected{"Чтение параметров почтового ящика..."};
    // Mailboxes are received in the order they were created, so the POP3 box's lines come before
    // the IMAP box's.
    for (auto& l : Connected(pop.email, ServerVar("QB_POP3_PLAIN_PORT"), 1)) expected.push_back(l);
    expected.push_back(Fetch(popStored[0]));
    expected.push_back("Ящик=" + pop.email + ": Соединение завершено - получено писем: 1");
    expected.push_back("Чтение параметров почтового ящика...");
    for (auto& l : Connected(imap.email, ServerVar("QB_IMAP_PORT"), 1)) expected.push_back(l);
    expected.push_back(Fetch(imapStored[0]));
    expected.push_back(Filtr(imapStored[0], "Прочитано"));
    expected.push_back("Ящик=" + imap.email + ": Соединение завершено - получено писем: 1");
    EXPECT_EQ(LogLines(copy.Log()), expected);
}

// A rule that cannot be checked is named once in the log; the other rules still sort
// and the run still counts as done.
TEST_P(HeadlessRun, ABrokenRuleIsLoggedOnceAndTheRunEndsWithZero) {
    Box box = AddBox("auto8", "QB_POP3_PLAIN_PORT", 0);
    int64_t kept = AddFolder(box, "Kept");
    // "(unbalanced" is not a valid regular expression, so this rule's condition cannot be
    // evaluated.
    AddRule(box, "Сломано", Contains("SUBJ", "(unbalanced"), Actions({Action("flag", "", 1)}));
    // Empty filter text makes "Все" apply to every message, so both messages must end up in kept.
    AddRule(box, "Все", "", Actions({Action("move", "", kept)}));
    Deliver(box.user, "1.m", Message("a@example.test", "one", false));
    Deliver(box.user, "2.m", Message("b@example.test", "two", false));

    EXPECT_EQ(copy.Run({"command=get", "box=" + box.email}), 0);

    auto stored = Messages(box);
    ASSERT_EQ(stored.size(), 2u);
    for (const auto& m : stored) EXPECT_EQ(m.folder, kept);
    auto lines = LogLines(copy.Log());
    std::vector<std::string> broken;
    for (const auto& l : lines)
        if (l.rfind("FILTR - Правило", 0) == 0) broken.push_back(l);
    // Two messages are sorted, yet the broken rule may be reported only once per run.
    ASSERT_EQ(broken.size(), 1u);
    EXPECT_EQ(broken[0].rfind("FILTR - Правило \"Сломано\" пропущено, условие не проверено: Ошибка в регулярном", 0), 0u)
        << broken[0];
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("ERROR", 0) == 0; }),
              0);
}

TEST_P(HeadlessRun, CommandAndMailboxEdgeCases) {
    Box box = AddBox("auto3", "QB_POP3_PLAIN_PORT", 0);
    Deliver(box.user, "1.m", Message("a@example.test", "x", false));
    // Only the exact text "get" does anything.
    EXPECT_EQ(copy.Run({"command=GET", "box=" + box.email}), 0);
    EXPECT_EQ(copy.Run({"command= get", "box=" + box.email}), 0);
    EXPECT_EQ(copy.Run({"box=" + box.email}), 0);
    EXPECT_EQ(copy.Log(), "");
    EXPECT_TRUE(Messages(box).empty());

    // An address with no mailbox gives exit code 1 and a single "ERROR: " line.
    EXPECT_EQ(copy.Run({"command=get", "box=nobody@example.test"}), 1);
    EXPECT_EQ(LogLines(copy.Log()), (std::vector<std::string>{"ERROR: Почтовый ящик не найден"}));
}

TEST_P(HeadlessRun, AnAddressWithCyrillicLettersIsFound) {
    Box box = AddBox("edge2", "QB_POP3_PLAIN_PORT", 0);
    {
        db::Transaction tr(db);
        db::Statement q(tr, "update ZOLT$BOXES set EMAIL = :e where ID = :id");
        // The stored address is Windows-1251 while the argument below is UTF-8. The lookup must
        // convert the argument to match.
        q.SetText("e", W("почта@пример.рф")).SetInt("id", box.id).Execute();
        tr.Commit();
    }
    Deliver(box.user, "1.m", Message("a@example.test", "x", false));
    EXPECT_EQ(copy.Run({"command=get", "box=почта@пример.рф"}), 0) << copy.Log();
    EXPECT_EQ(Messages(box).size(), 1u);
}

TEST_P(HeadlessRun, RefusedLoginLogsStatusesOnlyAndExitsWithTwo) {
    Box box = AddBox("auto4", "QB_POP3_PLAIN_PORT", 0, "wrong-password");
    // A refused login exits with 2, a status rather than an error.
    EXPECT_EQ(copy.Run({"command=get", "box=" + box.email}), 2);
    auto lines = LogLines(copy.Log());
    // The run logs the reading line, the first connect line and the LOGIN status twice, and
    // nothing else.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[2], "Ящик=" + box.email + ": [~LOGIN]Ошибка авторизации()");
    EXPECT_EQ(lines[3], lines[2]);
    for (const auto& l : lines) EXPECT_EQ(l.find("ERROR"), std::string::npos) << l;
}

// An encoded subject that decodes to CR LF and a forged entry stays inside its FETCH line.
TEST_P(HeadlessRun, AForgedSubjectCannotWriteALineOfItsOwn) {
    Box box = AddBox("edge1", "QB_POP3_PLAIN_PORT", 0);
    Deliver(box.user, "1.m",
            Message("a@example.test", "=?utf-8?B?0KHRh9GR0YINCjAxLjAxLjIwMjQgMDA6MDA6MDAgLSBFUlJPUjogZm9yZ2Vk?=", false));
    EXPECT_EQ(copy.Run({"command=get", "box=" + box.email}), 0);
    auto lines = LogLines(copy.Log());
    // Nine lines means no extra line appeared: the reading line, six connect lines, FETCH at index
    // 7 and the closing line.
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[7].rfind("FETCH - Получено письмо от a@example.test", 0), 0u) << lines[7];
    EXPECT_NE(lines[7].find("тема: \"Счёт 01.01.2024 00:00:00 - ERROR: forged\""), std::string::npos) << lines[7];
    for (const auto& l : lines) EXPECT_NE(l.rfind("ERROR", 0), 0u) << l;
}

// A mailbox without an address cannot be found: the walk over all mailboxes stops
// there with one "ERROR: " line, and the mailboxes after it are not received.
TEST_P(HeadlessRun, ABrokenMailboxStopsTheWalkOverAllMailboxes) {
    Box first = AddBox("auto5", "QB_POP3_PLAIN_PORT", 0);
    // The middle box loses its address below, so the walk fails there.
    Box broken = AddBox("auto6", "QB_POP3_PLAIN_PORT", 0);
    {
        db::Transaction tr(db);
        db::Statement q(tr, "update ZOLT$BOXES set EMAIL = null where ID = :id");
        q.SetInt("id", broken.id).Execute();
        tr.Commit();
    }
    Box last = AddBox("auto7", "QB_IMAP_PORT", 1);
    Deliver(first.user, "1.m", Message("a@example.test", "one", false));
    Deliver(last.user, "1.m", Message("b@example.test", "two", false));

    // The first box is received before the failure, and the IMAP box after it is never reached.
    EXPECT_EQ(copy.Run({"command=get", "box="}), 1);
    EXPECT_EQ(Messages(first).size(), 1u);
    EXPECT_TRUE(Messages(last).empty());
    auto lines = LogLines(copy.Log());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "ERROR: Почтовый ящик не найден");
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("ERROR", 0) == 0; }),
              1);
}

// KindName names each instantiation, so failures show which store kind they ran on.
INSTANTIATE_TEST_SUITE_P(Store, HeadlessRun, ::testing::Values(StoreKind::Embedded, StoreKind::Server),
                         [](const auto& info) { return KindName(info.param); });

}  // namespace
}  // namespace qb::test
