#include "online/LeaderBoard.h"

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/store/Prefs.h"
#include "engine/ui/Text.h"
#include "game/Progress.h"
#include "game/RunRecorder.h"
#include "online/LeaderboardWire.h"
#include "online/PendingScores.h"

#include <memory>

namespace sl {

LeaderboardService& LeaderBoard::Service() {
    // An injected service takes precedence over the current one.
    return service ? *service : CurrentLeaderboard();
}

void LeaderBoard::Awake() {
    runToken_ = Progress::RunScored.Add(this, [this](int32_t score, const std::string& runId) {
        StartRoutine(SubmitScoreRoutine(score, runId));
    });
}

void LeaderBoard::OnDestroy() {
    Progress::RunScored.Remove(runToken_);
}

void LeaderBoard::Start() {
    // A score kept while offline reaches the service later, maybe while this board is on screen.
    Service().keptScoreSent.Add(this, [this] { StartRoutine(FetchTopHighscoresRoutine()); });
}

Routine LeaderBoard::SubmitScoreRoutine(int32_t scoreToUpload, std::string runId) {
    ++submissions_;
    // The flag outlives this routine, which a scene load may end before the answer comes.
    auto done = std::make_shared<bool>(false);
    Engine& e = Engine::Get();
    const std::string memberId = e.hasPrefs() ? e.prefs().GetString(kPlayerIdKey) : std::string();
    std::weak_ptr<const bool> life = lifeToken();
    const bool booked = !runId.empty();
    if (!booked) runId = NewRunId();
    // The record booked with the score, else the session's as it stands.
    std::string record = booked && e.hasPrefs() ? PendingScores::RecordOf(e.prefs(), runId) : std::string();
    if (record.empty())
        if (const RunRecorder* r = RunRecorder::Current()) record = r->SnapshotText();
    Service().SubmitScore(
        memberId, scoreToUpload, kBoardKey, runId,
        [this, done, life, booked, runId](const SubmitAnswer& a) {
            // Answered for good: the copy waiting in the store goes (a kept one
            // goes once the service says it is in its file).
            Engine& eng = Engine::Get();
            if (booked && (a.ok || !a.kept) && eng.hasPrefs()) PendingScores::Clear(eng.prefs(), runId);
            auto alive = life.lock();
            if (!a.ok) {
                Log::Warn("Failed%s", a.error.c_str());
                if (a.kept && alive && *alive) SayOffline();
            } else if (alive && *alive && a.accepted) {
                // The run may have moved the board: the player sees it and their place.
                StartRoutine(FetchTopHighscoresRoutine());
            } else if (alive && *alive && ownRank) {
                // A run counted before: the player's own place is known from the answer.
                RankAnswer r;
                r.ok = r.ranked = a.rank > 0;
                r.rank = a.rank;
                r.score = a.best;
                ownRank->SetText(OwnRankText(r, shown_));
            }
            *done = true;
        },
        record);
    while (!*done)
        co_await NextFrame{};
}

Routine LeaderBoard::FetchTopHighscoresRoutine() {
    auto done = std::make_shared<bool>(false);
    std::weak_ptr<const bool> life = lifeToken();
    Service().GetScores(kBoardKey, kTopCount, [this, done, life](const ScoreListAnswer& a) {
        auto alive = life.lock();
        if (!a.ok) {
            *done = true;
            const bool live = alive && *alive;
            // Asked again every few seconds while offline: said once, not at every try.
            if (!(live && offline_ && a.offline)) Log::Warn("Failed%s", a.error.c_str());
            if (a.offline && live) {
                if (!offline_) SayOffline();
                offline_ = true;
                if (!refreshing_) StartRoutine(RefreshWhileOfflineRoutine());
            }
            return;
        }
        *done = true;
        if (!alive || !*alive) return;
        offline_ = false;
        std::string names, scores;
        FormatColumns(a.entries, names, scores);
        if (playerNames) playerNames->SetText(names);
        if (playerScores) playerScores->SetText(scores);
        if (emptyNote) emptyNote->SetText(a.entries.empty() ? kNoRunsText : "");
        // The service answers again: the offline note goes, the own place comes with its answer.
        if (ownRank && ownRank->text() == kLeaderboardOfflineText) ownRank->SetText("");
        shown_ = int(a.entries.size());
        AskOwnRank(shown_);
    });
    while (!*done)
        co_await NextFrame{};
}

Routine LeaderBoard::RefreshWhileOfflineRoutine() {
    refreshing_ = true;
    while (offline_) {
        co_await Wait{kOfflineRefreshSeconds};
        co_await FetchTopHighscoresRoutine();
    }
    refreshing_ = false;
}

namespace {
// The first `chars` characters of valid UTF-8, and an ellipsis when there were more.
std::string Shortened(const std::string& name, size_t chars) {
    size_t seen = 0;
    for (size_t i = 0; i < name.size(); ++i)
        if ((static_cast<unsigned char>(name[i]) & 0xC0) != 0x80 && seen++ == chars)
            return name.substr(0, name.find_last_not_of(' ', i - 1) + 1) + "\u2026";
    return name;
}

std::string ShownScore(int64_t score) {
    constexpr int64_t kMillion = 1000000;
    if (score <= LeaderBoard::kShownScoreMax) return std::to_string(score);
    return std::to_string(score / kMillion) + "M";
}
} // namespace

void LeaderBoard::FormatColumns(const std::vector<LeaderboardEntry>& entries, std::string& names,
                                std::string& scores) {
    names = "Player\n";
    scores = "Score\n";
    for (const LeaderboardEntry& e : entries) {
        names += std::to_string(e.rank);
        names += ". ";
        if (e.name)
            names +=
                ValidPlayerName(*e.name) ? Shortened(*e.name, kShownNameChars) : std::to_string(e.playerId);
        names += '\n';
        scores += ShownScore(e.score);
        scores += '\n';
    }
}

std::string LeaderBoard::OwnRankText(const RankAnswer& rank, int shown) {
    // A player already visible in the list gets no extra line: with 10 shown, rank 7 gives "",
    // while rank 14 with best 5200 gives "Your rank: 14, best 5200".
    if (!rank.ok || !rank.ranked || rank.rank <= shown) return "";
    return "Your rank: " + std::to_string(rank.rank) + ", best " + std::to_string(rank.score);
}

void LeaderBoard::AskOwnRank(int shown) {
    std::weak_ptr<const bool> life = lifeToken();
    Service().GetOwnRank(kBoardKey, [this, life, shown](const RankAnswer& a) {
        if (!a.ok) Log::Warn("Failed%s", a.error.c_str());
        auto alive = life.lock();
        if (!alive || !*alive || !ownRank) return;
        if (a.ok)
            ownRank->SetText(OwnRankText(a, shown));
        else if (a.offline)
            SayOffline();
    });
}

void LeaderBoard::SayOffline() {
    Log::Warn("%s", kLeaderboardOfflineText);
    if (ownRank) ownRank->SetText(kLeaderboardOfflineText);
}

} // namespace sl
