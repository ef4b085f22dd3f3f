/*
 * Connects over TCP, optionally upgrades the connection to TLS with OpenSSL, and sends and reads
 * lines and bytes with a time-out, using non-blocking sockets and poll(). Connect tries each
 * resolved address in turn; StartTls wraps the open socket; Send and SendLine write, ReadLine and
 * ReadBytes read through buffer_, whose unread bytes start at pos_. Every wait goes through
 * waitFor, whose time-out restarts at each send and grows with the bytes moved. Any failure
 * records lastError_ and throws NetError; time-outs and failed handshakes also close the
 * connection, and InterruptAllWaits wakes every wait in the program through a shared eventfd.
 */
#include "net/TcpClient.h"

#include <arpa/inet.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include "net/NetError.h"

namespace qb::net {

namespace {

// A reply line longer than this is treated as a broken peer rather than buffered on.
// Header lines of a megabyte and more occur in real mail; a quarter gigabyte does not.
constexpr std::size_t kMaxLineBytes = 256u << 20;
// Each fill grows the buffer by this much and reads into the new space.
constexpr std::size_t kReadChunk = 64 * 1024;

// The texts of failures not described by an errno value or OpenSSL.
const char* kTimedOut = "Connection timed out";
const char* kInterrupted = "Interrupted: the program is ending";
const char* kClosedByPeer = "Connection closed by peer";

// The English description of an errno value; independent of the process locale, so
// the text never arrives in a code page other than the program's.
std::string ErrnoText(int code) {
    // strerrordesc_np returns null for an unknown code, which then gets a numbered text.
    const char* text = strerrordesc_np(code);
    return text ? text : "Socket error " + std::to_string(code);
}

std::string OpenSslText() {
    std::string text;
    // Drains OpenSSL's error queue, joining the entries with "; "; an empty queue gives "".
    while (unsigned long code = ERR_get_error()) {
        char buf[256];
        ERR_error_string_n(code, buf, sizeof buf);
        if (!text.empty()) text += "; ";
        text += buf;
    }
    return text;
}

void IgnoreSigpipeOnce() {
    // A write to a peer that has gone must become an error code, not a signal that
    // kills the program; OpenSSL writes through plain write() calls.
    static std::once_flag once;
    std::call_once(once, [] { std::signal(SIGPIPE, SIG_IGN); });
}

// Readable for good once InterruptAllWaits has run; every wait polls it beside its socket.
struct Interrupt {
    // If the eventfd cannot be made, fd is -1 and waits poll the socket alone, seeing an interrupt
    // only through raised.
    int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    std::atomic<bool> raised{false};
};
Interrupt& interrupt() {
    static Interrupt i;
    return i;
}

// poll() on the socket and the interrupt; 0 on time-out, -1 on error (errno set).
int pollSocket(int fd, short events, int timeoutMs, bool& interrupted) {
    pollfd p[2] = {{fd, events, 0}, {interrupt().fd, POLLIN, 0}};
    // The flag is checked before polling, and 1 is returned so the caller sees readiness but tests
    // interrupted first.
    interrupted = interrupt().raised.load();
    if (interrupted) return 1;
    // The count of 1 leaves out the interrupt entry when the eventfd is missing.
    const int rc = ::poll(p, interrupt().fd >= 0 ? 2 : 1, timeoutMs);
    // The eventfd is never read, so once written it wakes this wait and every later one.
    interrupted = interrupt().raised.load() || (rc > 0 && (p[1].revents & POLLIN));
    return rc;
}

bool IsIpAddress(const std::string& host) {
    unsigned char buf[sizeof(in6_addr)];
    // The buffer fits either address family; the result decides between an IP check and a host
    // name check with SNI in StartTls.
    return inet_pton(AF_INET, host.c_str(), buf) == 1 || inet_pton(AF_INET6, host.c_str(), buf) == 1;
}

struct SslCtxFree {
    void operator()(SSL_CTX* c) const { SSL_CTX_free(c); }
};
struct SslFree {
    void operator()(SSL* s) const { SSL_free(s); }
};

}  // namespace

void InterruptAllWaits() {
    Interrupt& i = interrupt();
    // The flag is set before the write, so a wait that starts after this call sees it even before
    // the eventfd is polled.
    i.raised = true;
    if (i.fd >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] ssize_t n = ::write(i.fd, &one, sizeof one);
    }
}

struct TcpClient::Tls {
    std::unique_ptr<SSL_CTX, SslCtxFree> ctx;
    std::unique_ptr<SSL, SslFree> ssl;
};

TcpClient::TcpClient() { IgnoreSigpipeOnce(); }

