/*
 * Serves the leaderboard protocol over HTTP or HTTPS with Boost.Asio coroutines. Bind opens the
 * listening socket, Run blocks while the contexts work, and Stop lets both wind down. Accept deals
 * connections out in turn to single-threaded contexts, where Session sets up the stream and Serve
 * loops over its requests. Each API request is tried against the API's memory first; otherwise
 * CallStore hands it to the store pool and waits with a deadline, so slow store work does not hold
 * up an I/O thread. Flags and counters shared between threads are atomic, and the connection table
 * has a mutex.
 */
#include "server/LeaderboardServer.h"

#include "online/LeaderboardWire.h"
#include "server/ServerLog.h"
#include "server/StorePool.h"

#include <algorithm>
#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <sched.h>
#include <thread>
#include <unordered_map>
#include <vector>

namespace sl::server {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

// Connections are multiplexed, so a few threads keep up with many clients: one a core the process
// may run on, up to this.
constexpr unsigned ioThreadsMax = 4;
// The request line and all header lines together; more is refused with 431.
constexpr uint32_t headerBytesMax = 8 * 1024;
// Header lines of one request; the game sends a handful.
constexpr size_t headerFieldsMax = 64;
// Set afresh for each answer, so a client that stops reading cannot hold its connection for longer
// than this.
constexpr auto writeDeadline = 10s;
// How long a refused request's connection is still read (and discarded) so the client sees the
// answer before the close, and how much of it.
constexpr auto lingerDeadline = 1s;
// 1 << 20 is 1,048,576 bytes; the drain ends at this size or at lingerDeadline, whichever comes
// first.
constexpr size_t lingerBytesMax = 1 << 20;
// Requests on one connection before it is closed, so clients behind a balancer spread out again in
// time. Far apart: every reconnect of a busy client costs it a handshake and a slow first request.
constexpr int keepAliveMaxRequests = 10000;
// Connections the kernel holds for us before they are accepted; it caps this at net.core.somaxconn.
constexpr int listenBacklog = 4096;
// The readiness check of /health: a cheap query that must answer quickly.
constexpr auto healthDeadline = 1s;
// Store work waiting for a thread; beyond it requests are answered 503 at once.
constexpr size_t storeQueueMax = 1024;
// After a failed accept (out of file descriptors), a pause before the next try.
constexpr auto acceptRetryDelay = 50ms;

// Texts for answers that reach Serve's last step with an empty body: requests refused while being
// read, and unknown paths. A status without a case of its own gets one of two general texts, split
// at 500.
const char* PlainWords(int status) {
    switch (status) {
    case 400:
        return "the request is malformed";
    case 404:
        return "not found";
    case 405:
        return "method not allowed";
    case 413:
        return "the request body is too large";
    case 414:
        return "the request address is too long";
    case 431:
        return "the request headers are too large";
    default:
        return status >= 500 ? "internal error" : "the request was refused";
    }
}

// The value of one hex digit, or -1 for any other character, which lets Decoded keep a malformed
// escape as it stands.
int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// %XX escapes decoded; with `plusIsSpace` (query strings) '+' too.
std::string Decoded(std::string_view s, bool plusIsSpace) {
    // An escape turns three characters into one and everything else stays one for one, so the
    // result never outgrows the reserved size.
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        // Both digits must lie inside the string. In "a%2Fb" the '%' is at 1 and 3 < 5, so it
        // becomes "a/b"; in "a%2" the test 3 < 3 fails and the text stays unchanged.
        if (s[i] == '%' && i + 2 < s.size()) {
            int hi = Hex(s[i + 1]), lo = Hex(s[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                // Skips the two digits; the loop's own ++i then passes the '%'. The decoded
                // character is not looked at again, so "%2541" gives "%41" and not "A".
                i += 2;
                continue;
            }
        }
        out += plusIsSpace && s[i] == '+' ? ' ' : s[i];
    }
    return out;
}

// The first value of `key` in a query string.
std::optional<std::string> QueryValue(std::string_view query, std::string_view key) {
    // Takes one pair off the front per round. For "a=1&count=20" and the key "count", the first
    // round drops "a=1" and the second returns "20".
    while (!query.empty()) {
        size_t amp = query.find('&');
        std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        size_t eq = pair.find('=');
        // Names are decoded before they are compared, so "c%6Funt=5" matches "count" too. The
        // split at '&' and '=' has to come before the decoding, or an escaped separator inside a
        // value would cut it.
        if (Decoded(pair.substr(0, eq), true) != key) continue;
        // A key without '=' gives an empty string rather than nothing, so the caller can tell
        // "?count" from a query that lacks it. Only the first '=' splits: "count=a=b" gives "a=b".
        return eq == std::string_view::npos ? std::string() : Decoded(pair.substr(eq + 1), true);
    }
    return std::nullopt;
}

// What a request asks for, once its path and method are known.
struct Target {
    // Stays NotFound unless Resolve recognises the path, so an unmatched path needs no branch of
    // its own.
    enum class Kind { Api, Metrics, NotFound, WrongMethod } kind = Kind::NotFound;
    Route route = Route::Health;
    std::string board;
};

// Maps a method and an already decoded path to a target. HEAD is routed like GET; Serve leaves the
// body out later.
Target Resolve(std::string_view method, const std::string& path) {
    const bool get = method == "GET" || method == "HEAD";
    const bool post = method == "POST";
    Target t;
    auto pick = [&](bool wanted, Route route) {
        t.route = route;
        // On a known path, GET, HEAD or POST used where the other is wanted gives WrongMethod
        // (405). Any other method, such as DELETE, gives NotFound (404).
        t.kind = wanted          ? Target::Kind::Api
                 : (get || post) ? Target::Kind::WrongMethod
                                 : Target::Kind::NotFound;
    };
    if (path == "/health") {
        pick(get, Route::Health);
    } else if (path == "/metrics") {
        pick(get, Route::Health);
        // Metrics has no Route of its own: pick runs with Health only to check the method, and the
        // kind is changed only if that check passed.
        if (t.kind == Target::Kind::Api) t.kind = Target::Kind::Metrics;
    } else if (path == LeaderboardWire::kSessionPath) {
        pick(post, Route::Session);
    } else if (path == LeaderboardWire::kNamePath) {
        pick(post, Route::Name);
    } else if (path == LeaderboardWire::kScoresPath) {
        pick(post, Route::Scores);
    } else if (constexpr std::string_view boards = LeaderboardWire::kBoardsPrefix;
               path.rfind(boards, 0) == 0) {
        // What follows the prefix is read as board, slash, route. The board ends at the first
        // slash, and since the path was decoded before, an escaped slash (%2F) in a board name
        // splits it as well.
        std::string_view rest = std::string_view(path).substr(boards.size());
        size_t slash = rest.find('/');
        if (slash != std::string_view::npos) {
            std::string_view what = rest.substr(slash + 1);
            t.board = std::string(rest.substr(0, slash));
            if (what == LeaderboardWire::kTopRoute) pick(get, Route::Top);
            if (what == LeaderboardWire::kMeRoute) pick(get, Route::Me);
        }
    }
    // With no slash, or a route name that is neither of the two, the kind is still NotFound here.
    return t;
}

// True for errors of Beast's HTTP category, which mean the bytes were bad and deserve an answer.
// The two exceptions mean the peer closed the connection. The size limits belong to the same
// category, so a caller that wants 431 or 413 must test for them before this.
bool IsParseError(const beast::error_code& ec) {
    return ec.category() == http::make_error_code(http::error::bad_target).category() &&
           ec != http::error::end_of_stream && ec != http::error::partial_message;
}

// A call on the store pool and its answer, shared by the I/O side (which may give up waiting) and
// the pool thread (which may finish after that).
struct StoreCall {
    // The timer is bound to the connection's executor and is both awaited and cancelled there; the
    // pool thread never touches it directly.
    explicit StoreCall(const asio::any_io_executor& ex) : timer(ex) {}
    std::mutex mutex;
    // Both flags are read and written under the mutex, and whichever side sets its flag first
    // wins: once one is true the other is never set. So an answer is either sent or dropped, not
    // both.
    bool done = false;
    bool gaveUp = false;
    ApiResponse answer;
    asio::steady_timer timer;
    Route route = Route::Health;
    // Copies, not views: after a timeout the connection goes on to its next request while the pool
    // thread may still be reading these.
    std::string board, count, authorization, body, address;
    // Keeps an empty count value apart from a request without one.
    bool hasCount = false;
};

} // namespace

