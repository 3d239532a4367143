#pragma once
// What the project's leaderboard server answered to one request, and how each kind of answer reads;
// shared by the desktop client (HttpLeaderboard) and the browser's (FetchLeaderboard), so both take
// the server's words the same way. Every field the game uses is checked for its type and range before
// it is used: an answer that breaks the protocol is a failed request with the reason in plain words,
// never an exception and never a number or a name the board cannot show.
#include "online/LeaderboardService.h"
#include "online/LeaderboardWire.h"

#include <nlohmann/json.hpp>
#include <string>

namespace sl {

class Engine;

struct LeaderboardReply {
    // The protocol's limits on what an answer may carry.
    static constexpr int64_t kMaxScore = LeaderboardWire::kMaxScore;
    static constexpr int64_t kMaxRank = 1000000000;                 // places on a board
    static constexpr int64_t kMaxPlayerId = (int64_t(1) << 53) - 1; // exact in every JSON reader
    static constexpr size_t kMaxTokenChars = LeaderboardWire::kMaxTokenChars;
    static constexpr size_t kMaxReasonChars = 160; // of the server's own words, in a log line

    int status = 0;      // 0: no answer at all (or one cut short)
    std::string error;   // the transport's words when there was no answer
    nlohmann::json body; // null when the answer was not JSON

    // An answer's status and body as they came; a body that is not JSON reads as null.
    static LeaderboardReply Of(int status, const std::string& body);
    // No answer, for the reason given.
    static LeaderboardReply Failed(std::string error);

    // Worth trying again later: no answer, a redirect (never followed), a time-out, a busy server, a
    // server fault, or an answer that is not the server's at all (a page from a portal or a proxy).
    bool offline() const;
    // The server's own words for a refusal, or the transport's; one line of plain text.
    std::string Say() const;

    // A session's token and player id; false with the reason in `a.error` when there is none.
    bool ReadSession(std::string& token, SessionAnswer& a) const;
    // The name the server kept (the one asked for when it says none).
    NameAnswer ReadName(const std::string& asked) const;

    // What becomes of a score after this answer: taken (counted, or a run counted before), refused for
    // good by the protocol (a score no run can have, a malformed request: sending it again changes
    // nothing), or kept to be sent again later (anything else).
    enum class Fate { Taken, Refused, Keep };
    Fate ReadSubmit(SubmitAnswer& a) const;
    // The top list, cut to the `asked` entries it was asked for.
    ScoreListAnswer ReadScores(int asked) const;
    RankAnswer ReadRank() const;

  private:
    bool protocolError() const; // a JSON object with the server's "error" text
};

// A score kept in the leaderboard file and sent later: the log line and trace of what became of it.
void ReportResentScore(Engine& engine, const std::string& board, int64_t score, const SubmitAnswer& a);

} // namespace sl