TcpClient::~TcpClient() { Close(); }

void TcpClient::fail(std::string text) {
    lastError_ = text;
    throw NetError(text);
}

void TcpClient::Abandon(std::string text) {
    Close();
    fail(std::move(text));
}

void TcpClient::BeginWait() {
    waitStart_ = std::chrono::steady_clock::now();
    waitBytes_ = 0;
}

long long TcpClient::remainingMs() const {
    using namespace std::chrono;
    // Bytes moved earn time: each kMinBytesPerSecond bytes adds 1000 ms to the budget since
    // BeginWait.
    const long long earned = static_cast<long long>(waitBytes_ * 1000 / kMinBytesPerSecond);
    // With time-out T, 5000 ms spent and 8000 ms earned, the result is T + 3000 capped to T.
    const long long spent = duration_cast<milliseconds>(steady_clock::now() - waitStart_).count();
    // Time earned by data is for more data: a silence never lasts past the time-out.
    return std::min<long long>(timeoutMs_ + earned - spent, timeoutMs_);
}

void TcpClient::Connect(const std::string& host, const std::string& port) {
    // Closing first drops any previous socket, TLS session and buffered bytes; clearing timedOut_
    // keeps an old time-out from naming a new failure.
    Close();
    lastError_.clear();
    timedOut_ = false;
    // One budget covers resolution and all addresses: later addresses get only what earlier
    // attempts left.
    BeginWait();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    // fail throws, so the list is owned only after a successful lookup.
    if (int rc = getaddrinfo(host.c_str(), port.c_str(), &hints, &found); rc != 0) fail(gai_strerror(rc));
    std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> list(found, &freeaddrinfo);

    // Holds the failure of the last address tried; the initial text remains only when no address
    // was tried.
    std::string error = "Host not found";
    for (addrinfo* ai = list.get(); ai; ai = ai->ai_next) {
        // Non-blocking, so the connect can be bounded by poll instead of the system's own
        // time-out.
        int fd = socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol);
        if (fd < 0) {
            error = ErrnoText(errno);
            continue;
        }
        int rc = connect(fd, ai->ai_addr, ai->ai_addrlen);
        if (rc != 0 && errno == EINPROGRESS) {
            bool interrupted = false;
            do {
                const long long left = remainingMs();
                // With no time left the poll is skipped and the attempt counts as timed out.
                rc = left > 0 ? pollSocket(fd, POLLOUT, static_cast<int>(left), interrupted) : 0;
            } while (rc < 0 && errno == EINTR);
            // An interrupt ends the whole Connect rather than moving on to the next address.
            if (interrupted) {
                ::close(fd);
                fail(kInterrupted);
            }
            // A time-out becomes ETIMEDOUT; a writable socket reports the connect's outcome
            // through SO_ERROR.
            int soError = rc == 0 ? ETIMEDOUT : 0;
            if (rc > 0) {
                socklen_t len = sizeof soError;
                getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len);
            } else if (rc < 0) {
                soError = errno;
            }
            rc = soError == 0 ? 0 : -1;
            // A failed address records its text and the loop tries the next one.
            if (soError != 0) error = soError == ETIMEDOUT ? kTimedOut : ErrnoText(soError);
        } else if (rc != 0) {
            error = ErrnoText(errno);
        }
        if (rc == 0) {
            int one = 1;
            // Disables Nagle's delay so short command lines leave at once; a failure here is
            // ignored.
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            fd_ = fd;
            host_ = host;
            buffer_.clear();
            pos_ = 0;
            return;
        }
        ::close(fd);
    }
    fail(error);
}

bool TcpClient::IsTls() const { return tls_ != nullptr; }