// The I/O side: the io_context, the listening socket, the TLS context, the open connections.
struct LeaderboardServer::Core {
    struct Connection {
        asio::any_io_executor executor;
        // Set while the connection waits for its next request, the only time a stop may cut it.
        bool idle = false;
        // Set by Serve to cancel its stream and emptied by Session once that stream is gone. It is
        // to be run only on the connection's own executor.
        std::function<void()> cancel;
    };

    // The acceptor lives on the first context, so contexts must be declared, and with that
    // initialised, before it.
    Core(LeaderboardServer& s, int poolThreads)
        : server(s), contexts(MakeContexts()), acceptor(contexts.front()->get_executor()),
          pool(poolThreads, storeQueueMax) {
        for (auto& c : contexts)
            busy.push_back(asio::make_work_guard(*c));
    }

    // One context and one thread each: a connection stays on one thread, so it needs no strand and
    // its handlers never wait for a lock the other threads hold.
    static std::vector<std::unique_ptr<asio::io_context>> MakeContexts() {
        // Counts the cores this process may run on, not those of the machine. With 16 allowed
        // cores the clamp gives 4 contexts, with 2 it gives 2, and if the call fails there is 1.
        cpu_set_t cores;
        CPU_ZERO(&cores);
        unsigned n = sched_getaffinity(0, sizeof cores, &cores) == 0 ? CPU_COUNT(&cores) : 1;
        n = std::clamp(n, 1u, ioThreadsMax);
        std::vector<std::unique_ptr<asio::io_context>> out;
        for (unsigned i = 0; i < n; ++i)
            out.push_back(std::make_unique<asio::io_context>(1));
        return out;
    }

