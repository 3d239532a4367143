/*
 * Sends a request per call over a socket of its own, through OpenSSL for an https origin, and
 * limits the time and size of the answer. Send builds the request, takes the kept connection or
 * calls Connect, and lets an Exchange write it and parse the status line, headers and body from a
 * buffer that Fill tops up. The socket is non-blocking, so reads and writes that cannot go on wait
 * in poll. Stop can interrupt this from another thread through stopped_ and a shutdown of the
 * socket; the mutex guards changes of fd_ against it. Emscripten builds leave all of it out.
 */
#include "online/BoundedHttpClient.h"

#ifndef __EMSCRIPTEN__
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <optional>
#include <poll.h>
#include <pthread.h>
#include <string_view>
#include <sys/socket.h>
#include <unistd.h>

namespace sl {

namespace {

constexpr int kMaxInterimAnswers = 4;      // "100 Continue" and the like, skipped before the answer
// The two digit limits keep std::stoull within 64 bits, where it cannot throw: 15 hexadecimal
// digits are 60 bits, and 18 decimal digits stay below 10^18.
constexpr size_t kMaxChunkSizeDigits = 15; // hexadecimal digits of one chunk's size
constexpr size_t kMaxLengthDigits = 18;    // decimal digits of a Content-Length
constexpr size_t kReadBytes = 4096;        // read at a time, so a limit is passed by little at most
constexpr size_t kKeepReadBytes = 16384;   // consumed input kept before the buffer is compacted

// The steady clock does not jump when the system time is set, so deadlines built on it keep their
// length.
double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string Lower(std::string_view s) {
    std::string out(s);
    // std::tolower is undefined for negative values, which a plain char above 127 can be; hence
    // the cast.
    for (char& c : out)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The result is a view into the argument, so the text it was cut from must live on unchanged while
// it is used.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// Rounds up, so a small limit never reads as 0: 1024 bytes give 1 KiB, 1025 give 2 KiB.
std::string Kib(size_t bytes) {
    return std::to_string((bytes + 1023) / 1024) + " KiB";
}

// A write to a connection the server has closed must fail, not end the game: the secure layer writes
// with write(), which cannot be told so per call, so the signal is blocked on the thread that sends.
void BlockBrokenPipes() {
    // The thread-local initialiser runs once per thread, so later calls on the same thread cost no
    // system call.
    static thread_local const bool blocked = [] {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGPIPE);
        return pthread_sigmask(SIG_BLOCK, &set, nullptr) == 0;
    }();
    (void)blocked;
}

// A blocked signal stays pending. Taking it here, with a zero timeout, keeps it from being
// delivered should the thread unblock it later.
void DropPendingBrokenPipe() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    timespec none{0, 0};
    while (sigtimedwait(&set, nullptr, &none) > 0) {
    }
}

// Reports the oldest queued error and drops the rest, as SSL_get_error looks at this queue and old
// entries would distort its next answer.
std::string SslReason() {
    const unsigned long e = ERR_get_error();
    ERR_clear_error();
    if (e == 0) return "";
    char buf[256];
    ERR_error_string_n(e, buf, sizeof buf);
    return buf;
}

bool IsAddress(const std::string& host) {
    // Sized for an IPv6 address, the larger of the two forms written into it.
    unsigned char buf[sizeof(in6_addr)];
    return inet_pton(AF_INET, host.c_str(), buf) == 1 || inet_pton(AF_INET6, host.c_str(), buf) == 1;
}

} // namespace

// Writes one request and reads its answer on the open connection, within the exchange's deadline.
class BoundedHttpClient::Exchange {
  public:
    Exchange(BoundedHttpClient& client, double deadline) : c_(client), deadline_(deadline) {}

    std::string error;
    bool receivedAny = false; // a byte of the answer came
    bool late = false;        // the deadline ended it
    bool keepAlive = false;   // the connection can carry the next exchange

