#pragma once
// The scene's character switch: which of the skier's character models is shown and animated, which
// button's frame is highlighted, and the not-enough-gems message. The choice lives in the store; every
// selection restarts the play scene so the new character is on the slope when it comes back.
#include "engine/core/Component.h"
#include "game/ProgressKeys.h"

#include <string>
#include <vector>

namespace sl {

class Animator;
class GameObject;
class Player;
class UIPlayScene;

class PlayerSelector : public Component {
  public:
    static constexpr const char* kCurrentKey = progress::kSelectedKey;
    static constexpr const char* kGemsKey = progress::kGemsKey;

    // Fields in declaration order, one entry per character in each array.
    std::vector<GameObject*> playerParents;
    std::vector<Animator*> playerAnimation;
    std::vector<GameObject*> playerFrameFocus;
    Player* playerController = nullptr;
    GameObject* gemMessage = nullptr;
    UIPlayScene* uIPlayScene = nullptr;

    unsigned framePhases() const override { return 0; }
    // Before the skier starts, so its first frame already drives the chosen character's animator.
    int executionOrder() const override { return -100; }
    void Start() override;

    void selectPlayer(int playerNumber);
    void setFrameFocus(int currentPlayer);
    void setGemMessage(bool b);

    int characterCount() const { return int(playerParents.size()); }
    bool isCharacter(int n) const { return n >= 0 && n < characterCount(); }
    // The stored unlock key of a character: "unlockedplayer_" and its number.
    static std::string UnlockKey(int playerNumber);

  private:
    void ShowOnly(int n);
    void Choose(int n);
};

} // namespace sl
