// The leaderboard client's reading of the server's answers on any bytes: every kind of answer reads as
// a typed value in the protocol's ranges or as a failure with a reason, the board's two columns stay
// line for line, and nothing throws. Input: a mode byte, then
//   even mode: a status byte and the body, read as an answer with that status;
//   odd mode:  the raw bytes a server sends back, through a real loopback connection and the client's
//              own HTTP reading, then read the same way.
#include "engine/core/Log.h"
#include "online/BoundedHttpClient.h"
#include "online/LeaderBoard.h"
#include "online/LeaderboardReply.h"
#include "online/LeaderboardWire.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using sl::LeaderboardReply;

constexpr int kStatuses[] = {200, 200, 200, 200, 400, 401, 404, 408, 422, 429, 500, 503, 302, 204, 0};
constexpr int kAsked = 15;

void Check(bool holds) {
    if (!holds) std::abort();
}

// A log line: valid UTF-8 without control characters.
void CheckLine(const std::string& text) {
    size_t chars = 0;
    Check(sl::CountUtf8Chars(text, chars));
    for (char c : text)
        Check(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
}

void ReadAll(int status, const std::string& body, int asked) {
    const LeaderboardReply r = LeaderboardReply::Of(status, body);
    (void)r.offline();
    CheckLine(r.Say());

    std::string token;
    sl::SessionAnswer session;
    if (r.ReadSession(token, session)) {
        Check(session.ok && session.playerId >= 1 && session.playerId <= LeaderboardReply::kMaxPlayerId);
        Check(!token.empty() && token.size() <= LeaderboardReply::kMaxTokenChars);
        for (char c : token)
            Check(c > 0x20 && c < 0x7F);
    } else {
        Check(!session.ok && !session.error.empty());
    }

    const sl::NameAnswer name = r.ReadName("snow fox");
    Check(name.ok ? sl::ValidPlayerName(name.name) : !name.error.empty());

    sl::SubmitAnswer submit;
    const LeaderboardReply::Fate fate = r.ReadSubmit(submit);
    Check((fate == LeaderboardReply::Fate::Taken) == submit.ok);
    if (submit.ok)
        Check(submit.best >= 0 && submit.best <= LeaderboardReply::kMaxScore && submit.rank >= 0);
    else
        CheckLine(submit.error);

    const sl::ScoreListAnswer list = r.ReadScores(asked);
    Check(list.entries.size() <= size_t(asked));
    Check(list.ok || list.entries.empty());
    for (const sl::LeaderboardEntry& e : list.entries) {
        Check(e.rank >= 1 && e.score >= 0 && e.score <= LeaderboardReply::kMaxScore);
        Check(e.playerId >= 1 && e.playerId <= LeaderboardReply::kMaxPlayerId);
        Check(!e.name || e.name->empty() || sl::ValidPlayerName(*e.name));
    }
    std::string names, scores;
    sl::LeaderBoard::FormatColumns(list.entries, names, scores);
    size_t lines = 0;
    for (size_t at = 0, nl; (nl = names.find('\n', at)) != std::string::npos; at = nl + 1, ++lines) {
        size_t chars = 0;
        Check(sl::CountUtf8Chars(std::string_view(names).substr(at, nl - at), chars));
        // "rank. " and a shortened name, or the id.
        Check(chars <= 12 + sl::LeaderBoard::kShownNameChars + 1);
    }
    Check(lines == list.entries.size() + 1);
    Check(size_t(std::count(scores.begin(), scores.end(), '\n')) == lines);

    const sl::RankAnswer rank = r.ReadRank();
    if (rank.ok && rank.ranked)
        Check(rank.rank >= 1 && rank.score >= 0 && rank.score <= LeaderboardReply::kMaxScore);
}

// A loopback server that answers each connection with the current input and closes it.
class Answering {
  public:
    Answering() {
        listen_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof a;
        if (bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listen_, 8) != 0 ||
            getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &size) != 0)
            std::abort();
        port_ = ntohs(a.sin_port);
        std::thread([this] { Serve(); }).detach();
    }
    int port() const { return port_; }
    void Set(std::string bytes) {
        std::lock_guard<std::mutex> l(m_);
        answer_ = std::move(bytes);
    }

  private:
    void Serve() {
        for (;;) {
            const int fd = accept(listen_, nullptr, nullptr);
            if (fd < 0) continue;
            std::string request;
            char buf[2048];
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = recv(fd, buf, sizeof buf, 0);
                if (n <= 0) break;
                request.append(buf, size_t(n));
            }
            std::string answer;
            {
                std::lock_guard<std::mutex> l(m_);
                answer = answer_;
            }
            send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
            shutdown(fd, SHUT_RDWR);
            close(fd);
        }
    }
    int listen_ = -1;
    int port_ = 0;
    std::mutex m_;
    std::string answer_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    sl::Log::SetQuiet(true);
    if (size < 2) return 0;
    const std::string rest(reinterpret_cast<const char*>(data) + 2, size - 2);
    if ((data[0] & 1) == 0) {
        const int status = kStatuses[data[1] % (sizeof kStatuses / sizeof kStatuses[0])];
        ReadAll(status, rest, kAsked);
        return 0;
    }
    static Answering server;
    static sl::BoundedHttpClient client("http://127.0.0.1:" + std::to_string(server.port()), [] {
        sl::BoundedHttpClient::Limits l;
        l.deadlineSeconds = 2;
        l.readSeconds = 1;
        return l;
    }());
    server.Set(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    const sl::BoundedHttpClient::Answer a = client.Send("GET", "/v1/boards/LiveLeader/top?count=15", "", "");
    Check(a.status != 0 || !a.error.empty());
    Check(a.body.size() <= sl::BoundedHttpClient::Limits{}.maxBodyBytes);
    if (a.status == 0) {
        CheckLine(a.error);
        return 0;
    }
    Check(a.status >= 100 && a.status <= 999);
    ReadAll(a.status, a.body, kAsked);
    return 0;
}