    // Returns true only when all bytes are handed over; a partial write moves `sent` on and the
    // loop sends the remainder.
    bool Write(const std::string& bytes) {
        size_t sent = 0;
        while (sent < bytes.size()) {
            if (c_.ssl_) {
                const int n = SSL_write(c_.ssl_, bytes.data() + sent, int(bytes.size() - sent));
                if (n > 0) {
                    sent += size_t(n);
                    continue;
                }
                // Must directly follow the call it explains, before the signal clean-up makes
                // system calls of its own.
                const int e = SSL_get_error(c_.ssl_, n);
                DropPendingBrokenPipe();
                if (e == SSL_ERROR_WANT_WRITE && Wait(POLLOUT)) continue;
                // The secure layer may have to read a protocol message before it can go on
                // writing, so a write can wait for input.
                if (e == SSL_ERROR_WANT_READ && Wait(POLLIN)) continue;
            } else {
                const ssize_t n = ::send(c_.fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
                if (n > 0) {
                    sent += size_t(n);
                    continue;
                }
                if (n < 0 && errno == EINTR) continue;
                if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && Wait(POLLOUT)) continue;
            }
            // If Wait gave up, its reason (cancelled or too late) is already set and is the more
            // exact one.
            if (error.empty()) error = "the request could not be sent";
            return false;
        }
        return true;
    }

    // Each pass of the loop reads one status line with its headers. Interim answers go round
    // again; the first status of 200 or more leaves the loop, and its headers decide how the body
    // is read.
    bool Read(const std::string& method, int& status, std::string& body) {
        bool close = false, chunked = false;
        std::optional<size_t> length;
        for (int interim = 0;; ++interim) {
            std::string line;
            if (!Line(line)) return false;
            // HTTP/1.x SSS[ reason]
            if (line.size() < 12 || line.compare(0, 7, "HTTP/1.") != 0 ||
                (line[7] != '0' && line[7] != '1') || line[8] != ' ' ||
                !std::isdigit(static_cast<unsigned char>(line[9])) ||
                !std::isdigit(static_cast<unsigned char>(line[10])) ||
                !std::isdigit(static_cast<unsigned char>(line[11])) || (line.size() > 12 && line[12] != ' '))
                return Fail("the server's answer is not HTTP");
            // The shortest line accepted, "HTTP/1.1 200", has 12 characters, with the three digits
            // at 9 to 11. They were checked above, so std::stoi cannot throw.
            status = std::stoi(line.substr(9, 3));
            if (status < 100) return Fail("the server's answer is not HTTP");
            close = line[7] == '0'; // HTTP/1.0 closes unless it says otherwise
            // Headers of an interim answer must not decide how the body of the final one is read.
            chunked = false;
            length.reset();
            if (!Headers(close, chunked, length)) return false;
            if (status >= 200) break;
            // Passes 0 to 3 may be interim answers; a fifth one, at interim 4, fails. 101 would
            // switch to another protocol, which the request never asks for.
            if (status == 101 || interim == kMaxInterimAnswers)
                return Fail("the server's answer is not an answer to the request");
        }
        // These answers end with their headers even when they state a length; waiting for a body
        // would last until the time runs out.
        const bool noBody = method == "HEAD" || status == 204 || status == 304;
        if (noBody) {
        } else if (chunked) {
            if (!Chunks(body)) return false;
        } else if (length) {
            // An announced length over the limit is refused before any waiting for the body.
            if (*length > c_.limits_.maxBodyBytes) return TooLarge(c_.limits_.maxBodyBytes);
            if (!Bytes(*length, body)) return false;
        } else {
            // Neither a length nor chunks: the body ends where the server closes the connection.
            if (!UntilClosed(body)) return false;
            close = true;
        }
        keepAlive = !close;
        return true;
    }

  private:
    bool Fail(std::string why) {
        // The first reason is kept: the place nearest the cause sets it, and callers further out
        // cannot overwrite it.
        if (error.empty()) error = std::move(why);
        return false;
    }
    bool TooLarge(size_t limit) { return Fail("the server's answer was larger than " + Kib(limit)); }

    // Waits for the connection, at most until the deadline and never longer than a read may take.
    bool Wait(short events) {
        for (;;) {
            if (c_.stopped_) return Fail("the request was cancelled");
            const double left = deadline_ - Now();
            if (left <= 0) return Late();
            // With, say, 25 s left and a read limit of 10 s, the wait is 10 s and its end means a
            // silent server. With 3 s left it is 3 s and its end is the deadline.
            const double step = std::min(left, c_.limits_.readSeconds);
            pollfd p{c_.fd_, events, 0};
            // Rounded up to whole milliseconds, as rounding down would end the wait just short of
            // the limit and could turn it into a poll of 0.
            const int r = ::poll(&p, 1, std::max(1, int(std::ceil(step * 1000))));
            if (r > 0) return true; // ready, closed or failed: the next read or write says which
            if (r < 0 && errno == EINTR) continue;
            if (r < 0) return Fail(std::string("the connection failed (") + std::strerror(errno) + ")");
            if (step >= left) return Late();
            return Fail("the server did not answer in time");
        }
    }
    bool Late() {
        late = true;
        char buf[96];
        std::snprintf(buf, sizeof buf, "the server did not answer in time (no whole answer within %g s)",
                      c_.limits_.deadlineSeconds);
        return Fail(buf);
    }

