#pragma once
// The player's name on the game-over screen. The name box shows the name the leaderboard last took
// (kept in the store, so it is there at every game over), and after Enter a short note under the box
// says whether the name was taken.
#include "engine/core/Component.h"

#include <string>

namespace sl {

class GameObject;
class Image;
class InputField;
class Text;
struct NameAnswer;

class NameEntry : public Component {
  public:
    static constexpr const char* kNameKey = "PlayerName"; // text: the name last taken
    static constexpr double kNoteSeconds = 2.5;           // how long the note shows
    static constexpr const char* kSavedText = "\u2713 Saved";
    static constexpr const char* kOfflineText = "Offline: not saved";
    static constexpr const char* kRefusedText = "Name not taken";

    // Fields, set by the builder.
    InputField* field = nullptr;
    GameObject* note = nullptr; // hidden until an answer comes
    Text* noteText = nullptr;
    Image* noteBox = nullptr;

    unsigned framePhases() const override { return 0; }
    void Start() override;
    void OnEnable() override;
    // How the name sent from the box ended: stores a taken name and shows the note.
    void NameAnswered(const NameAnswer& answer);
    // The name the store holds, or the empty text.
    static std::string StoredName();

  private:
    void ShowStoredName();
    Routine HideNote();
    uint64_t noteRoutine_ = 0;
};

} // namespace sl