    LeaderboardServer& server;
    std::vector<std::unique_ptr<asio::io_context>> contexts;
    // Keeps each context running while it has no connection, until the stop.
    std::vector<asio::executor_work_guard<asio::io_context::executor_type>> busy;
    // Used only by Accept, which is a single coroutine, so it needs no lock.
    size_t nextContext = 0;
    tcp::acceptor acceptor;
    // Filled by Bind when TLS is on; Session takes its presence as the choice between HTTPS and
    // plain HTTP.
    std::optional<asio::ssl::context> ssl;
    StorePool pool;
    // Connections from their acceptance to the end of Session. Only Accept raises it, so its check
    // against the maximum cannot be overtaken by another thread's increase.
    std::atomic<size_t> open{0};
    // Guards connections and nextId, which sessions on different threads and Stop all use.
    std::mutex connectionsMutex;
    std::unordered_map<uint64_t, std::shared_ptr<Connection>> connections;
    uint64_t nextId = 0;

    asio::awaitable<void> Accept();
    asio::awaitable<void> Session(tcp::socket socket);
    template <class Stream>
    asio::awaitable<void> Serve(Stream& stream, const std::string& address, Connection& connection);
    template <class Stream> asio::awaitable<void> Linger(Stream& stream, beast::flat_buffer& buffer);
    // `handled` is set to true only when the API's own answer came back in time; it stays as it
    // was when the queue was full or the wait ran out.
    asio::awaitable<ApiResponse> CallStore(Route route, const Target& target, const std::string& query,
                                           const http::request<http::string_body>& req,
                                           const std::string& address, bool& handled);
};

asio::awaitable<void> LeaderboardServer::Core::Accept() {
    for (;;) {
        beast::error_code ec;
        // Deals connections out in turn: with 4 contexts the first goes to contexts[0] and the
        // fifth to contexts[0] again. Passing `home` to async_accept binds the socket to that
        // context for life.
        asio::io_context& home = *contexts[nextContext++ % contexts.size()];
        tcp::socket socket =
            co_await acceptor.async_accept(home, asio::redirect_error(asio::use_awaitable, ec));
        // Stop closes the acceptor, which ends a pending accept with operation_aborted. A socket
        // accepted in that same moment is closed as it goes out of scope.
        if (server.stopRequested_ || ec == asio::error::operation_aborted || !acceptor.is_open()) co_return;
        if (ec) {
            ServerLog::Warn("cannot accept a connection: %s", ec.message().c_str());
            // Without the pause, an accept that keeps failing would spin this thread, which also
            // serves the first context's connections.
            asio::steady_timer pause(acceptor.get_executor(), acceptRetryDelay);
            co_await pause.async_wait(asio::redirect_error(asio::use_awaitable, ec));
            continue;
        }
        // Refused at once, so a flood of connections costs the others nothing.
        if (open.load() >= server.config_.maxConnections) {
            server.connectionsRefused_.fetch_add(1, std::memory_order_relaxed);
            socket.close(ec);
            continue;
        }
        // Counted here and not in Session, so the next round of this loop already sees it even if
        // the session has not started on its own thread. Session takes it off again as its last
        // step.
        open.fetch_add(1);
        // Without it, Nagle's algorithm against delayed ACKs holds each keep-alive answer ~40 ms.
        socket.set_option(tcp::no_delay(true), ec);
        auto executor = socket.get_executor();
        asio::co_spawn(executor, Session(std::move(socket)), asio::detached);
    }
}