    // Reads what has come into the buffer; false at the end of the connection (`closed_`) or a failure.
    bool Fill() {
        char buf[kReadBytes];
        for (;;) {
            // Checked on each pass, so a wait woken by Stop's shutdown ends as a cancelled request
            // and not as a lost connection.
            if (c_.stopped_) return Fail("the request was cancelled");
            ssize_t n = 0;
            if (c_.ssl_) {
                const int r = SSL_read(c_.ssl_, buf, int(sizeof buf));
                if (r > 0) {
                    n = r;
                } else {
                    const int e = SSL_get_error(c_.ssl_, r);
                    if (e == SSL_ERROR_WANT_READ) {
                        if (!Wait(POLLIN)) return false;
                        continue;
                    }
                    if (e == SSL_ERROR_WANT_WRITE) {
                        if (!Wait(POLLOUT)) return false;
                        continue;
                    }
                    // Either the server said goodbye in the secure protocol, or the socket ended
                    // with no error queued. Both count as the end of the connection.
                    if (e == SSL_ERROR_ZERO_RETURN || (e == SSL_ERROR_SYSCALL && ERR_peek_error() == 0)) {
                        ERR_clear_error();
                        closed_ = true;
                        // An error for each caller that still expects bytes; UntilClosed alone
                        // takes it back, on seeing closed_.
                        return Fail("the server closed the connection before its answer was whole");
                    }
                    return Fail("the secure connection failed (" + SslReason() + ")");
                }
            } else {
                n = ::recv(c_.fd_, buf, sizeof buf, 0);
                if (n == 0) {
                    closed_ = true;
                    return Fail("the server closed the connection before its answer was whole");
                }
                if (n < 0) {
                    if (errno == EINTR) continue;
                    if (errno == EAGAIN || errno == EWOULDBLOCK) {
                        if (!Wait(POLLIN)) return false;
                        continue;
                    }
                    if (c_.stopped_) return Fail("the request was cancelled");
                    return Fail(std::string("the connection failed (") + std::strerror(errno) + ")");
                }
            }
            receivedAny = true;
            received_ += size_t(n);
            // Counts everything received, including status lines, headers and chunk sizes, so an
            // answer cannot grow without end outside its body.
            if (received_ > c_.limits_.maxReceivedBytes) return TooLarge(c_.limits_.maxReceivedBytes);
            // Dropping the consumed front shifts the buffer and resets pos_. Callers must
            // therefore work from pos_ again after a Fill and keep no index across it.
            if (pos_ >= kKeepReadBytes) {
                in_.erase(0, pos_);
                pos_ = 0;
            }
            in_.append(buf, size_t(n));
            return true;
        }
    }

    // One line, without its CR LF, of at most maxLineBytes.
    bool Line(std::string& line) {
        for (;;) {
            const size_t nl = in_.find('\n', pos_);
            if (nl != std::string::npos) {
                // The count includes a CR before the LF. A bare LF also ends a line.
                if (nl - pos_ > c_.limits_.maxLineBytes) break;
                line.assign(in_, pos_, nl - pos_);
                if (!line.empty() && line.back() == '\r') line.pop_back();
                pos_ = nl + 1;
                return true;
            }
            // Without this check a line that never ends would be buffered until the limit on the
            // whole answer.
            if (in_.size() - pos_ > c_.limits_.maxLineBytes) break;
            if (!Fill()) return false;
        }
        return Fail("the server's answer has a line longer than " + Kib(c_.limits_.maxLineBytes));
    }

