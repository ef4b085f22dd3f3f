/*
 * Serves scripted TCP sessions on a loopback port chosen by the kernel, one session function per
 * accepted connection, on a thread of its own. PeerLink buffers what arrives, cuts it into lines
 * and appends each line to the peer's log under the peer's mutex. Received and Accepted take the
 * same mutex from the test's thread. Every wait, whether for a connection or for bytes, ends after
 * 20 s.
 */
#include "support/ScriptedPeer.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace qb::test {

namespace {
// A client under test that stalls is a failure, not a reason to hang the test run.
constexpr int kPeerWaitMs = 20000;
}  // namespace

void PeerLink::Send(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // Loops over partial sends. An error or a closed client ends the send without a report,
        // and MSG_NOSIGNAL keeps SIGPIPE away.
        ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

std::string PeerLink::ReadLine() {
    for (;;) {
        auto nl = buffer_.find('\n');
        if (nl != std::string::npos) {
            std::string line = buffer_.substr(0, nl);
            // Lines end at LF and a CR just before it is dropped, so "USER a\r\n" is logged as
            // "USER a".
            if (!line.empty() && line.back() == '\r') line.pop_back();
            buffer_.erase(0, nl + 1);
            std::lock_guard lock(mutex_);
            log_.push_back(line);
            return line;
        }
        // Once closed, lines still in the buffer are returned first, then only empty strings;
        // Closed() tells an empty line from the end.
        if (closed_) return {};
        pollfd p{fd_, POLLIN, 0};
        // Silence for 20 s counts as a close.
        if (poll(&p, 1, kPeerWaitMs) <= 0) {
            closed_ = true;
            return {};
        }
        char buf[4096];
        ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
        if (n <= 0) {
            closed_ = true;
            return {};
        }
        buffer_.append(buf, static_cast<std::size_t>(n));
    }
}

// Each line read on the way is logged. The 20 s limit applies to each wait, so a client that keeps
// sending keeps this waiting.
void PeerLink::WaitClose() {
    while (!closed_) ReadLine();
}

ScriptedPeer::ScriptedPeer(std::vector<Session> sessions) : sessions_(std::move(sessions)) {
    listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The zeroed port lets the kernel pick a free one, which getsockname then reads back.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 || listen(listenFd_, 8) != 0)
        throw std::runtime_error("scripted peer: cannot listen");
    getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // The thread starts last, once port_ is set.
    thread_ = std::thread([this] { serve(); });
}

ScriptedPeer::~ScriptedPeer() {
    // Joining waits until every session has finished or an accept wait has run out.
    if (thread_.joinable()) thread_.join();
    ::close(listenFd_);
}

void ScriptedPeer::serve() {
    for (auto& session : sessions_) {
        pollfd p{listenFd_, POLLIN, 0};
        // If no connection arrives within 20 s, serving ends and the remaining sessions never run.
        if (poll(&p, 1, kPeerWaitMs) <= 0) return;
        int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) return;
        {
            std::lock_guard lock(mutex_);
            // Counted before the session runs.
            ++accepted_;
        }
        PeerLink link(fd, log_, mutex_);
        session(link);
        ::close(fd);
    }
}

std::vector<std::string> ScriptedPeer::Received() {
    std::lock_guard lock(mutex_);
    return log_;
}

int ScriptedPeer::Accepted() {
    std::lock_guard lock(mutex_);
    return accepted_;
}

}  // namespace qb::test