asio::awaitable<void> LeaderboardServer::Core::Session(tcp::socket socket) {
    auto connection = std::make_shared<Connection>();
    connection->executor = socket.get_executor();
    uint64_t id = 0;
    {
        // Registered before the first read so that Stop can find the connection. The lock's scope
        // ends before any co_await; held across one, it could block the other threads for as long
        // as the client takes.
        std::lock_guard<std::mutex> lock(connectionsMutex);
        id = nextId++;
        connections.emplace(id, connection);
    }
    beast::error_code ec;
    tcp::endpoint peer = socket.remote_endpoint(ec);
    // A peer that is already gone has no endpoint; the address is then empty and the first read or
    // handshake reports the failure.
    std::string address = ec ? std::string() : peer.address().to_string();
    try {
        if (ssl) {
            beast::ssl_stream<beast::tcp_stream> stream(std::move(socket), *ssl);
            // The handshake has its own deadline, so a client that connects and says nothing is
            // dropped. Serve sets new ones for each phase of a request.
            beast::get_lowest_layer(stream).expires_after(server.config_.tlsHandshakeDeadline);
            co_await stream.async_handshake(asio::ssl::stream_base::server,
                                            asio::redirect_error(asio::use_awaitable, ec));
            if (!ec) {
                co_await Serve(stream, address, *connection);
                // The closing TLS exchange waits for the client's reply, so it needs a fresh,
                // short deadline.
                beast::get_lowest_layer(stream).expires_after(lingerDeadline);
                co_await stream.async_shutdown(asio::redirect_error(asio::use_awaitable, ec));
            }
        } else {
            beast::tcp_stream stream(std::move(socket));
            co_await Serve(stream, address, *connection);
            stream.socket().shutdown(tcp::socket::shutdown_both, ec);
        }
    } catch (const std::exception& e) {
        ServerLog::Warn("connection failed: %s", e.what());
    }
    // The function refers to a stream that ended with the try block. A handler posted by Stop may
    // still hold this Connection and run later, so it must find the function empty.
    connection->cancel = nullptr;
    {
        std::lock_guard<std::mutex> lock(connectionsMutex);
        connections.erase(id);
    }
    open.fetch_sub(1);
}

template <class Stream>
asio::awaitable<void> LeaderboardServer::Core::Linger(Stream& stream, beast::flat_buffer& buffer) {
    // Reading what the client still sends keeps the kernel from answering it with a reset that
    // would throw away the refusal before the client read it.
    auto& lowest = beast::get_lowest_layer(stream);
    beast::error_code ec;
    // Only the sending side is closed: the client sees the end of the answer while this side can
    // go on reading.
    lowest.socket().shutdown(tcp::socket::shutdown_send, ec);
    // Set once, outside the loop, so it limits the whole drain. Set for each read, a client
    // sending slowly could stretch it.
    lowest.expires_after(lingerDeadline);
    size_t drained = 0;
    while (!ec && drained < lingerBytesMax) {
        buffer.clear();
        // Reads below TLS, since the bytes are thrown away and need no decrypting. At most 16 KiB
        // come per read, so the total can pass the limit by less than that.
        drained += co_await lowest.async_read_some(buffer.prepare(16 * 1024),
                                                   asio::redirect_error(asio::use_awaitable, ec));
    }
}

