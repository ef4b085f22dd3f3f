// One store on the loopback Firebird server shared by installations of the program, as
// an office shares it between desktops and a scheduled run on another host: receiving
// at the same time, the store's login kept private, the wire encrypted.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <regex>
#include <sstream>
#include <thread>

#include "db/DbError.h"
#include "db/Statement.h"
#include "db/Transaction.h"
#include "rules/FilterEngine.h"
#include "shell/StoreSettings.h"
#include "support/InstalledCopy.h"
#include "support/TestMaildir.h"
#include "support/TestServers.h"
#include "support/TestStore.h"
#include "text/Cp1251.h"
#include "transport/ReceiveLock.h"
#include "transport/MailBox.h"

namespace fs = std::filesystem;

namespace qb::test {
namespace {

std::string Message(int n, const std::string& subject) {
    return "From: sender" + std::to_string(n) + "@example.test\r\nTo: office@example.test\r\nSubject: " + subject +
           "\r\nDate: Fri, 15 Mar 2024 10:30:00 +0000\r\nMessage-ID: <" + std::to_string(n) +
           "@example.test>\r\n\r\nBody of message " + std::to_string(n) + "\r\n";
}

// Every third message is an invoice, which the mailboxes' rule moves.
std::string SubjectOf(int n) { return (n % 3 == 0 ? "invoice " : "note ") + std::to_string(n); }

// auto.log's lines without their time stamps, in UTF-8.
std::vector<std::string> Lines(const std::string& log) {
    std::vector<std::string> out;
    std::string line;
    for (std::istringstream in(log); std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const auto stamp = line.find(" - ");
        out.push_back(Cp1251ToUtf8(stamp == std::string::npos ? line : line.substr(stamp + 3)));
    }
    return out;
}

int CountContaining(const std::vector<std::string>& lines, const std::string& part) {
    return static_cast<int>(std::count_if(lines.begin(), lines.end(),
                                          [&](const std::string& l) { return l.find(part) != std::string::npos; }));
}

// Firebird's own wording of a conflict, which must never reach a user.
bool HasEngineConflictText(const std::string& text) {
    static const std::regex engine("deadlock|lock conflict|update conflicts|concurrent transaction", std::regex::icase);
    return std::regex_search(text, engine);
}

class ServerStore : public ::testing::Test {
protected:
    ServerStore()
        : first(QB_QUILLBAY, QB_STORE_TOOL, StoreKind::Server), second(QB_QUILLBAY, QB_STORE_TOOL, StoreKind::Server) {}
    void SetUp() override {
        first.CreateStore();
        second.ShareStoreOf(first);
        db.Open(first.StoreParams());
    }