void TcpClient::StartTls(const TlsOptions& options) {
    // The message tells a connection closed by a time-out from one closed by the peer.
    if (fd_ < 0) fail(timedOut_ ? kTimedOut : kClosedByPeer);
    BeginWait();
    // Bytes that arrived in clear before the handshake must never be read as replies
    // sent under TLS.
    buffer_.clear();
    pos_ = 0;
    ERR_clear_error();
    // A connection whose handshake failed carries nothing more, not even a QUIT in clear.
    auto failTls = [this](std::string text) {
        Close();
        fail(std::move(text));
    };
    auto tls = std::make_unique<Tls>();
    tls->ctx.reset(SSL_CTX_new(TLS_client_method()));
    if (!tls->ctx) failTls("TLS: " + OpenSslText());
    if (options.verifyPeer) {
        SSL_CTX_set_verify(tls->ctx.get(), SSL_VERIFY_PEER, nullptr);
        // The system's default CA store is always loaded; caFile adds to it.
        SSL_CTX_set_default_verify_paths(tls->ctx.get());
        if (!options.caFile.empty() &&
            SSL_CTX_load_verify_locations(tls->ctx.get(), options.caFile.c_str(), nullptr) != 1)
            failTls("TLS: cannot load CA file " + options.caFile);
    } else {
        SSL_CTX_set_verify(tls->ctx.get(), SSL_VERIFY_NONE, nullptr);
    }
    tls->ssl.reset(SSL_new(tls->ctx.get()));
    if (!tls->ssl) failTls("TLS: " + OpenSslText());
    SSL* ssl = tls->ssl.get();
    SSL_set_fd(ssl, fd_);
    // SNI and host name checking apply to names only; an IP address is checked against the
    // certificate's address entries.
    if (IsIpAddress(host_)) {
        if (options.verifyPeer) X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), host_.c_str());
    } else {
        SSL_set_tlsext_host_name(ssl, host_.c_str());
        if (options.verifyPeer) SSL_set1_host(ssl, host_.c_str());
    }
    for (;;) {
        int rc = SSL_connect(ssl);
        if (rc == 1) break;
        int err = SSL_get_error(ssl, rc);
        if (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE) {
            try {
                // WANT_WRITE waits for writability, WANT_READ for readability; a time-out or
                // interrupt in the wait ends the handshake through failTls.
                waitFor(err == SSL_ERROR_WANT_WRITE);
            } catch (const NetError& e) {
                failTls(e.what());
            }
            continue;
        }
        // The certificate result is checked first, so a verification failure is reported as such
        // rather than as a generic handshake error.
        long verify = SSL_get_verify_result(ssl);
        if (verify != X509_V_OK) failTls(std::string("TLS: ") + X509_verify_cert_error_string(verify));
        std::string text = OpenSslText();
        // With the queue empty, a system-call failure with errno set reports that errno.
        if (text.empty()) text = err == SSL_ERROR_SYSCALL && errno ? ErrnoText(errno) : "handshake failed";
        failTls("TLS: " + text);
    }
    // tls_ is set only after the handshake succeeds, so Send and rawRead use TLS only from then
    // on.
    tls_ = std::move(tls);
}

void TcpClient::Close() {
    if (tls_) {
        // One attempt at a close notice; a peer that is gone makes it fail, which is fine.
        SSL_shutdown(tls_->ssl.get());
        // The session goes before the socket it writes through is closed.
        tls_.reset();
    }
    if (fd_ >= 0) {
        ::close(fd_);
        // fd_ of -1 marks the connection closed; Send, fill and StartTls then fail at once.
        fd_ = -1;
    }
    buffer_.clear();
    pos_ = 0;
}

void TcpClient::waitFor(bool forWrite) {
    const short events = forWrite ? POLLOUT : POLLIN;
    bool interrupted = false;
    int rc;
    do {
        const long long left = remainingMs();
        // The wait is capped at INT_MAX for poll; EINTR retries with the time recomputed, unless
        // an interrupt was seen.
        rc = left > 0 ? pollSocket(fd_, events, static_cast<int>(std::min<long long>(left, INT_MAX)), interrupted) : 0;
    } while (rc < 0 && errno == EINTR && !interrupted);
    // An interrupt throws without closing the connection.
    if (interrupted) fail(kInterrupted);
    if (rc == 0) {
        // A reply left half-read cannot be told from the next one, and a server that let
        // the time-out pass gets no second one for a QUIT: the connection is given up.
        Close();
        timedOut_ = true;
        fail(kTimedOut);
    }
    if (rc < 0) fail(ErrnoText(errno));
}

void TcpClient::Send(std::string_view data) {
    if (fd_ < 0) fail(timedOut_ ? kTimedOut : kClosedByPeer);
    // The time-out restarts for the send, and written bytes earn extra time, so a long upload
    // keeps going while data moves.
    BeginWait();
    while (!data.empty()) {
        if (tls_) {
            ERR_clear_error();
            size_t written = 0;
            // Written bytes leave data and the loop goes on until all is sent.
            int rc = SSL_write_ex(tls_->ssl.get(), data.data(), data.size(), &written);
            if (rc == 1) {
                data.remove_prefix(written);
                waitBytes_ += written;
                continue;
            }
            int err = SSL_get_error(tls_->ssl.get(), rc);
            if (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE) {
                waitFor(err == SSL_ERROR_WANT_WRITE);
                continue;
            }
            std::string text = OpenSslText();
            fail(text.empty() ? (errno ? ErrnoText(errno) : kClosedByPeer) : "TLS: " + text);
        }
        // MSG_NOSIGNAL turns a write to a closed peer into EPIPE rather than SIGPIPE.
        ssize_t n = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
        if (n >= 0) {
            data.remove_prefix(static_cast<size_t>(n));
            waitBytes_ += static_cast<std::uint64_t>(n);
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            // The socket's send buffer is full: wait until it takes more.
            waitFor(true);
        } else if (errno != EINTR) {
            fail(ErrnoText(errno));
        }
    }
    // The reply to what was sent is waited for from here.
    BeginWait();
}