    bool Headers(bool& close, bool& chunked, std::optional<size_t>& length) {
        for (size_t count = 0;; ++count) {
            std::string line;
            if (!Line(line)) return false;
            if (line.empty()) return true;
            // The blank line is tested first, so exactly maxHeaderLines headers still pass and
            // only one more fails.
            if (count == c_.limits_.maxHeaderLines)
                return Fail("the server's answer has more than " + std::to_string(c_.limits_.maxHeaderLines) +
                            " header lines");
            const size_t colon = line.find(':');
            if (colon == std::string::npos || colon == 0) return Fail("the server's answer is not HTTP");
            const std::string name = Lower(Trim(std::string_view(line).substr(0, colon)));
            const std::string value = Lower(Trim(std::string_view(line).substr(colon + 1)));
            if (name == "content-length") {
                if (value.empty() || value.size() > kMaxLengthDigits ||
                    value.find_first_not_of("0123456789") != std::string::npos)
                    return Fail("the server's answer has a length that is not a number");
                const size_t n = std::stoull(value);
                // A repeated length is accepted when it agrees; two different ones leave the end
                // of the body undecided.
                if (length && *length != n) return Fail("the server's answer gives two lengths");
                length = n;
            } else if (name == "transfer-encoding") {
                const size_t last = value.rfind(',');
                if (Trim(last == std::string::npos ? std::string_view(value)
                                                   : std::string_view(value).substr(last + 1)) != "chunked")
                    return Fail("the server's answer is in a transfer coding the game does not read");
                chunked = true;
            } else if (name == "connection") {
                // `close` comes in with the default of the HTTP version: this header can end a 1.1
                // connection or keep a 1.0 one open.
                if (value.find("close") != std::string::npos) close = true;
                if (value.find("keep-alive") != std::string::npos) close = false;
            }
        }
    }

    bool Bytes(size_t n, std::string& out) {
        // Fill may bring more than is missing; what lies beyond n stays in the buffer for the next
        // Line or Bytes.
        while (in_.size() - pos_ < n)
            if (!Fill()) return false;
        out.append(in_, pos_, n);
        pos_ += n;
        return true;
    }

    bool Chunks(std::string& body) {
        for (;;) {
            std::string line;
            if (!Line(line)) return false;
            // A chunk's size may be followed by extensions after a semicolon, which are cut off:
            // "1a;x=y" gives "1a", 26 bytes. The view points into `line`, so it must be used up
            // before `line` is read into again.
            std::string_view digits = Trim(std::string_view(line).substr(0, line.find(';')));
            if (digits.empty() || digits.size() > kMaxChunkSizeDigits ||
                digits.find_first_not_of("0123456789abcdefABCDEF") != std::string_view::npos)
                return Fail("the server's answer has a chunk without a size");
            const size_t size = std::stoull(std::string(digits), nullptr, 16);
            if (size == 0) break;
            // Written as a subtraction so that a huge size cannot overflow a sum. body.size()
            // stays within the limit because each chunk passes this test before it is appended.
            if (size > c_.limits_.maxBodyBytes - body.size()) return TooLarge(c_.limits_.maxBodyBytes);
            // A chunk's data is followed by a line break of its own, so the line read here must be
            // empty; anything else shows that the stated size was wrong.
            if (!Bytes(size, body) || !Line(line)) return false;
            if (!line.empty()) return Fail("the server's answer has a chunk longer than it said");
        }
        // Trailer lines, up to the blank line that ends the answer.
        for (size_t count = 0;; ++count) {
            std::string line;
            if (!Line(line)) return false;
            if (line.empty()) return true;
            if (count == c_.limits_.maxHeaderLines)
                return Fail("the server's answer has more than " + std::to_string(c_.limits_.maxHeaderLines) +
                            " trailer lines");
        }
    }

    bool UntilClosed(std::string& body) {
        for (;;) {
            const size_t have = in_.size() - pos_;
            // Tested before the append, so the body never holds more than the limit.
            if (have > c_.limits_.maxBodyBytes - body.size()) return TooLarge(c_.limits_.maxBodyBytes);
            body.append(in_, pos_, have);
            pos_ = in_.size();
            if (!Fill()) {
                // Here the end of the connection is the regular end of the body, so the error Fill
                // has set for it is cleared. Any other failure leaves closed_ false and stands.
                if (!closed_) return false;
                error.clear();
                return true;
            }
        }
    }

    BoundedHttpClient& c_;
    const double deadline_;
    std::string in_;
    size_t pos_ = 0;      // read up to here
    size_t received_ = 0; // bytes of this answer so far
    bool closed_ = false; // the server ended the connection
};

