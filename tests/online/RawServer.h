#pragma once
// A TCP server on a free loopback port that answers each connection with bytes a test writes itself,
// for answers no HTTP server library would send: headers that never end, a body dripping a byte at a
// time, chunks without end. Each connection's request is read up to its blank line and its body (by
// Content-Length), then the test's answer writes through the connection until it is done, the client
// goes, or the server stops.
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace sl::test {

class RawServer {
  public:
    class Connection {
      public:
        Connection(int fd, int index, const std::atomic<bool>& stop) : fd_(fd), index_(index), stop_(stop) {}
        int index() const { return index_; } // 0 for the first connection the server took
        const std::string& request() const { return request_; }
        // False once the client has gone or the server stops.
        bool Send(std::string_view bytes) {
            while (!bytes.empty()) {
                if (stop_) return false;
                const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
                if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
                if (n <= 0) return false;
                bytes.remove_prefix(size_t(n));
            }
            return true;
        }
        // Waits, unless the server stops first.
        bool Pause(double seconds) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
            while (std::chrono::steady_clock::now() < until) {
                if (stop_) return false;
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            return !stop_;
        }
        bool ReadRequest() {
            char buf[4096];
            size_t need = std::string::npos;
            for (;;) {
                const size_t end = request_.find("\r\n\r\n");
                if (end != std::string::npos && need == std::string::npos) {
                    need = end + 4;
                    const size_t at = Lower(request_.substr(0, end)).find("content-length:");
                    if (at != std::string::npos) need += std::stoul(request_.substr(at + 15));
                }
                if (need != std::string::npos && request_.size() >= need) return true;
                pollfd p{fd_, POLLIN, 0};
                if (stop_) return false;
                if (::poll(&p, 1, 20) <= 0) continue;
                const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
                if (n <= 0) return false;
                request_.append(buf, size_t(n));
            }
        }

      private:
        static std::string Lower(std::string s) {
            for (char& c : s)
                c = char(std::tolower(static_cast<unsigned char>(c)));
            return s;
        }
        int fd_;
        int index_;
        const std::atomic<bool>& stop_;
        std::string request_;
    };
    using Answer = std::function<void(Connection&)>;

    explicit RawServer(Answer answer) : answer_(std::move(answer)) {
        listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof a;
        if (::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listen_, 16) != 0 ||
            ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &size) != 0)
            return;
        port_ = ntohs(a.sin_port);
        accept_ = std::thread([this] { Accept(); });
    }
    ~RawServer() {
        stop_ = true;
        if (accept_.joinable()) accept_.join();
        for (std::thread& t : answers_)
            t.join();
        ::close(listen_);
    }
    int port() const { return port_; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    int connections() const { return taken_.load(); }

  private:
    void Accept() {
        while (!stop_) {
            pollfd p{listen_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            const int fd = ::accept(listen_, nullptr, nullptr);
            if (fd < 0) continue;
            // A client that stops reading cannot hold an answer's writes past the server's stop.
            timeval wait{0, 50000};
            ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
            const int index = taken_++;
            answers_.emplace_back([this, fd, index] {
                Connection c(fd, index, stop_);
                if (c.ReadRequest()) answer_(c);
                ::shutdown(fd, SHUT_RDWR);
                ::close(fd);
            });
        }
    }

    Answer answer_;
    int listen_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> taken_{0};
    std::thread accept_;
    std::vector<std::thread> answers_; // the accept thread's own until it is joined
};

// A whole answer with a length and a closed connection.
inline std::string HttpAnswer(int status, const std::string& body,
                              const std::string& type = "application/json",
                              const std::string& extraHeaders = "") {
    return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Type: " + type +
           "\r\nConnection: close\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + extraHeaders +
           "\r\n" + body;
}

} // namespace sl::test
