#pragma once
// Keyboard and game-controller navigation of the interface, run in the UI phase after touches. The
// arrow keys move a visible focus (EventSystem::focused) between the navigable buttons on top: those
// drawn above the topmost full-screen backdrop, shown, interactable and marked navigable. The focus
// appears at the first arrow press, goes away at a touch or mouse press, and moves on when its button
// is hidden. Enter clicks the focused button; Escape clicks the topmost shown back button.
#include <glm/glm.hpp>

#include <vector>

namespace sl {

class Button;
class Engine;
class UIRect;

class FocusNavigator {
  public:
    enum class Direction { Up, Down, Left, Right };
    static constexpr float kMinStepPixels = 1.0f; // a candidate must lie at least this far ahead
    static constexpr float kAcrossWeight = 2.0f;  // a pixel sideways counts as much as this many ahead

    FocusNavigator();
    void Update(Engine& e);
    // Moves the focus as an arrow key does (showing it first when there is none).
    void Move(Engine& e, Direction d);
    // What the interface offers now: whether any button can take the focus (a controller's d-pad
    // steers only when none can) and whether one has it.
    struct MenuState {
        bool navigable = false;
        bool focused = false;
    };
    MenuState State(Engine& e);
    // Whether this frame's Escape clicked a back button (so nothing else should act on it).
    bool backTaken() const { return backTaken_; }
    // A rect's place on screen as drawn (window pixels x0, y0, x1, y1); the one place navigation asks.
    static glm::vec4 ScreenRect(const UIRect& r, int screenW, int screenH);

  private:
    struct Candidate {
        UIRect* rect;
        Button* button;
        glm::vec4 box;
        bool navigable;
    };
    void Gather(Engine& e);
    // Keeps the focus on a candidate: moves it on when its button went away, or clears it.
    void Revalidate(Engine& e);
    const Candidate* Find(const UIRect* r) const;
    const Candidate* Initial() const;
    const Candidate* NearestTo(glm::vec2 p) const;
    const Candidate* Toward(const Candidate& from, Direction d) const;

    std::vector<Candidate> candidates_; // in draw order, bottom first
    glm::vec2 lastCentre_{0};           // where the focus was, for moving on from a hidden button
    bool anyNavigable_ = false;
    bool backTaken_ = false;
};

} // namespace sl