    struct Box {
        int64_t id = 0, inbox = 0, invoices = 0;
        std::string user;
    };
    // A mailbox receiving the Dovecot user's mail, whose rule moves invoices into a
    // folder of their own and marks them read.
    Box AddBox(const std::string& user, const std::string& portVar, int protocol) {
        TBoxProperties p;
        p.Caption = user;
        p.Email = user + "@example.test";
        p.Server.POP3Host = "127.0.0.1";
        p.Server.POP3Port = ServerVar(portVar);
        p.Server.User = user;
        p.Server.Password = "pw-" + user;
        p.Server.ServerTimeOut = "10";
        p.Server.Protocol = protocol;
        Box box;
        box.user = user;
        box.id = CreateMailbox(db, p);
        db::Transaction tr(db);
        box.inbox = Scalar(tr, "select id from ZOLT$FOLDERS where box_id = " + std::to_string(box.id) +
                                   " and folder_type = 1");
        db::Statement f(tr, "insert into ZOLT$FOLDERS (id, parent_id, CAPTION, SORTING) values "
                            "(gen_id(gen_zolt$folders_id, 1), :p, 'Invoices', 0) returning id");
        f.SetInt("p", box.inbox).Execute();
        box.invoices = f.Field("ID").AsInt64();
        f.Close();
        db::Statement r(tr, "insert into ZOLT$FILTERS (FOLDER_ID, CAPTION, BOX_ID, FILTERTEXT, FILTER_ACTIONS) "
                            "values (:f, 'invoices', :b, :t, :a)");
        r.SetInt("f", box.inbox).SetInt("b", box.id).SetText("t", "s\x07\x07SUBJ\x07%REGEX%\x07invoice\x07\x08");
        r.SetText("a", R"({"actions":[{"caption":"","textvalue":"","intvalue":)" + std::to_string(box.invoices) +
                           R"(,"operation":"move"},{"caption":"","textvalue":"","intvalue":1,"operation":"flag"}]})");
        r.Execute();
        tr.Commit();
        ClearMaildir(user);
        return box;
    }
    // Messages already in the store, as an earlier receive left them.
    void AddStoredMessages(const Box& box, int count) {
        db::Transaction tr(db);
        db::Statement q(tr, "insert into ZOLT$MESSAGES (FOLDER_ID, FROMEMAIL, SUBJ, MSGSIZE, MSGUIDL) "
                            "values (:f, 'old@example.test', :s, 100, :u)");
        for (int n = 0; n < count; ++n) {
            q.SetInt("f", box.inbox).SetText("s", SubjectOf(n)).SetText("u", "old-" + std::to_string(n));
            q.Execute();
        }
        tr.Commit();
    }
    int64_t Scalar(db::Transaction& tr, const std::string& sql) {
        db::Statement q(tr, sql);
        q.Execute();
        return q.Eof() ? -1 : q.Field(0u).AsInt64();
    }
    int64_t Scalar(const std::string& sql) {
        db::Transaction tr(db);
        return Scalar(tr, sql);
    }
    int64_t Count(const std::string& where) { return Scalar("select count(*) from ZOLT$MESSAGES where " + where); }

    InstalledCopy first, second;
    db::Connection db;
};

// Two installations (two program folders, two processes, temporary folders of their own
// as on two machines) receive every mailbox of one server store at the same time, while
// the first one's window re-sorts a folder. Only the lock in the store keeps the two
// receives of one mailbox apart.
TEST_F(ServerStore, TwoInstallationsReceiveIntoOneStoreWhileOneResortsAFolder) {
    constexpr int kPerBox = 90, kStored = 300;
    Box pop = AddBox("office-pop", "QB_POP3_PLAIN_PORT", 0);
    Box imap = AddBox("office-imap", "QB_IMAP_PORT", 1);
    AddStoredMessages(pop, kStored);
    for (int n = 0; n < kPerBox; ++n) {
        Deliver(pop.user, std::to_string(n) + ".m", Message(n, SubjectOf(n)));
        Deliver(imap.user, std::to_string(n) + ".m", Message(n, SubjectOf(n)));
    }

    auto runAs = [](const InstalledCopy& copy) {
        const std::string tmp = NewTempFolder("host");
        return std::async(std::launch::async,
                          [&copy, tmp] { return copy.Run({"command=get", "box="}, {"TMPDIR=" + tmp}); });
    };
    auto firstRun = runAs(first);
    auto secondRun = runAs(second);
    // The re-sort starts once receiving is under way.
    for (int i = 0; i < 1000 && first.Log().find("FETCH") == std::string::npos &&
                    second.Log().find("FETCH") == std::string::npos;
         ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));

    // The first installation's window, on a connection of its own from its settings.
    db::Connection window(StoreSettings::Load(first.Options()).ConnectionParams());
    TFilterEngine engine;
    engine.BoxID = pop.id;
    engine.Database = &window;
    std::vector<std::string> statuses;
    int moved = 0;
    engine.OnStatus = [&](TFilterEngine&, const std::string& text) { statuses.push_back(Cp1251ToUtf8(text)); };
    // Only the messages stored before count: the re-sort may also meet an arrival that
    // the receive has not sorted yet.
    engine.OnFiltered = [&](TFilterEngine&, TFilterInfo& info) { moved += info.FromEmail == "old@example.test"; };
    engine.Prepare(0);
    engine.SortFolder(pop.inbox);
    engine.Stop();

