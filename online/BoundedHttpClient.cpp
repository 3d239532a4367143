#include "online/BoundedHttpClient.h"

#ifndef __EMSCRIPTEN__
#include "online/SocketMeter.h"

#include <chrono>
#include <cmath>
#include <httplib.h>

namespace sl {

namespace {

double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The library takes its time-outs as whole seconds and microseconds.
void SplitSeconds(double seconds, time_t& sec, time_t& usec) {
    seconds = std::max(seconds, 0.0);
    sec = static_cast<time_t>(seconds);
    usec = static_cast<time_t>(std::lround((seconds - double(sec)) * 1e6));
}

std::string Plain(httplib::Error e) {
    switch (e) {
    case httplib::Error::Connection:
        return "the server could not be reached";
    case httplib::Error::ConnectionTimeout:
        return "connecting timed out";
    case httplib::Error::Read:
        return "the server did not answer in time";
    case httplib::Error::Write:
        return "the request could not be sent";
    case httplib::Error::SSLConnection:
    case httplib::Error::SSLServerVerification:
        return "the secure connection failed";
    case httplib::Error::Canceled:
        return "the request was cancelled";
    default:
        return "the request failed (" + httplib::to_string(e) + ")";
    }
}

std::string Kib(size_t bytes) {
    return std::to_string((bytes + 1023) / 1024) + " KiB";
}

} // namespace

BoundedHttpClient::BoundedHttpClient(const std::string& origin, const Limits& limits) : limits_(limits) {
    client_ = std::make_unique<httplib::Client>(origin);
    client_->set_tcp_nodelay(true);
    client_->set_keep_alive(true);
    client_->set_follow_location(false);
    time_t sec = 0, usec = 0;
    SplitSeconds(limits_.connectSeconds, sec, usec);
    client_->set_connection_timeout(sec, usec);
    SplitSeconds(limits_.readSeconds, sec, usec);
    client_->set_read_timeout(sec, usec);
    client_->set_write_timeout(sec, usec);
    // Every new connection is told to the watch, which counts its bytes from zero.
    client_->set_socket_options([this](socket_t s) {
        socket_.store(int(s));
        generation_.fetch_add(1);
    });
    watch_ = std::thread([this] { Watch(); });
}

BoundedHttpClient::~BoundedHttpClient() {
    Stop();
    watch_.join();
}

void BoundedHttpClient::Stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
    if (armed_) cut_ = Cut::Stopped;
    client_->stop();
    wake_.notify_all();
}

bool BoundedHttpClient::Arm(double deadline) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopped_) return false;
    armed_ = true;
    cut_ = Cut::None;
    deadline_ = deadline;
    // A kept-alive connection has counted earlier answers already.
    watchedGeneration_ = generation_.load();
    baseline_ = SocketBytesReceived(socket_.load());
    wake_.notify_all();
    return true;
}

BoundedHttpClient::Cut BoundedHttpClient::Disarm() {
    std::lock_guard<std::mutex> lock(mutex_);
    armed_ = false;
    return cut_;
}

void BoundedHttpClient::Watch() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopped_) {
        if (!armed_) {
            wake_.wait(lock);
            continue;
        }
        wake_.wait_for(lock, std::chrono::milliseconds(kWatchIntervalMs));
        if (!armed_ || stopped_) continue;
        if (const uint64_t g = generation_.load(); g != watchedGeneration_) {
            watchedGeneration_ = g; // a new connection for this exchange: all it has read is this answer's
            baseline_ = 0;
        }
        const uint64_t received = SocketBytesReceived(socket_.load());
        Cut cut = Cut::None;
        if (Now() > deadline_)
            cut = Cut::Late;
        else if (received > baseline_ && received - baseline_ > limits_.maxReceivedBytes)
            cut = Cut::TooLarge;
        if (cut == Cut::None) continue;
        // Cut under the lock, so it can only ever reach the exchange it was measured on.
        cut_ = cut;
        armed_ = false;
        client_->stop();
    }
}

BoundedHttpClient::Answer BoundedHttpClient::Send(const std::string& method, const std::string& path,
                                                  const std::string& body, const std::string& authorization) {
    Answer a;
    const double deadline = Now() + limits_.deadlineSeconds;
    if (!Arm(deadline)) {
        a.error = "the request was cancelled";
        return a;
    }
    httplib::Request req;
    req.method = method;
    req.path = path;
    if (!authorization.empty()) req.headers.emplace("Authorization", authorization);
    if (method != "GET") {
        req.body = body;
        req.headers.emplace("Content-Type", "application/json");
    }
    bool tooLarge = false, late = false;
    // The body as it comes, whatever its framing; the library keeps none of it itself.
    req.content_receiver = [&](const char* data, size_t size, uint64_t, uint64_t) {
        if (size > limits_.maxBodyBytes - a.body.size()) return !(tooLarge = true);
        if (Now() > deadline) return !(late = true);
        a.body.append(data, size);
        return true;
    };
    httplib::Response res;
    httplib::Error error = httplib::Error::Success;
    const bool answered = client_->send(req, res, error);
    const Cut cut = Disarm();
    if (tooLarge || cut == Cut::TooLarge) {
        a.error = "the server's answer was larger than " +
                  Kib(tooLarge ? limits_.maxBodyBytes : limits_.maxReceivedBytes);
    } else if (late || cut == Cut::Late) {
        char buf[96];
        std::snprintf(buf, sizeof buf, "the server did not answer in time (no whole answer within %g s)",
                      limits_.deadlineSeconds);
        a.error = buf;
    } else if (cut == Cut::Stopped) {
        a.error = "the request was cancelled";
    } else if (!answered) {
        a.error = Plain(error);
    } else {
        a.status = res.status;
        return a;
    }
    a.body.clear();
    return a;
}

} // namespace sl
#endif
