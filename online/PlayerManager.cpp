/*
 * Signs the player in as a guest, stores the player id and then fetches the top scores, as a chain
 * of coroutines. The service answers by callback, which LoginRoutine waits for by checking a flag
 * each frame. Once a new name is accepted, SetPlayerName starts the chain again, so the board is
 * fetched afresh.
 */
#include "online/PlayerManager.h"

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/store/Prefs.h"
#include "engine/ui/InputField.h"
#include "online/LeaderBoard.h"

#include <memory>

namespace sl {

LeaderboardService& PlayerManager::Service() {
    return service ? *service : CurrentLeaderboard();
}

void PlayerManager::Start() {
    StartRoutine(SetupRoutine());
}

Routine PlayerManager::SetupRoutine() {
    co_await LoginRoutine();
    // The list is fetched whether or not the session could be started.
    if (leaderBoard) co_await leaderBoard->FetchTopHighscoresRoutine();
}

Routine PlayerManager::LoginRoutine() {
    // Owned by the routine and the callback together, so a late answer can still write to it if
    // the routine is gone.
    auto done = std::make_shared<bool>(false);
    Service().StartGuestSession([done](const SessionAnswer& a) {
        Engine& e = Engine::Get();
        if (a.ok) {
            if (e.hasPrefs()) e.prefs().SetString(LeaderBoard::kPlayerIdKey, std::to_string(a.playerId));
        } else {
            Log::Warn("Could not start session");
            if (a.offline) Log::Warn("%s", kLeaderboardOfflineText);
        }
        *done = true;
    });
    while (!*done)
        co_await NextFrame{};
}

void PlayerManager::SetPlayerName() {
    const std::string name = playerNameInputField ? playerNameInputField->text : std::string();
    std::weak_ptr<const bool> life = lifeToken();
    Service().SetPlayerName(name, [this, life](const NameAnswer& a) {
        // The component may be gone before the answer comes, so its members are touched only when
        // here is true.
        auto alive = life.lock();
        const bool here = alive && *alive;
        if (!a.ok) {
            Log::Warn("Could not set player name%s", a.error.c_str());
            if (here && onNameAnswer) onNameAnswer(a);
            return;
        }
        Log::Info("Successfully set player name");
        if (!here) return;
        if (onNameAnswer) onNameAnswer(a);
        StartRoutine(SetupRoutine());
    });
}

} // namespace sl
