#pragma once
// What the project's leaderboard server answered to one request, and how each kind of answer reads;
// shared by the desktop client (HttpLeaderboard) and the browser's (FetchLeaderboard), so both take
// the server's words the same way.
#include "online/LeaderboardService.h"

#include <nlohmann/json.hpp>
#include <string>

namespace sl {

class Engine;

struct LeaderboardReply {
    int status = 0;      // 0: no answer at all
    std::string error;   // the transport's words when there was no answer
    nlohmann::json body; // null when the answer was not JSON

    // An answer's status and body as they came; a body that is not JSON reads as null.
    static LeaderboardReply Of(int status, const std::string& body);

    // No answer, a busy server or a server fault: worth trying again later.
    bool offline() const;
    // The server's own words for a refusal, or the transport's.
    std::string Say() const;

    // A session's token and player id; false with the reason in `a.error` when there is none.
    bool ReadSession(std::string& token, SessionAnswer& a) const;
    // The name the server kept (the one asked for when it says none).
    NameAnswer ReadName(const std::string& asked) const;
    // True when the server answered for good: taken, a duplicate, or refused.
    bool ReadSubmit(SubmitAnswer& a) const;
    ScoreListAnswer ReadScores() const;
    RankAnswer ReadRank() const;
};

// A score kept in the leaderboard file and sent later: the log line and trace of what became of it.
void ReportResentScore(Engine& engine, const std::string& board, int64_t score, const SubmitAnswer& a);

} // namespace sl