asio::awaitable<ApiResponse> LeaderboardServer::Core::CallStore(Route route, const Target& target,
                                                                const std::string& query,
                                                                const http::request<http::string_body>& req,
                                                                const std::string& address, bool& handled) {
    auto executor = co_await asio::this_coro::executor;
    // Shared with the pool's job, so it outlives whichever side finishes first.
    auto call = std::make_shared<StoreCall>(executor);
    call->route = route;
    call->board = target.board;
    if (auto count = QueryValue(query, LeaderboardWire::kCountQuery)) {
        call->count = *count;
        call->hasCount = true;
    }
    call->authorization = std::string(req[http::field::authorization]);
    call->body = req.body();
    call->address = address;
    const bool health = route == Route::Health;
    call->timer.expires_after(health ? healthDeadline : server.config_.storeDeadline);

    LeaderboardServer& s = server;
    // The job holds `call` by shared pointer but the server by plain reference, which is why the
    // destructor stops the pool before the members go.
    bool queued = pool.TryPost([&s, call, executor] {
        {
            std::lock_guard<std::mutex> lock(call->mutex);
            // The client had its 503 while this waited for a thread.
            if (call->gaveUp) return;
        }
        // The views in `r` point into the strings of *call, which the job keeps alive until Handle
        // returns.
        ApiRequest r;
        r.route = call->route;
        r.board = call->board;
        if (call->hasCount) r.count = call->count;
        r.authorization = call->authorization;
        r.body = call->body;
        r.address = call->address;
        ApiResponse answer;
        bool ready = true;
        if (call->route == Route::Health) {
            // Readiness: the store must answer, so a balancer takes a stuck instance out.
            try {
                s.store_.Ping();
            } catch (const std::exception& e) {
                ServerLog::Warn("health: the store does not answer: %s", e.what());
                ready = false;
            }
        }
        if (ready) {
            answer = s.api_.Handle(r);
        } else {
            answer.status = 503;
            answer.body = nlohmann::json{{"ok", false},
                                         {LeaderboardWire::kError, "the leaderboard store does not answer"}}
                              .dump();
            answer.storeFailed = true;
        }
        {
            std::lock_guard<std::mutex> lock(call->mutex);
            if (call->gaveUp) return;
            call->answer = std::move(answer);
            call->done = true;
        }
        // Posted to the connection's thread because the timer may not be used from two threads. It
        // also closes a gap: the cancel can run only after the coroutine has suspended in
        // async_wait, so an answer that is ready very early still wakes it.
        asio::post(executor, [call] { call->timer.cancel(); });
    });
    // Nothing was queued, so nothing would ever wake the timer early; the client is answered at
    // once instead of waiting out the deadline.
    if (!queued) {
        s.storeBusy_.fetch_add(1, std::memory_order_relaxed);
        ApiResponse busy = LeaderboardApi::Error(503, "the leaderboard is busy; try again later");
        busy.retryAfterSeconds = 1;
        busy.storeFailed = true;
        co_return busy;
    }
    beast::error_code ec;
    // Ends by the job's cancel or by the deadline. The error code is ignored because `done`, read
    // under the lock, tells which one counts: an answer that arrives just as the time runs out is
    // still sent.
    co_await call->timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
    std::lock_guard<std::mutex> lock(call->mutex);
    if (call->done) {
        handled = true;
        co_return std::move(call->answer);
    }
    // A job still in the queue sees this and returns without touching the store; one already
    // running finishes, and its answer is dropped. The work may therefore have taken effect
    // although the client got a 503.
    call->gaveUp = true;
    s.storeTimeouts_.fetch_add(1, std::memory_order_relaxed);
    ApiResponse late =
        health
            ? ApiResponse{503,
                          nlohmann::json{{"ok", false},
                                         {LeaderboardWire::kError, "the leaderboard store does not answer"}}
                              .dump()}
            : LeaderboardApi::Error(503, "the leaderboard store did not answer in time; try again later");
    late.retryAfterSeconds = 1;
    late.storeFailed = true;
    co_return late;
}

