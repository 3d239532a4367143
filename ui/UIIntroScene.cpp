/*
 * Starts three independent timers and a button listener when the scene begins; two timers play
 * voice lines, while the third and the button both lead to StartGame.
 */
#include "ui/UIIntroScene.h"

#include "audio/AudioManager.h"
#include "engine/core/Engine.h"
#include "engine/ui/Button.h"
#include "game/GameManager.h"

namespace sl {

namespace {
constexpr double kAutomaticStartSeconds = 8.0;
constexpr double kChildTalkSeconds = 5.2;
constexpr double kAdultTalkSeconds = 6.6;

void PlayOnBank(const char* name) {
    // The bank is looked up when the line is due; if there is none, the line is skipped.
    if (AudioManager* bank = Engine::Get().FindObjectOfType<AudioManager>()) bank->Play(name);
}
} // namespace

void UIIntroScene::Start() {
    if (_startGame) _startGame->AddListener([this] { StartGame(); });
    // The waits overlap instead of following one another: lines at 5.2 s and 6.6 s, then the start
    // at 8 s.
    StartRoutine(startGameAutomatic());
    StartRoutine(childTalk());
    StartRoutine(adultTalk());
}

void UIIntroScene::StartGame() {
    // The load runs as the game manager's routine, not this component's; without a manager nothing
    // happens.
    if (GameManager* gm = GameManager::Instance) gm->StartRoutine(gm->LoadNew());
}

Routine UIIntroScene::startGameAutomatic() {
    co_await Wait{kAutomaticStartSeconds};
    StartGame();
}

Routine UIIntroScene::childTalk() {
    co_await Wait{kChildTalkSeconds};
    PlayOnBank("childTalk");
}

Routine UIIntroScene::adultTalk() {
    co_await Wait{kAdultTalkSeconds};
    PlayOnBank("adultTalk");
}

} // namespace sl
