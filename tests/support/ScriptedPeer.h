#pragma once
// A scripted TCP peer on 127.0.0.1 for the replies a real server will not give (a cut
// connection, a refused command, silence). Each accepted connection runs the next
// session function on the peer's thread; everything the client sent is kept in order.
//
//   ScriptedPeer peer({[](PeerLink& c) { c.Send("+OK hello\r\n"); c.ReadLine(); }});
//   client.Connect("127.0.0.1", peer.Port());

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qb::test {

class PeerLink {
public:
    PeerLink(int fd, std::vector<std::string>& log, std::mutex& mutex) : fd_(fd), log_(log), mutex_(mutex) {}
    int Fd() const { return fd_; }
    void Send(const std::string& bytes);
    // The next line without CR LF; empty when the client closed (or after 20 s).
    std::string ReadLine();
    bool Closed() const { return closed_; }
    // Waits until the client closes the connection (at most 20 s).
    void WaitClose();

private:
    int fd_;
    std::vector<std::string>& log_;
    std::mutex& mutex_;
    std::string buffer_;
    bool closed_ = false;
};

class ScriptedPeer {
public:
    using Session = std::function<void(PeerLink&)>;
    explicit ScriptedPeer(std::vector<Session> sessions);
    ~ScriptedPeer();
    ScriptedPeer(const ScriptedPeer&) = delete;
    ScriptedPeer& operator=(const ScriptedPeer&) = delete;

    std::string Port() const { return std::to_string(port_); }
    // Every line the client sent, over all sessions, in order.
    std::vector<std::string> Received();
    // Sessions that have been accepted so far.
    int Accepted();

private:
    void serve();
    int listenFd_ = -1;
    int port_ = 0;
    std::vector<Session> sessions_;
    std::vector<std::string> log_;
    std::mutex mutex_;
    int accepted_ = 0;
    std::thread thread_;
};

}  // namespace qb::test