template <class Stream>
asio::awaitable<void> LeaderboardServer::Core::Serve(Stream& stream, const std::string& address,
                                                     Connection& connection) {
    auto& lowest = beast::get_lowest_layer(stream);
    // `lowest` belongs to the caller's stream, so the function holds only as long as that stream
    // does.
    connection.cancel = [&lowest] { lowest.cancel(); };
    // Kept across requests: a client may send the next request before it has its answer, and those
    // bytes are already in here after the current one is read.
    beast::flat_buffer buffer;
    for (int served = 0; served < keepAliveMaxRequests; ++served) {
        if (server.stopRequested_) co_return;
        http::request_parser<http::string_body> parser;
        parser.header_limit(headerBytesMax);
        // Large enough for a score with its run record; other requests are held to the small limit below.
        parser.body_limit(std::max(server.config_.maxBodyBytes, server.config_.maxScoreBodyBytes));
        beast::error_code ec;
        // With bytes left over, the next request has already begun, so there is no idle wait and a
        // stop does not cut it off.
        if (buffer.size() == 0) {
            // Waiting for the next request: the idle limit, and the only time a stop may cut in.
            connection.idle = true;
            // The first request gets the request deadline, since a new connection is expected to
            // speak at once; later ones get the longer or shorter idle time from the
            // configuration.
            lowest.expires_after(served == 0 ? server.config_.requestDeadline : server.config_.keepAliveIdle);
            co_await http::async_read_some(stream, buffer, parser,
                                           asio::redirect_error(asio::use_awaitable, ec));
            connection.idle = false;
            // A close, a timeout or a cancel while waiting is how a connection normally ends, and
            // there is no request to answer. Bad bytes go on to be refused below.
            if (ec && !IsParseError(ec) && ec != http::error::header_limit) co_return;
        }
        // Taken after the wait, so idle time does not count in the request's duration.
        const auto start = std::chrono::steady_clock::now();
        // One deadline for the headers and the body together, so sending a byte now and then does
        // not extend it.
        lowest.expires_after(server.config_.requestDeadline);
        if (!ec && !parser.is_header_done())
            co_await http::async_read_header(stream, buffer, parser,
                                             asio::redirect_error(asio::use_awaitable, ec));
        int refusal = 0;
        if (!ec) {
            size_t fields = 0;
            for (auto it = parser.get().begin(); it != parser.get().end(); ++it)
                ++fields;
            if (fields > headerFieldsMax) refusal = 431;
        }
        if (!ec && !refusal) {
            // Only a score's submission carries a run record; every other body stays small.
            const auto& head = parser.get();
            // The first ten characters of the undecoded target are compared, so a query string
            // after the path does not matter.
            const bool score =
                head.method() == http::verb::post && head.target().substr(0, 10) == "/v1/scores";
            const size_t limit = score ? server.config_.maxScoreBodyBytes : server.config_.maxBodyBytes;
            // A declared length is refused before any of the body is read. A chunked body declares
            // none, so the lowered limit below catches it during the read, as a body_limit error.
            if (parser.content_length() && *parser.content_length() > limit)
                refusal = 413;
            else if (!parser.is_done())
                parser.body_limit(limit);
        }
        if (!ec && !refusal && !parser.is_done()) {
            auto& req = parser.get();
            // Such a client holds its body back until told to go on. A request refused by the
            // checks above never gets here, so it is not invited to send a body nobody wants.
            if (beast::iequals(req[http::field::expect], "100-continue")) {
                http::response<http::empty_body> go{http::status::continue_, req.version()};
                co_await http::async_write(stream, go, asio::redirect_error(asio::use_awaitable, ec));
            }
            if (!ec)
                co_await http::async_read(stream, buffer, parser,
                                          asio::redirect_error(asio::use_awaitable, ec));
        }
        // The two limits come first because IsParseError is true for them as well and would turn
        // them into 400. What remains, such as a timeout or a lost connection, ends without an
        // answer.
        if (ec == http::error::header_limit)
            refusal = 431;
        else if (ec == http::error::body_limit)
            refusal = 413;
        else if (ec && IsParseError(ec))
            refusal = 400;
        else if (ec)
            co_return;

        const http::request<http::string_body>& req = parser.get();
        // The request line is there even when a limit stopped the headers.
        const std::string method(req.method_string());
        std::string_view targetText = req.target();
        size_t question = targetText.find('?');
        const std::string path = Decoded(targetText.substr(0, question), false);
        // Left encoded, unlike the path, because QueryValue must find the separators before it
        // decodes.
        const std::string query =
            question == std::string_view::npos ? std::string() : std::string(targetText.substr(question + 1));

        ApiResponse answer;
        std::string contentType = "application/json";
        bool handled = false;
        if (refusal) {
            answer.status = refusal;
        } else {
            Target target = Resolve(method, path);
            switch (target.kind) {
            case Target::Kind::Api: {
                // Only the route, the board, the count and the address are filled in; the token
                // and the body are left to CallStore. The views point at `target`, `count` and
                // `address`, which all outlive the call.
                ApiRequest quick;
                quick.route = target.route;
                quick.board = target.board;
                std::optional<std::string> count;
                if (target.route == Route::Top && !query.empty() && (count = QueryValue(query, "count")))
                    quick.count = *count;
                quick.address = address;
                // A fresh top list is answered here, without a trip to the store's threads.
                if (std::optional<ApiResponse> known = server.api_.FromMemory(quick)) {
                    answer = std::move(*known);
                    handled = true;
                } else {
                    answer = co_await CallStore(target.route, target, query, req, address, handled);
                }
                break;
            }
            case Target::Kind::Metrics:
                answer.body = server.RenderMetrics();
                contentType = "text/plain; version=0.0.4; charset=utf-8";
                break;
            case Target::Kind::WrongMethod:
                answer = LeaderboardApi::Error(405, "method not allowed");
                break;
            case Target::Kind::NotFound:
                answer.status = 404;
                break;
            }
        }
        // Fills in refusals and unknown paths, which set only a status; answers that bring their
        // own body keep it.
        if (answer.body.empty() && answer.status >= 400)
            answer.body = nlohmann::json{{LeaderboardWire::kError, PlainWords(answer.status)}}.dump();

        // After a refusal the rest of the request may be unread and would be taken for the next
        // one, so the connection must close. With a limit of 10000, the request where `served` is
        // 9999 is the last.
        const bool keepAlive =
            !refusal && req.keep_alive() && !server.stopRequested_ && served + 1 < keepAliveMaxRequests;
        // 11 is HTTP/1.1 in Beast's notation. A refused request may have failed before its version
        // was read, so that is not relied on.
        http::response<http::string_body> res{static_cast<http::status>(answer.status),
                                              refusal ? 11u : req.version()};
        res.set(http::field::content_type, contentType);
        if (answer.status == 401) res.set(http::field::www_authenticate, "Bearer");
        if (answer.retryAfterSeconds > 0)
            res.set(http::field::retry_after, std::to_string(answer.retryAfterSeconds));
        // Read before the move below empties the body. For HEAD it is the size of the body that
        // GET would have had.
        const size_t bytes = answer.body.size();
        res.body() = std::move(answer.body);
        res.prepare_payload();
        res.keep_alive(keepAlive);
        // Cleared only after prepare_payload has set Content-Length, so HEAD reports the same
        // length as GET.
        if (method == "HEAD") res.body().clear();

        // Counted before it is written, so a client that has its answer finds it in the next scrape.
        Exchange e;
        e.method = method;
        e.path = path;
        e.status = answer.status;
        e.start = start;
        e.bytes = bytes;
        e.address = address;
        e.handled = handled;
        e.playerId = answer.playerId;
        e.duplicate = answer.duplicate;
        e.storeFailed = answer.storeFailed;
        server.Record(e);

        lowest.expires_after(writeDeadline);
        // The serializer is told to write the header alone; a HEAD answer must not be followed by
        // a body, whatever its Content-Length says.
        if (method == "HEAD") {
            http::response_serializer<http::string_body> sr{res};
            co_await http::async_write_header(stream, sr, asio::redirect_error(asio::use_awaitable, ec));
        } else {
            co_await http::async_write(stream, res, asio::redirect_error(asio::use_awaitable, ec));
        }
        if (ec) co_return;
        if (refusal) {
            co_await Linger(stream, buffer);
            co_return;
        }
        if (!keepAlive) co_return;
    }
}