BoundedHttpClient::BoundedHttpClient(const std::string& origin, const Limits& limits) : limits_(limits) {
    const size_t scheme = origin.find("://");
    tls_ = origin.compare(0, scheme, "https") == 0;
    std::string authority = scheme == std::string::npos ? origin : origin.substr(scheme + 3);
    std::string port;
    // Brackets hold an IPv6 address, whose own colons must not be taken for the port's.
    // "[::1]:8080" gives host "::1", port "8080" and the Host header "[::1]:8080".
    if (!authority.empty() && authority.front() == '[') {
        const size_t close = authority.find(']');
        host_ = authority.substr(1, close == std::string::npos ? std::string::npos : close - 1);
        if (close != std::string::npos && close + 1 < authority.size() && authority[close + 1] == ':')
            port = authority.substr(close + 2);
        hostHeader_ = "[" + host_ + "]";
    } else {
        const size_t colon = authority.find(':');
        host_ = authority.substr(0, colon);
        if (colon != std::string::npos) port = authority.substr(colon + 1);
        hostHeader_ = host_;
    }
    port_ = port.empty() ? (tls_ ? "443" : "80") : port;
    // Only a port named in the origin goes into the Host header; the default 443 or 80 is used for
    // connecting alone.
    if (!port.empty()) hostHeader_ += ":" + port;
    if (tls_) {
        ctx_ = SSL_CTX_new(TLS_client_method());
        if (ctx_) {
            SSL_CTX_set_min_proto_version(ctx_, TLS1_2_VERSION);
            // The system's certificate authorities (SSL_CERT_FILE and SSL_CERT_DIR name others).
            SSL_CTX_set_default_verify_paths(ctx_);
            // Makes the handshake itself fail when the server's certificate does not verify, so no
            // request is written on such a connection.
            SSL_CTX_set_verify(ctx_, SSL_VERIFY_PEER, nullptr);
            // OpenSSL otherwise insists that a write it asked to have repeated comes from the same
            // buffer address.
            SSL_CTX_set_mode(ctx_, SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
        }
    }
}

BoundedHttpClient::~BoundedHttpClient() {
    Close();
    SSL_CTX_free(ctx_);
}

void BoundedHttpClient::Stop() {
    // Set before the shutdown, so that a thread woken by it already finds the flag. The methods
    // here do not clear it: a stopped client refuses later requests.
    stopped_ = true;
    std::lock_guard<std::mutex> lock(mutex_);
    if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR); // wakes a wait on it at once
}