    const int firstExit = firstRun.get(), secondExit = secondRun.get();
    const auto firstLog = Lines(first.Log()), secondLog = Lines(second.Log());
    const int receivedByFirst = CountContaining(firstLog, "FETCH - "),
              receivedBySecond = CountContaining(secondLog, "FETCH - ");
    const int busy = CountContaining(firstLog, "уже выполняется") + CountContaining(secondLog, "уже выполняется");

    int lost = 0, duplicated = 0;
    for (const Box& box : {pop, imap}) {
        const std::string received = "box_id = " + std::to_string(box.id) + " and MSGUIDL not starting with 'old-'";
        const int64_t rows = Count(received);
        const int64_t distinct = Scalar("select count(distinct MSGUIDL) from ZOLT$MESSAGES where " + received);
        lost += kPerBox - static_cast<int>(distinct);
        duplicated += static_cast<int>(rows - distinct);
        // The rule of the mailbox sorted what arrived, whoever received it.
        EXPECT_EQ(Count(received + " and folder_id = " + std::to_string(box.invoices)), kPerBox / 3);
    }
    std::printf("received by the first installation: %d, by the second: %d; mailboxes found busy: %d; "
                "moved by the re-sort: %d; lost: %d; duplicated: %d\n",
                receivedByFirst, receivedBySecond, busy, moved, lost, duplicated);

    EXPECT_EQ(lost, 0);
    EXPECT_EQ(duplicated, 0);
    EXPECT_EQ(receivedByFirst + receivedBySecond, 2 * kPerBox);
    EXPECT_EQ(moved, kStored / 3);
    EXPECT_EQ(Count("MSGUIDL starting with 'old-' and folder_id = " + std::to_string(pop.invoices) + " and READFLAG = 1"),
              kStored / 3);
    EXPECT_EQ(Count("MSGUIDL starting with 'old-' and folder_id = " + std::to_string(pop.inbox)), kStored - kStored / 3);
    // A mailbox another installation is receiving is a status (exit code 2), not an error.
    EXPECT_EQ(firstExit, CountContaining(firstLog, "уже выполняется") ? 2 : 0);
    EXPECT_EQ(secondExit, CountContaining(secondLog, "уже выполняется") ? 2 : 0);
    for (const auto& log : {firstLog, secondLog, statuses})
        for (const auto& line : log) {
            EXPECT_FALSE(HasEngineConflictText(line)) << line;
            EXPECT_EQ(line.find("ERROR"), std::string::npos) << line;
        }
}

// Another machine receiving a mailbox holds it in the store: this installation steps
// aside with a status in words and receives it once the other is done.
TEST_F(ServerStore, AMailboxAnotherMachineIsReceivingIsLeftAlone) {
    Box box = AddBox("office-busy", "QB_POP3_PLAIN_PORT", 0);
    Deliver(box.user, "1.m", Message(1, "hello"));
    {
        db::Connection otherMachine(first.StoreParams());
        TReceiveLock held("another machine's view of the store", box.id, &otherMachine);
        ASSERT_TRUE(held.Owned());
        EXPECT_EQ(first.Run({"command=get", "box=" + box.user + "@example.test"}), 2);
        EXPECT_EQ(Lines(first.Log()).back(),
                  "Ящик=office-busy@example.test: Получение почты этого ящика уже выполняется");
        EXPECT_EQ(Count("box_id = " + std::to_string(box.id)), 0);
    }
    EXPECT_EQ(first.Run({"command=get", "box=" + box.user + "@example.test"}), 0);
    EXPECT_EQ(Count("box_id = " + std::to_string(box.id)), 1);
}

// The program's connection to the server store, made from options.ini as both run modes
// make it, is encrypted on the wire.
TEST_F(ServerStore, TheProgramsConnectionIsEncrypted) {
    db::Connection program(StoreSettings::Load(first.Options()).ConnectionParams());
    db::Transaction tr(program);
    db::Statement q(tr, "select rdb$get_context('SYSTEM', 'WIRE_ENCRYPTED') as ENCRYPTED, "
                        "rdb$get_context('SYSTEM', 'NETWORK_PROTOCOL') as PROTOCOL from rdb$database");
    q.Execute();
    EXPECT_EQ(q.Field("ENCRYPTED").AsText(), "TRUE");
    EXPECT_EQ(q.Field("PROTOCOL").AsText(), "TCPv4");
}

// A wrong store password: one "ERROR: " line in words from the engine, exit code 1, and
// neither the wrong password nor the right one anywhere in auto.log. options.ini, which
// holds the password, is left readable by its owner alone.
TEST_F(ServerStore, TheStorePasswordStaysOutOfTheLogAndItsFileIsPrivate) {
    const std::string right = first.StoreParams().password, wrong = "Wrong-" + right.substr(0, 6);
    {
        std::ofstream out(second.Options(), std::ios::binary | std::ios::trunc);
        out << "[Store]\r\nDatabase=" << first.StoreParams().database << "\r\nUser=SYSDBA\r\nPassword=" << wrong
            << "\r\n";
    }
    fs::permissions(second.Options(), fs::perms(0644));
    EXPECT_EQ(second.Run({"command=get", "box="}), 1);
    const std::string log = second.Log();
    const auto lines = Lines(log);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("ERROR: Ошибка соединения с базой: "), std::string::npos) << lines[0];
    EXPECT_EQ(log.find(wrong), std::string::npos);
    EXPECT_EQ(log.find(right), std::string::npos);
    EXPECT_EQ(fs::status(second.Options()).permissions() & fs::perms::mask, fs::perms(0600));
}