namespace {
// The server's replays are its own, so /metrics can count them.
ServerConfig WithReplayer(ServerConfig c) {
    if (!c.api.replayer) c.api.replayer = std::make_shared<RunReplayer>(c.replay);
    return c;
}
} // namespace

// api_ is built from config_.api, replayer included, so config_ has to be declared before api_ in
// the class. That way the API and RenderMetrics share one replayer.
LeaderboardServer::LeaderboardServer(LeaderboardStore& store, ServerConfig config)
    : store_(store), config_(WithReplayer(std::move(config))), api_(store, config_.api) {}

LeaderboardServer::~LeaderboardServer() {
    // Repeating an earlier Stop does no harm: stopSent_ lets only the first call that finds a core
    // go through.
    Stop();
    // The store pool's threads finish their work (each bounded by the store's own timeouts) first.
    if (core_) core_->pool.Stop();
}

bool LeaderboardServer::Bind() {
    // Each failure below resets core_ again, and Run returns at once without it.
    core_ = std::make_unique<Core>(*this, std::max(1, config_.threads));
    if (tls()) {
        try {
            core_->ssl.emplace(asio::ssl::context::tls_server);
            // With the old versions excluded, TLS 1.2 and newer remain.
            core_->ssl->set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                                    asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                                    asio::ssl::context::no_tlsv1_1);
            core_->ssl->use_certificate_chain_file(config_.tlsCert);
            core_->ssl->use_private_key_file(config_.tlsKey, asio::ssl::context::pem);
        } catch (const std::exception&) {
            ServerLog::Warn("cannot load the TLS certificate %s or key %s", config_.tlsCert.c_str(),
                            config_.tlsKey.c_str());
            core_.reset();
            return false;
        }
    }
    beast::error_code ec;
    tcp::resolver resolver(*core_->contexts.front());
    auto endpoints = resolver.resolve(config_.host, std::to_string(config_.port),
                                      tcp::resolver::passive | tcp::resolver::numeric_service, ec);
    tcp::acceptor& acceptor = core_->acceptor;
    if (!ec) {
        for (const auto& entry : endpoints) {
            // A host name can resolve to several addresses, for instance IPv6 and IPv4. They are
            // tried in order and the first that opens, binds and listens is the only one used; the
            // reset keeps an earlier failure from skipping the steps here.
            ec = {};
            acceptor.open(entry.endpoint().protocol(), ec);
            // Lets a restarted server bind while connections of the previous run are still in
            // TIME_WAIT.
            if (!ec) acceptor.set_option(asio::socket_base::reuse_address(true), ec);
            if (!ec) acceptor.bind(entry.endpoint(), ec);
            if (!ec) acceptor.listen(listenBacklog, ec);
            if (!ec) break;
            beast::error_code ignored;
            // Closed because an open acceptor cannot be opened again for the next address.
            acceptor.close(ignored);
        }
    }
    if (ec || !acceptor.is_open()) {
        ServerLog::Warn("cannot listen on %s:%d", config_.host.c_str(), config_.port);
        core_.reset();
        return false;
    }
    // With a configured port of 0 the system picks a free one, so the real number is read back
    // from the socket.
    port_ = acceptor.local_endpoint(ec).port();
    ServerLog::Info("listening on %s://%s:%d", tls() ? "https" : "http", config_.host.c_str(), port_);
    return true;
}

