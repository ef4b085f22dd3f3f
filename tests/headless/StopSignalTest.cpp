// SIGINT and SIGTERM sent to a headless run that waits on a server which has stopped
// answering: the run ends at once with its documented exit code, keeps the message it
// had stored, and says so in auto.log.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include "db/Statement.h"
#include "db/Transaction.h"
#include "support/InstalledCopy.h"
#include "support/ScriptedPeer.h"
#include "text/Cp1251.h"
#include "transport/MailBox.h"

namespace qb::test {
namespace {

// A POP3 server that hands out its first message and then falls silent in the middle
// of the second.
void HangingServer(PeerLink& c) {
    c.Send("+OK ready\r\n");
    for (std::string line = c.ReadLine(); !c.Closed(); line = c.ReadLine()) {
        if (line == "UIDL") {
            c.Send("+OK\r\n1 first\r\n2 second\r\n.\r\n");
        } else if (line == "RETR 1") {
            c.Send("+OK\r\nSubject: one\r\n\r\nbody\r\n.\r\n");
        } else if (line == "RETR 2") {
            c.Send("+OK\r\nSubject: two\r\n");
            c.WaitClose();
        } else {
            c.Send(line == "CAPA" ? "-ERR\r\n" : "+OK\r\n");
        }
    }
}

TEST(StopSignal, EndsAHeadlessRunThatWaitsOnASilentServer) {
    for (int signal : {SIGINT, SIGTERM}) {
        const std::string name = signal == SIGINT ? "SIGINT" : "SIGTERM";
        SCOPED_TRACE(name);
        InstalledCopy copy(QB_QUILLBAY, QB_STORE_TOOL);
        copy.CreateStore();
        ScriptedPeer peer({HangingServer});
        db::Connection db(copy.StoreParams());
        {
            TBoxProperties box;
            box.Caption = "box";
            box.Email = "joe@example.test";
            box.Server.POP3Host = "127.0.0.1";
            box.Server.POP3Port = peer.Port();
            box.Server.User = "joe";
            box.Server.ServerTimeOut = "600";
            CreateMailbox(db, box);
        }

        const pid_t pid = copy.Start({"command=get", "box=joe@example.test"});
        ASSERT_GT(pid, 0);
        bool waiting = false;
        for (int i = 0; i < 600 && !waiting; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            for (const std::string& line : peer.Received()) waiting = waiting || line == "RETR 2";
        }
        ASSERT_TRUE(waiting) << copy.Log();
        ::kill(pid, signal);
        EXPECT_EQ(WaitForExit(pid, 20000), 128 + signal) << copy.Log();

        db::Transaction tr(db);
        db::Statement q(tr, "select SUBJ from ZOLT$MESSAGES");
        q.Execute();
        ASSERT_FALSE(q.Eof());
        EXPECT_EQ(q.Field("SUBJ").AsText(), "one");
        q.Next();
        EXPECT_TRUE(q.Eof());
        const std::string log = Cp1251ToUtf8(copy.Log());
        EXPECT_NE(log.find(" - Работа прервана сигналом " + name + "\r\n"), std::string::npos) << log;
    }
}

}  // namespace
}  // namespace qb::test
