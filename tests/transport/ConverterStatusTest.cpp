// A converter that cannot start after new mail is a status line of the receive, not
// silence.

#include <gtest/gtest.h>

#include "text/Cp1251.h"
#include "transport/FakePop3.h"
#include "transport/ReceiveFixture.h"

namespace qb::test {
namespace {

class ConverterStatus : public ReceiveTest {};

TEST_F(ConverterStatus, AConverterThatDidNotStartIsReported) {
    FakePop3 server;
    server.messages.push_back({"u1", SimpleMessage("one")});
    ScriptedPeer peer({server});
    CreateBox(PopBox{"127.0.0.1", peer.Port(), "joe", "pw"});
    client.RunConverter = [] { return W("Конвертер не найден: /нет/conv"); };
    Receive();
    const auto lines = StatusLines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "Соединение завершено - получено писем: 1");
    EXPECT_EQ(lines.back(), "Конвертер не найден: /нет/conv");
}

}  // namespace
}  // namespace qb::test