void LeaderboardServer::Record(const Exchange& e) {
    // Serve calls this before it writes the answer, so the time leaves out the sending.
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - e.start).count();
    HttpRoute route = ServerMetrics::RouteOf(e.path);
    metrics_.CountRequest(route, e.method, e.status, seconds);
    if (e.storeFailed) metrics_.CountStoreError();
    if (e.method == "POST" && route == HttpRoute::Session) metrics_.CountSession(e.status == 200);
    if (e.method == "POST" && route == HttpRoute::Scores) {
        // A score counts as accepted or duplicate only with a 200 that the API itself gave.
        // Everything else is Refused with a reason taken from the status, including a 413 from
        // Serve and a 503 after a store timeout.
        if (e.status == 200 && e.handled)
            metrics_.CountScore(e.duplicate ? ScoreResult::Duplicate : ScoreResult::Accepted);
        else
            metrics_.CountScore(ScoreResult::Refused, ServerMetrics::RefusalOf(e.status));
    }
    RequestLogLine line;
    line.method = ServerMetrics::MethodLabel(e.method);
    // The log gets the route's pattern and a method label, not the path the client sent.
    line.route = ServerMetrics::Pattern(route);
    line.status = e.status;
    line.durationMs = seconds * 1000;
    line.bytes = e.bytes;
    line.address = e.address;
    line.playerId = e.playerId;
    ServerLog::Request(line);
}

std::string LeaderboardServer::RenderMetrics() const {
    std::string out = metrics_.Render();
    out += config_.api.replayer ? config_.api.replayer->RenderMetrics() : std::string();
    auto counter = [&](const char* name, const char* help, uint64_t value) {
        // One counter in the Prometheus text format: the name x, the help h and the value 3 give
        // "# HELP x h", "# TYPE x counter" and "x 3", each on its own line.
        out += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " counter\n" + name + " " +
               std::to_string(value) + "\n";
    };
    counter("snowline_log_lines_dropped_total", "Log lines dropped because the log's reader fell behind.",
            ServerLog::Dropped());
    counter("snowline_connections_refused_total", "Connections closed at once because too many were open.",
            connectionsRefused_.load());
    counter("snowline_store_timeouts_total",
            "Requests answered 503 because the store did not answer in time.", storeTimeouts_.load());
    counter("snowline_store_busy_total", "Requests answered 503 because the store's queue was full.",
            storeBusy_.load());
    // A gauge and not a counter, because it falls again when connections close.
    out += "# HELP snowline_connections_open Connections open now.\n# TYPE snowline_connections_open gauge\n";
    out += "snowline_connections_open " + std::to_string(core_ ? core_->open.load() : 0) + "\n";
    return out;
}

void LeaderboardServer::Run() {
    // Blocks until the server has stopped. It needs a successful Bind before it, and a Stop that
    // came earlier makes it return at once.
    if (!core_ || stopRequested_) return;
    asio::co_spawn(core_->acceptor.get_executor(), core_->Accept(), asio::detached);
    std::vector<std::thread> extra;
    // The calling thread runs the first context, which also accepts, so 4 contexts need 3 extra
    // threads.
    for (size_t i = 1; i < core_->contexts.size(); ++i)
        extra.emplace_back([this, i] { core_->contexts[i]->run(); });
    core_->contexts.front()->run();
    for (std::thread& t : extra)
        t.join();
}

void LeaderboardServer::Stop() {
    // Set before anything else, even without a core: Run, Accept and Serve read it to decide
    // whether to go on, and a connection busy now sees it when its answer is due.
    stopRequested_ = true;
    // The core is tested first, so a Stop before Bind does not use up the one real pass.
    if (!core_ || stopSent_.exchange(true)) return;
    Core& core = *core_;
    // Posted, because the acceptor is in use on its own context's thread and Stop may run on
    // another.
    asio::post(core.acceptor.get_executor(), [&core] {
        beast::error_code ec;
        core.acceptor.close(ec);
    });
    // Each context's thread returns once its connections are done.
    for (auto& guard : core.busy)
        guard.reset();
    // Connections waiting for their next request are closed; those in a request finish it first.
    std::lock_guard<std::mutex> lock(core.connectionsMutex);
    for (auto& entry : core.connections) {
        // A named copy, not the structured binding: clang 14 cannot capture a binding.
        auto connection = entry.second;
        // `idle` and `cancel` have no lock and belong to the connection's thread, so they are
        // looked at there. The copied pointer keeps the Connection alive if its session ends
        // before this runs.
        asio::post(connection->executor, [connection] {
            if (connection->idle && connection->cancel) connection->cancel();
        });
    }
}

} // namespace sl::server
