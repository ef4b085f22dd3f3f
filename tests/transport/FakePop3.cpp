/*
 * Plays one POP3 session over a scripted peer link. It greets, then reads commands line by line
 * and answers each one from the FakePop3 fields, until QUIT, a closed link or a scripted failure
 * ends the session. Message text goes out dot-stuffed and ends with a lone "." line, and TOP sends
 * only the header block. The onTop and onDele hooks run on the peer thread before the reply, so a
 * test can act at an exact point, for example by cancelling.
 */
#include "transport/FakePop3.h"

namespace qb::test {

std::string FakePop3::stuffed(const std::string& raw) {
    std::string out;
    bool lineStart = true;
    for (char ch : raw) {
        // lineStart starts true, so a leading "." is doubled as well. For example "a\r\n.b" goes
        // out as "a\r\n..b", so the client cannot take it for the terminating line.
        if (lineStart && ch == '.') out += '.';
        out += ch;
        lineStart = ch == '\n';
    }
    return out;
}

void FakePop3::operator()(PeerLink& c) const {
    c.Send(greeting + "\r\n");
    if (silentAfterGreeting) {
        c.WaitClose();
        return;
    }
    for (;;) {
        std::string line = c.ReadLine();
        // Closed is checked before the line is parsed, so a client that has gone ends the session
        // instead of getting an answer.
        if (c.Closed()) return;
        std::string cmd = line.substr(0, line.find(' '));
        std::string arg = line.find(' ') == std::string::npos ? "" : line.substr(line.find(' ') + 1);
        if (cmd == "CAPA") {
            c.Send("+OK\r\nUIDL\r\nUSER\r\n.\r\n");
        } else if (cmd == "APOP") {
            if (hangUpOnApop) return;
            c.Send(refuseApop ? "-ERR [AUTH] no APOP\r\n" : "+OK in\r\n");
            if (refuseApop) return;  // a server that refuses APOP may well hang up
        } else if (cmd == "USER" || cmd == "PASS") {
            c.Send("+OK\r\n");
        } else if (cmd == "UIDL") {
            if (refuseUidl) {
                c.Send("-ERR no UIDL here\r\n");
                // The session continues after the refusal, so the client can go on without UIDL.
                continue;
            }
            std::string out = "+OK\r\n";
            for (std::size_t i = 0; i < messages.size(); ++i)
                out += std::to_string(i + 1) + " " + messages[i].first + "\r\n";
            c.Send(out + ".\r\n");
        } else if (cmd == "LIST") {
            std::string out = "+OK\r\n";
            for (std::size_t i = 0; i < messages.size(); ++i)
                out += std::to_string(i + 1) + " " + std::to_string(messages[i].second.size()) + "\r\n";
            c.Send(out + ".\r\n");
        } else if (cmd == "TOP") {
            int n = std::stoi(arg);
            if (onTop) onTop(n);
            // failTop defaults to 0, which never refuses a real message because message numbers
            // start at 1.
            if (n == failTop || n < 1 || n > static_cast<int>(messages.size())) {
                c.Send("-ERR no such message\r\n");
                continue;
            }
            const std::string& raw = messages[n - 1].second;
            // The header block runs up to and including the blank line. For example "S:
            // x\r\n\r\nbody" sends "S: x\r\n\r\n", and a message with no blank line goes out
            // whole. The line count after the number is ignored.
            std::size_t end = raw.find("\r\n\r\n");
            c.Send("+OK\r\n" + stuffed(end == std::string::npos ? raw : raw.substr(0, end + 4)) + ".\r\n");
        } else if (cmd == "RETR") {
            int n = std::stoi(arg);
            if (n == failRetr || n < 1 || n > static_cast<int>(messages.size())) {
                c.Send("-ERR no such message\r\n");
                continue;
            }
            const std::string stuffed = FakePop3::stuffed(messages[n - 1].second);
            if (n == cutRetr) {
                // Only half of the stuffed text is sent, with no terminator, and then the session
                // returns. The client therefore sees a reply cut off mid-message.
                c.Send("+OK\r\n" + stuffed.substr(0, stuffed.size() / 2));
                return;
            }
            c.Send("+OK\r\n" + stuffed + ".\r\n");
        } else if (cmd == "DELE") {
            if (onDele) onDele(std::stoi(arg));
            c.Send("+OK\r\n");
        } else if (cmd == "QUIT") {
            c.Send("+OK bye\r\n");
            return;
        } else {
            c.Send("-ERR unknown\r\n");
        }
    }
}

}  // namespace qb::test
