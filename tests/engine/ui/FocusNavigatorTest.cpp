// Keyboard and controller navigation: arrows move a focus between the buttons on top, Enter clicks it,
// Escape clicks the topmost back button.
#include "engine/ui/FocusNavigator.h"
#include "engine/core/Engine.h"
#include "engine/input/Input.h"
#include "engine/ui/Button.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/UIRect.h"
#include "support/TestEngine.h"

#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace sl {
namespace {

// Turns small tables of buttons into live objects, feeds key and touch events through the engine's
// input, and compares the focus and the click log as plain strings. Menu::Build creates the
// objects and their listeners, Keys parses key names and runs frames, and Focus and Clicks read
// the outcome. Build has to come before Keys, because the keys act on whatever objects the engine
// holds at that moment. The first arrow press merely shows a focus, so the key strings in these
// tests spend one arrow before any real move.
struct Placed {
    std::string name;
    glm::vec4 box;          // units of the 1080x1920 screen the test runs on: x0, y0, x1, y1
    std::string flags = ""; // h hidden, i not interactable, n not navigable, b back, d default focus
    int order = 0;
    bool button = true; // false: a backdrop that takes touches
};

// Button listeners capture this Menu, so it must stay at one address while its engine runs; the
// tests keep it as a local and never copy it.
struct Menu {
    test::TestEngine t;
    std::vector<std::string> clicks;
    // Adds to whatever the engine already holds: a second call keeps the objects of the first.
    void Build(const std::vector<Placed>& placed) {
        t->Build([&] {
            for (const Placed& s : placed) {
                GameObject& go = t->CreateObject(s.name);
                UIRect& r = go.AddComponent<UIRect>();
                // With both anchors on the parent's corner the offsets are absolute, so box values
                // can be read straight as screen positions.
                r.anchorMin = r.anchorMax = {0, 0};
                r.offsetMin = {s.box.x, s.box.y};
                r.offsetMax = {s.box.z, s.box.w};
                r.sortingOrder = s.order;
                if (s.button) {
                    Button& b = go.AddComponent<Button>();
                    // The listener needs its own copy of the name, since the placed vector is
                    // often a temporary that is gone before the first click.
                    std::string name = s.name;
                    b.AddListener([this, name] { clicks.push_back(name); });
                    // Flags are looked up letter by letter, so they combine in any order: "bn"
                    // gives a back button that arrows cannot reach.
                    b.SetInteractable(s.flags.find('i') == std::string::npos);
                    b.navigable = s.flags.find('n') == std::string::npos;
                    b.isBack = s.flags.find('b') != std::string::npos;
                    b.defaultFocus = s.flags.find('d') != std::string::npos;
                } else {
                    // Anchors 0 to 1 with a box of zeros stretch the backdrop over the whole
                    // screen.
                    r.anchorMax = {1, 1};
                }
                if (s.flags.find('h') != std::string::npos) go.SetActive(false);
            }
        });
        t.Frames(1);
    }
    // Down and up fall in separate frames, so "down down" arrives as two presses and not as one
    // held key. One call costs two frames.
    void Press(Key k) {
        t->input().KeyEvent(k, true);
        t.Frames(1);
        t->input().KeyEvent(k, false);
        t.Frames(1);
    }
    // An unknown name fails the test and skips the remaining keys, but a fatal assert returns from
    // this method alone, so the caller's own checks still run.
    void Keys(const std::string& keys) {
        std::istringstream in(keys);
        std::string name;
        Key k;
        while (in >> name) {
            ASSERT_TRUE(ParseKey(name, k)) << name;
            Press(k);
        }
    }
    // Follows the stored pointer directly, so the focused rect must still exist; these tests hide
    // or disable buttons and never destroy them.
    std::string Focus() {
        UIRect* f = t->ui().focused;
        return f ? f->gameObject().name() : "none";
    }
    // Names are joined in click order, so a double click on B would read "B B" and no click gives
    // an empty string.
    std::string Clicks() const {
        std::string s;
        for (auto& c : clicks)
            s += (s.empty() ? "" : " ") + c;
        return s;
    }
};

// Four 300x200 buttons two by two.
std::vector<Placed> Grid(const std::string& a = "", const std::string& b = "", const std::string& c = "",
                       const std::string& d = "") {
    // The arguments are the flags of A to D in reading order: Grid("", "", "h") hides C.
    return {{"A", {100, 100, 400, 300}, a},
            {"B", {600, 100, 900, 300}, b},
            {"C", {100, 600, 400, 800}, c},
            {"D", {600, 600, 900, 800}, d}};
}

TEST(FocusNavigator, ArrowsEnterAndEscapeOverLayouts) {
    struct Case {
        const char* what;
        std::vector<Placed> layout;
        const char* keys;
        const char* focus;
        const char* clicks;
    };
    // Above's centre (400, 715) is about 256 units from Left's (200, 875), while Middle's is 300
    // away. Choosing by straight distance would therefore go to Above on "right"; the case expects
    // Middle, which lies in line.
    std::vector<Placed> row = {{"Left", {100, 800, 300, 950}, "d"},
                             {"Middle", {400, 800, 600, 950}},
                             {"Right", {700, 800, 900, 950}},
                             {"Above", {300, 650, 500, 780}}};
    // Order 50 puts the backdrop over the four grid buttons at order 0, and Ok and Cancel at 51
    // sit above it.
    std::vector<Placed> modal = Grid();
    modal.push_back({"Backdrop", {0, 0, 0, 0}, "", 50, false});
    modal.push_back({"Ok", {300, 1400, 700, 1550}, "", 51});
    modal.push_back({"Cancel", {300, 1600, 700, 1750}, "b", 51});
    // Plain has the highest order but is no back button, and Hidden is inactive, so High at 10
    // wins over Low at 5.
    std::vector<Placed> backs = {{"Low", {100, 100, 400, 300}, "b", 5},
                               {"High", {600, 100, 900, 300}, "bn", 10},
                               {"Hidden", {100, 600, 400, 800}, "bh", 20},
                               {"Plain", {600, 600, 900, 800}, "", 30}};
    // Traced for "down down right": the first down shows A, the second goes to C, and right goes
    // to D.
    const Case cases[] = {
        {"the first arrow only shows the focus, nearest the top-left", Grid(), "right", "A", ""},
        {"arrows move to the neighbour that way", Grid(), "down down right", "D", ""},
        {"nothing that way keeps the focus", Grid(), "down left up", "A", ""},
        {"Enter clicks the focused button", Grid(), "down right enter", "B", "B"},
        {"Enter without a focus clicks nothing", Grid(), "enter", "none", ""},
        {"the default focus is taken first", Grid("", "", "d"), "up", "C", ""},
        {"a hidden button is passed over", Grid("", "", "h"), "down down", "D", ""},
        {"a button that is not interactable is passed over", Grid("", "i"), "down right", "D", ""},
        {"a button marked not navigable is passed over", Grid("n"), "down", "C", ""},
        {"the neighbour in line wins over one off to the side", row, "down right", "Middle", ""},
        {"up from the middle of the row", row, "down right up", "Above", ""},
        {"a full-screen backdrop hides what is below it", modal, "left up enter", "Ok", "Ok"},
        {"Escape clicks the back button on top of the backdrop", modal, "escape", "none", "Cancel"},
        {"Escape clicks the shown back button with the highest order, navigable or not", backs, "escape",
         "none", "High"},
        {"Escape without a back button does nothing", Grid(), "escape", "none", ""},
    };
    for (const Case& c : cases) {
        // A new Menu for each case keeps focus and clicks from leaking into the next one.
        Menu m;
        m.Build(c.layout);
        m.Keys(c.keys);
        EXPECT_EQ(m.Focus(), c.focus) << c.what;
        EXPECT_EQ(m.Clicks(), c.clicks) << c.what;
    }
}

TEST(FocusNavigator, AFocusedButtonThatGoesAwayPassesTheFocusOnAndIsNeverPressed) {
    Menu m;
    m.Build(Grid());
    m.Keys("down right");
    ASSERT_EQ(m.Focus(), "B");
    // B is disabled between frames, so the focus has to be checked again before Enter is acted on.
    // A and D both have centres 500 units from B's, and the tie goes to A, the earlier one.
    m.t->Find("B")->GetComponent<Button>()->SetInteractable(false);
    m.Keys("enter");
    EXPECT_EQ(m.Clicks(), "") << "Enter must not press a button that cannot be pressed";
    EXPECT_EQ(m.Focus(), "A") << "moved on to the nearest (first of A and D)";

    // From A, both B and C are 500 units away, but B is still not interactable, which leaves C.
    // The frame below has no key press: hiding alone moves the focus.
    m.t->Find("A")->SetActive(false);
    m.t.Frames(1);
    EXPECT_EQ(m.Focus(), "C") << "hidden: the focus moves on";
    m.Keys("enter");
    EXPECT_EQ(m.Clicks(), "C");

    for (const char* n : {"C", "D"})
        m.t->Find(n)->SetActive(false);
    m.t.Frames(1);
    EXPECT_EQ(m.Focus(), "none") << "nothing left to focus";
}

TEST(FocusNavigator, ATouchOrMousePressClearsTheFocus) {
    Menu m;
    m.Build(Grid());
    m.Keys("down down");
    ASSERT_EQ(m.Focus(), "C");
    // The point lies outside all four buttons, so the press itself clears the focus, not a hit on
    // something.
    m.t->input().TouchEvent(0, TouchPhase::Began, {1000, 1800});
    m.t.Frames(1);
    EXPECT_EQ(m.Focus(), "none");
    m.t->input().TouchEvent(0, TouchPhase::Ended, {1000, 1800});
    m.Keys("enter");
    EXPECT_EQ(m.Clicks(), "");
    m.Keys("up");
    EXPECT_EQ(m.Focus(), "A") << "the next arrow shows it again from the start";
}

TEST(FocusNavigator, TellsTheControllerWhetherAMenuCanTakeTheFocus) {
    Menu m;
    m.Build({{"PauseButton", {900, 50, 1030, 180}, "n"}});
    FocusNavigator::MenuState s = m.t->focus().State(*m.t);
    EXPECT_FALSE(s.navigable) << "only a button kept out of navigation: the d-pad steers";
    // PauseButton is still there; the grid is what makes the menu navigable.
    m.Build(Grid());
    m.Keys("down");
    // The earlier result is a snapshot held in s, so the state is asked for again after the keys.
    s = m.t->focus().State(*m.t);
    EXPECT_TRUE(s.navigable);
    EXPECT_TRUE(s.focused);
}

} // namespace
} // namespace sl