// The client itself asks for encryption: a server that would talk in clear is refused.
TEST(ServerStoreWire, AServerWithoutWireEncryptionIsRefused) {
    const std::string dir = NewTempFolder("clear-server");
    const std::string script = std::string(std::getenv("QB_SOURCE_DIR")) + "/tests/servers/firebird.sh";
    ASSERT_EQ(RunProcess({"/usr/bin/env", "bash", script, "start", dir}, dir, {"QB_FB_WIRECRYPT=Disabled"}), 0);
    struct Stop {
        std::vector<std::string> argv;
        std::string dir;
        ~Stop() { RunProcess(argv, dir); }
    } stop{{"/usr/bin/env", "bash", script, "stop", dir}, dir};
    std::map<std::string, std::string> vars;
    std::ifstream in(dir + "/servers.env");
    for (std::string line; std::getline(in, line);)
        if (auto eq = line.find('='); eq != std::string::npos) vars[line.substr(0, eq)] = line.substr(eq + 1);

    db::ConnectionParams p;
    p.database = "127.0.0.1/" + vars["QB_FB_PORT"] + ":" + vars["QB_FB_STORES"] + "/clear.fdb";
    p.user = "SYSDBA";
    p.password = vars["QB_FB_PASSWORD"];
    db::Connection c;
    try {
        c.Create(p);
        ADD_FAILURE() << "a store was created over an unencrypted connection";
    } catch (const db::DbError& e) {
        EXPECT_NE(std::string(e.what()).find("encryption"), std::string::npos) << e.what();
        EXPECT_EQ(std::string(e.what()).find(p.password), std::string::npos);
    }
    EXPECT_FALSE(fs::exists(vars["QB_FB_STORES"] + "/clear.fdb"));
}

}  // namespace
}  // namespace qb::test