void TcpClient::SendLine(std::string_view line) {
    std::string out;
    out.reserve(line.size() + 2);
    out.append(line).append("\r\n");
    Send(out);
}

// Returns the count read, more than zero, or throws; when nothing is ready it waits inside.
long TcpClient::rawRead(char* buffer, std::size_t size) {
    for (;;) {
        if (tls_) {
            ERR_clear_error();
            size_t got = 0;
            int rc = SSL_read_ex(tls_->ssl.get(), buffer, size, &got);
            if (rc == 1) {
                waitBytes_ += got;
                return static_cast<long>(got);
            }
            int err = SSL_get_error(tls_->ssl.get(), rc);
            if (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE) {
                waitFor(err == SSL_ERROR_WANT_WRITE);
                continue;
            }
            // The peer closed the TLS session cleanly.
            if (err == SSL_ERROR_ZERO_RETURN) fail(kClosedByPeer);
            std::string text = OpenSslText();
            if (!text.empty()) fail("TLS: " + text);
            fail(err == SSL_ERROR_SYSCALL && errno ? ErrnoText(errno) : kClosedByPeer);
        }
        ssize_t n = ::recv(fd_, buffer, size, 0);
        if (n > 0) {
            waitBytes_ += static_cast<std::uint64_t>(n);
            return n;
        }
        // recv returns zero once the peer has shut the connection down.
        if (n == 0) fail(kClosedByPeer);
        if (errno == EAGAIN || errno == EWOULDBLOCK) waitFor(false);
        else if (errno != EINTR) fail(ErrnoText(errno));
    }
}

void TcpClient::fill() {
    if (fd_ < 0) fail(timedOut_ ? kTimedOut : kClosedByPeer);
    // Unread bytes move to the front only when the read part is at least half the buffer: with 100
    // bytes and pos_ 60, 40 remain; with pos_ 40, nothing moves.
    if (pos_ > 0 && pos_ * 2 >= buffer_.size()) {
        buffer_.erase(0, pos_);
        pos_ = 0;
    }
    std::size_t old = buffer_.size();
    // The read goes into the buffer's tail; on failure the size is restored so no unread bytes
    // appear as data.
    buffer_.resize(old + kReadChunk);
    long n = 0;
    try {
        n = rawRead(buffer_.data() + old, kReadChunk);
    } catch (...) {
        buffer_.resize(old);
        throw;
    }
    buffer_.resize(old + static_cast<std::size_t>(n));
}

void TcpClient::ReadLine(std::string& line) {
    // searchFrom skips bytes already searched for a newline, so a long line is not rescanned on
    // each fill.
    std::size_t searchFrom = pos_;
    for (;;) {
        std::size_t nl = buffer_.find('\n', searchFrom);
        if (nl != std::string::npos) {
            std::size_t end = nl;
            // Only a CR right before the LF is removed, so bare LF lines are read too; the end >
            // pos_ test covers an empty line "\n".
            if (end > pos_ && buffer_[end - 1] == '\r') --end;
            line.assign(buffer_, pos_, end - pos_);
            pos_ = nl + 1;
            return;
        }
        // The limit is checked before reading more, so the buffer stops growing once an unfinished
        // line passes it.
        if (buffer_.size() - pos_ > kMaxLineBytes) fail("Reply line too long");
        std::size_t scanned = buffer_.size() - pos_;
        fill();  // may move the unread bytes to the front
        // scanned is counted from pos_, so it stays valid after fill compacts the buffer.
        searchFrom = pos_ + scanned;
    }
}

std::string TcpClient::ReadLine() {
    std::string line;
    ReadLine(line);
    return line;
}

// Buffered bytes are taken first and more read only when the buffer is used up; a count of zero
// leaves out empty.
void TcpClient::ReadBytes(std::size_t count, std::string& out) {
    out.clear();
    out.reserve(count);
    while (out.size() < count) {
        if (pos_ == buffer_.size()) fill();
        std::size_t take = std::min(count - out.size(), buffer_.size() - pos_);
        out.append(buffer_, pos_, take);
        pos_ += take;
    }
}

}  // namespace qb::net
