#pragma once
// Keyboard and game-controller navigation of the interface, run in the UI phase after touches. The
// arrow keys move a visible focus (EventSystem::focused) between the navigable buttons and text fields
// on top: those drawn above the topmost full-screen backdrop, shown, interactable and marked navigable.
// Tab and Shift+Tab step through them in reading order, wrapping. The focus appears at the first
// arrow or Tab press, goes away at a touch or mouse press (a press on a text field focuses that field),
// and moves on when its button is hidden. Enter clicks the focused button; Escape clicks the topmost
// shown back button. A focused text field takes every key: typing, Backspace, Left and Right edit it,
// Enter submits it, Escape puts its text back and lets go, Up, Down and Tab move on; the game sees
// none of those keys. After a scene load a shown focus waits for the new screen's main action (its
// default button) rather than landing on whatever happens to be there first.
#include <glm/glm.hpp>

#include <vector>

namespace sl {

class Button;
class Engine;
class InputField;
class UIRect;

class FocusNavigator {
  public:
    enum class Direction { Up, Down, Left, Right };
    static constexpr float kMinStepPixels = 1.0f; // a candidate must lie at least this far ahead
    static constexpr float kAcrossWeight = 2.0f;  // a pixel sideways counts as much as this many ahead
    // Out of line, a candidate counts as ahead while it lies no more than this many pixels sideways
    // per pixel ahead (about 63 degrees): a button up and to the side is reached before one far above.
    static constexpr float kMaxAcrossPerAhead = 2.0f;

    FocusNavigator();
    void Update(Engine& e);
    // Moves the focus as an arrow key does (showing it first when there is none).
    void Move(Engine& e, Direction d);
    // Moves the focus as Tab (or Shift+Tab) does.
    void Cycle(Engine& e, bool backwards);
    // What the interface offers now: whether any button can take the focus (a controller's d-pad
    // steers only when none can) and whether one has it.
    struct MenuState {
        bool navigable = false;
        bool focused = false;
    };
    MenuState State(Engine& e);
    // Whether this frame's Escape clicked a back button (so nothing else should act on it).
    bool backTaken() const { return backTaken_; }
    // The text field that has the focus and takes the typing, or null.
    InputField* EditingField(Engine& e) const;
    // The engine loaded a scene: every rect of the old one is gone.
    void SceneLoaded(Engine& e);
    // A rect's place on screen as drawn (window pixels x0, y0, x1, y1); the one place navigation asks.
    static glm::vec4 ScreenRect(const UIRect& r, int screenW, int screenH);

  private:
    struct Candidate {
        UIRect* rect;
        Button* button;    // null for a text field
        InputField* field; // null for a button
        glm::vec4 box;
        bool navigable;
    };
    void Gather(Engine& e);
    // Keeps the focus on a candidate: moves it on when its button went away, or clears it.
    void Revalidate(Engine& e);
    const Candidate* Find(const UIRect* r) const;
    const Candidate* MarkedDefault() const;
    const Candidate* Initial() const;
    const Candidate* NearestTo(glm::vec2 p) const;
    const Candidate* Toward(const Candidate& from, Direction d) const;
    void FocusOn(Engine& e, const Candidate* c);
    // The field's share of the frame: editing keys, then every key is taken from the game.
    void EditField(Engine& e, const Candidate& c, bool movedOn);

    std::vector<Candidate> candidates_; // in draw order, bottom first
    std::vector<int> order_;            // navigable candidates in reading order, for Tab
    glm::vec2 lastCentre_{0};           // where the focus was, for moving on from a hidden button
    bool anyNavigable_ = false;
    bool backTaken_ = false;
    bool awaitDefault_ = false; // a scene load took a shown focus away
    int defaultSeenFrames_ = 0; // frames in a row the awaited default has been there
    static constexpr int kSettledFrames = 3;
    const UIRect* editing_ = nullptr; // the field whose edit began; only compared
};

} // namespace sl