void BoundedHttpClient::Close() {
    // The lock keeps Stop from shutting down a descriptor that has just been closed and whose
    // number the system may have given to something else.
    std::lock_guard<std::mutex> lock(mutex_);
    // Freeing the SSL object does not close the socket, since SSL_set_fd leaves ownership with the
    // caller; hence the separate close.
    if (ssl_) SSL_free(ssl_);
    ssl_ = nullptr;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool BoundedHttpClient::Reusable() {
    if (fd_ < 0) return false;
    // A kept connection says nothing until asked; anything it has to read now is its end or junk.
    pollfd p{fd_, POLLIN, 0};
    // A zero timeout only looks. 0 means nothing to read, so the connection is idle and can take
    // the request.
    return ::poll(&p, 1, 0) == 0;
}

bool BoundedHttpClient::Connect(double deadline, std::string& error) {
    // One limit shared by the attempts on all addresses and by the secure handshake, and never
    // later than the deadline of the exchange.
    const double until = std::min(deadline, Now() + limits_.connectSeconds);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (const int rc = ::getaddrinfo(host_.c_str(), port_.c_str(), &hints, &found); rc != 0) {
        error = std::string("the server's name could not be resolved (") + gai_strerror(rc) + ")";
        return false;
    }
    error = "the server could not be reached";
    bool connected = false;
    for (addrinfo* ai = found; ai && !connected; ai = ai->ai_next) {
        const int fd = ::socket(ai->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) continue;
        {
            // Stored before connecting starts, so that Stop can reach the socket while the
            // connection is still being made.
            std::lock_guard<std::mutex> lock(mutex_);
            fd_ = fd;
        }
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        if (::connect(fd, ai->ai_addr, ai->ai_addrlen) == 0) {
            connected = true;
            break;
        }
        // On a non-blocking socket EINPROGRESS is the normal start of a connection; any other
        // error rules out this address and the next is tried.
        if (errno != EINPROGRESS) {
            Close();
            continue;
        }
        for (;;) {
            const double left = until - Now();
            pollfd p{fd, POLLOUT, 0};
            const int r = left > 0 ? ::poll(&p, 1, std::max(1, int(std::ceil(left * 1000)))) : 0;
            if (r < 0 && errno == EINTR) continue;
            if (stopped_) {
                error = "the request was cancelled";
            } else if (r == 0) {
                error = "connecting timed out";
            } else {
                int soError = 0;
                socklen_t size = sizeof soError;
                // A writable socket only means that the attempt has ended; SO_ERROR tells whether
                // it succeeded.
                connected = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &size) == 0 && soError == 0;
            }
            break;
        }
        if (!connected) Close();
        // The time limit is shared, so after a timeout none is left for further addresses. A
        // refused one, by contrast, lets the loop go on.
        if (stopped_ || error == "connecting timed out") break;
    }
    ::freeaddrinfo(found);
    if (!connected) return false;
    if (!tls_) return true;

    // The secure connection: the server's certificate must be valid for the host asked for.
    if (!ctx_ || !(ssl_ = SSL_new(ctx_))) {
        error = "the secure connection failed (" + SslReason() + ")";
        Close();
        return false;
    }
    SSL_set_fd(ssl_, fd_);
    // An address is checked against the IP entries of the certificate. A name is also sent in the
    // handshake, so that a server with several hosts can pick the right certificate.
    if (IsAddress(host_)) {
        X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl_), host_.c_str());
    } else {
        SSL_set_tlsext_host_name(ssl_, host_.c_str());
        SSL_set1_host(ssl_, host_.c_str());
    }
    // SSL_connect is called again after each wait until it succeeds or fails. A poll that times
    // out also comes back here, and the next pass finds no time left and ends the attempt.
    for (;;) {
        const int r = SSL_connect(ssl_);
        if (r == 1) return true;
        const int e = SSL_get_error(ssl_, r);
        DropPendingBrokenPipe();
        const double left = until - Now();
        if ((e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) && left > 0 && !stopped_) {
            pollfd p{fd_, short(e == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT), 0};
            if (::poll(&p, 1, std::max(1, int(std::ceil(left * 1000)))) >= 0 || errno == EINTR) continue;
        }
        if (stopped_)
            error = "the request was cancelled";
        else if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE)
            error = "connecting timed out";
        else if (const long v = SSL_get_verify_result(ssl_); v != X509_V_OK)
            error = std::string("the secure connection failed (") + X509_verify_cert_error_string(v) + ")";
        else
            error = "the secure connection failed (" + SslReason() + ")";
        ERR_clear_error();
        Close();
        return false;
    }
}

BoundedHttpClient::Answer BoundedHttpClient::Send(const std::string& method, const std::string& path,
                                                  const std::string& body, const std::string& authorization) {
    BlockBrokenPipes();
    Answer a;
    if (stopped_) {
        a.error = "the request was cancelled";
        return a;
    }
    // Nothing of the caller's may start a line of its own in the request.
    if ((method + path + authorization).find_first_of("\r\n") != std::string::npos) {
        a.error = "the request holds a line break";
        return a;
    }
    std::string request = method + " " + path + " HTTP/1.1\r\nHost: " + hostHeader_ +
                          "\r\nAccept: application/json\r\nAccept-Encoding: identity\r\n"
                          "Connection: keep-alive\r\n";
    if (!authorization.empty()) request += "Authorization: " + authorization + "\r\n";
    // A body is sent, with its length, for methods other than GET and HEAD; for those two the
    // argument is ignored.
    if (method != "GET" && method != "HEAD")
        request += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                   "\r\n\r\n" + body;
    else
        request += "\r\n";

    // Taken once, outside the loop, so a second attempt gets only the time the first has left
    // over.
    const double deadline = Now() + limits_.deadlineSeconds;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const bool reused = Reusable();
        if (!reused) {
            Close();
            if (!Connect(deadline, a.error)) return a;
        }
        Exchange x(*this, deadline);
        if (x.Write(request) && x.Read(method, a.status, a.body)) {
            // A connection the server will close, or whose end marked the end of the body, cannot
            // carry another request.
            if (!x.keepAlive) Close();
            return a;
        }
        // After a failure the connection may stand in the middle of an answer. Closing it also
        // makes Reusable false, so the second attempt connects anew and there is no third.
        Close();
        // A kept connection the server had closed meanwhile: once more, on a new one.
        if (reused && !x.receivedAny && !x.late && !stopped_) continue;
        // Read may have stored a status and part of a body before it failed; neither may pass for
        // an answer.
        a.status = 0;
        a.body.clear();
        a.error = x.error;
        return a;
    }
    return a;
}

} // namespace sl
#endif
