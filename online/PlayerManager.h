#pragma once
// The player's guest session: opened when the play scene starts, its player id kept under "PlayerID";
// the name typed into the name input becomes the player's display name; then the board is fetched.
#include "engine/core/Component.h"
#include "online/LeaderboardService.h"

#include <functional>

namespace sl {

class InputField;
class LeaderBoard;

class PlayerManager : public Component {
  public:
    LeaderBoard* leaderBoard = nullptr;
    InputField* playerNameInputField = nullptr;
    // The service asked; null asks the current engine's.
    LeaderboardService* service = nullptr;
    // Told how each name change ended (the name the service took, or the error), for the interface.
    std::function<void(const NameAnswer&)> onNameAnswer;

    unsigned framePhases() const override { return 0; }
    void Start() override;
    // Sends the name input's text, unchanged, as the player's name (bound to the input's submit).
    void SetPlayerName();

  private:
    Routine SetupRoutine();
    Routine LoginRoutine();
    LeaderboardService& Service();
};

} // namespace sl
