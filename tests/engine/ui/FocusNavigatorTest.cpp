// Keyboard and controller navigation: arrows and Tab move a focus between the buttons and text fields
// on top, Enter clicks it, Escape clicks the topmost back button; a focused text field takes the keys.
#include "engine/ui/FocusNavigator.h"
#include "engine/core/Engine.h"
#include "engine/input/Input.h"
#include "engine/ui/Button.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/InputField.h"
#include "engine/ui/UIRect.h"
#include "support/TestEngine.h"

#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace sl {
namespace {

// A row may stop after the box: it is then a plain button with no flags at order 0. y grows
// downwards, so a box with a smaller y0 sits higher on the screen.
struct Placed {
    std::string name;
    glm::vec4 box; // units of the 1080x1920 screen the test runs on: x0, y0, x1, y1
    // h hidden, i not interactable, n not navigable, b back, d default focus, f a text field
    std::string flags = "";
    int order = 0;
    bool button = true; // false: a backdrop that takes touches
};

// The listeners made in Build capture this Menu's address to record clicks, so a Menu must stay
// where it was built and not be copied or moved afterwards.
struct Menu {
    test::TestEngine t;
    std::vector<std::string> clicks;
    void Build(const std::vector<Placed>& placed) {
        t->Build([&] {
            for (const Placed& s : placed) {
                GameObject& go = t->CreateObject(s.name);
                UIRect& r = go.AddComponent<UIRect>();
                // With both anchors on the same corner the offsets are plain screen positions, and
                // the box can be used without any conversion.
                r.anchorMin = r.anchorMax = {0, 0};
                r.offsetMin = {s.box.x, s.box.y};
                r.offsetMax = {s.box.z, s.box.w};
                r.sortingOrder = s.order;
                // The field flag is tested first, so i, n, b and d have no effect on a text field.
                // Only h, handled after the branches, applies to every kind of object.
                if (s.flags.find('f') != std::string::npos) {
                    InputField& f = go.AddComponent<InputField>();
                    // The listener outlives the layout entry that s refers to, so it captures its
                    // own copy of the name.
                    std::string name = s.name;
                    f.onSubmit.push_back(
                        [this, name](const std::string& text) { clicks.push_back(name + "=" + text); });
                } else if (s.button) {
                    Button& b = go.AddComponent<Button>();
                    std::string name = s.name;
                    b.AddListener([this, name] { clicks.push_back(name); });
                    b.SetInteractable(s.flags.find('i') == std::string::npos);
                    b.navigable = s.flags.find('n') == std::string::npos;
                    b.isBack = s.flags.find('b') != std::string::npos;
                    b.defaultFocus = s.flags.find('d') != std::string::npos;
                } else {
                    // Spreading the anchors over the whole parent makes an all-zero box fill the
                    // screen.
                    r.anchorMax = {1, 1};
                }
                if (s.flags.find('h') != std::string::npos) go.SetActive(false);
            }
        });
        t.Frames(1);
    }
    // Press and release each get a frame, so the key is seen going down and then coming up, and
    // the next key starts from a released state.
    void Press(Key k) {
        t->input().KeyEvent(k, true);
        t.Frames(1);
        t->input().KeyEvent(k, false);
        t.Frames(1);
    }
    // Key names as the input script has them; "shift+tab" holds Shift around the Tab.
    void Keys(const std::string& keys) {
        // Words are split on whitespace, so an empty string presses nothing.
        std::istringstream in(keys);
        std::string name;
        Key k;
        while (in >> name) {
            const bool shifted = name.rfind("shift+", 0) == 0;
            // The prefix is six characters long. Shift goes down without a frame of its own and is
            // held through both frames of the Press that follows.
            if (shifted) name = name.substr(6), t->input().KeyEvent(Key::Shift, true);
            // The assertion needs a function returning void, and on an unknown name it leaves Keys
            // but not the test that called it.
            ASSERT_TRUE(ParseKey(name, k)) << name;
            Press(k);
            if (shifted) t->input().KeyEvent(Key::Shift, false);
        }
    }
    std::string Focus() {
        UIRect* f = t->ui().focused;
        return f ? f->gameObject().name() : "none";
    }
    // Joins the clicks in the order they happened, so comparing one string checks the order and
    // the number of clicks as well as the names.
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
    // A and B form the upper row, C and D the lower one, and the flag arguments follow that
    // reading order: Grid("", "i") marks B. Centres are 500 units apart both across and down.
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
    // From Left, centred at (200, 875), Above is nearer in a straight line: its centre is 200
    // across and 160 up, about 256 away, against 300 for Middle. Middle lies in the same row,
    // though, so a move to the right has to choose it.
    std::vector<Placed> row = {{"Left", {100, 800, 300, 950}, "d"},
                               {"Middle", {400, 800, 600, 950}},
                               {"Right", {700, 800, 900, 950}},
                               {"Above", {300, 650, 500, 780}}};
    // The character panel's foot: a button under the gap beside a column of card buttons.
    std::vector<Placed> cards = {{"Card3", {600, 1130, 1009, 1266}},
                                 {"Card4", {600, 1407, 1009, 1543}},
                                 {"Gems", {54, 1728, 508, 1862}, "d"}};
    // The grid stays at order 0, the backdrop covers it at 50 and the two dialog buttons lie above
    // that at 51. Only Ok and Cancel can therefore be reached, and three Tabs give Ok, Cancel, Ok.
    std::vector<Placed> modal = Grid();
    modal.push_back({"Backdrop", {0, 0, 0, 0}, "", 50, false});
    modal.push_back({"Ok", {300, 1400, 700, 1550}, "", 51});
    modal.push_back({"Cancel", {300, 1600, 700, 1750}, "b", 51});
    // Plain has the highest order but is no back button, and Hidden is a back button that is not
    // shown. That leaves High at 10 over Low at 5, even though High is kept out of navigation.
    std::vector<Placed> backs = {{"Low", {100, 100, 400, 300}, "b", 5},
                                 {"High", {600, 100, 900, 300}, "bn", 10},
                                 {"Hidden", {100, 600, 400, 800}, "bh", 20},
                                 {"Plain", {600, 600, 900, 800}, "", 30}};
    // The first arrow only shows the focus, so "down down right" makes two moves: A, then C, then
    // D. In the cards case the first up shows Gems, whose top is at 1728; Card4 ends at 1543, a
    // gap of 185, and Card3 at 1266, a gap of 462. Card3 lies more directly upwards, yet the
    // nearer Card4 is expected.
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
        {"up and to the side reaches the nearest card, not one further up", cards, "up up", "Card4", ""},
        {"Tab shows the focus on the first in reading order", Grid(), "tab", "A", ""},
        {"Tab reads each row left to right, then the next row", Grid(), "tab tab tab", "C", ""},
        {"Tab wraps from the last to the first", Grid(), "tab tab tab tab tab", "A", ""},
        {"Shift+Tab goes back, wrapping", Grid(), "tab shift+tab", "D", ""},
        {"Shift+Tab without a focus starts from the last", Grid(), "shift+tab shift+tab", "C", ""},
        {"Tab passes over what cannot take the focus", Grid("", "n", "h"), "tab tab", "D", ""},
        {"Tab stays above a full-screen backdrop", modal, "tab tab tab", "Ok", ""},
        {"arrows reach a text field", Grid("", "f"), "down right", "B", ""},
        {"Tab reaches a text field", Grid("f"), "tab", "A", ""},
        {"Enter in a text field submits it and keeps the focus", Grid("", "f"), "down right enter", "B",
         "B="},
        {"Up and Down leave a text field", Grid("", "f"), "down right down", "D", ""},
        {"Left and Right move the caret, not the focus", Grid("", "f"), "down right left right", "B", ""},
        {"Escape in a text field lets go and presses no back button",
         {{"Field", {100, 100, 900, 300}, "f"}, {"Back", {100, 600, 400, 800}, "b"}},
         "tab escape",
         "none",
         ""},
    };
    // A new Menu for each case means no focus or click is left over from the one before.
    for (const Case& c : cases) {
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
    // No frame runs between this change and the Enter below, so the focus is still on B when the
    // key arrives. The empty click list shows that Enter presses neither B nor the button the
    // focus moves on to.
    m.t->Find("B")->GetComponent<Button>()->SetInteractable(false);
    m.Keys("enter");
    EXPECT_EQ(m.Clicks(), "") << "Enter must not press a button that cannot be pressed";
    // From B's centre at (750, 200), A and D are both 500 units away, so the tie goes to the one
    // that comes first.
    EXPECT_EQ(m.Focus(), "A") << "moved on to the nearest (first of A and D)";

    m.t->Find("A")->SetActive(false);
    m.t.Frames(1);
    // C is 500 units from A and D about 707; B is nearer than D but still cannot be pressed.
    EXPECT_EQ(m.Focus(), "C") << "hidden: the focus moves on";
    m.Keys("enter");
    EXPECT_EQ(m.Clicks(), "C");

    // With A already hidden and B not interactable, hiding these two leaves no candidate.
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
    // The point lies outside all four buttons, so the focus is cleared by the press itself and not
    // by a click on something.
    m.t->input().TouchEvent(0, TouchPhase::Began, {1000, 1800});
    m.t.Frames(1);
    EXPECT_EQ(m.Focus(), "none");
    m.t->input().TouchEvent(0, TouchPhase::Ended, {1000, 1800});
    m.Keys("enter");
    EXPECT_EQ(m.Clicks(), "");
    // With the focus cleared, an arrow shows it again instead of moving it: A is where a first
    // arrow lands, not a neighbour of C.
    m.Keys("up");
    EXPECT_EQ(m.Focus(), "A") << "the next arrow shows it again from the start";
}

TEST(FocusNavigator, TellsTheControllerWhetherAMenuCanTakeTheFocus) {
    Menu m;
    m.Build({{"PauseButton", {900, 50, 1030, 180}, "n"}});
    // State returns a snapshot, so it has to be asked for again after the menu changes.
    FocusNavigator::MenuState s = m.t->focus().State(*m.t);
    EXPECT_FALSE(s.navigable) << "only a button kept out of navigation: the d-pad steers";
    m.Build(Grid());
    m.Keys("down");
    s = m.t->focus().State(*m.t);
    EXPECT_TRUE(s.navigable);
    EXPECT_TRUE(s.focused);
}

TEST(FocusNavigator, AFocusedTextFieldTakesEveryKeyFromTheGame) {
    Menu m;
    m.Build({{"Name", {100, 100, 900, 300}, "f"}, {"Play", {100, 600, 900, 800}, "d"}});
    InputField& field = *m.t->Find("Name")->GetComponent<InputField>();
    // Tab goes by reading order and lands on Name, although Play is marked as the default focus
    // and would be the first choice of an arrow.
    m.Keys("tab");
    ASSERT_EQ(m.Focus(), "Name");
    Input& in = m.t->input();
    // A keyboard sends the key and the character typed with it; the game sees neither key.
    struct Step {
        Key key;
        const char* text;
    } steps[] = {{Key::R, "r"}, {Key::S, "s"}, {Key::Space, " "}, {Key::S, "\xC3\xA9"}};
    // The last step sends S together with a two-byte UTF-8 character, so the text has to come from
    // the text event and not from the key.
    for (const Step& st : steps) {
        in.KeyEvent(st.key, true);
        in.TextEvent(st.text);
        m.t.Frames(1);
        // The key is checked at each stage: just pressed, still held two frames later, and
        // released. A game action tied to any of these must not fire while someone types.
        EXPECT_FALSE(in.GetKeyDown(st.key) || in.GetKey(st.key)) << st.text;
        m.t.Frames(2); // still held
        EXPECT_FALSE(in.GetKey(st.key)) << st.text;
        in.KeyEvent(st.key, false);
        m.t.Frames(1);
        EXPECT_FALSE(in.GetKeyUp(st.key)) << st.text;
    }
    EXPECT_EQ(field.text, "rs \xC3\xA9");
    // Backspace erases a whole character, a held one erases on; the caret edits where it stands.
    in.KeyEvent(Key::Backspace, true);
    // A second press with no release in between counts as a repeat. The first erases the accented
    // letter, both of its bytes, and the second erases the space, which leaves "rs".
    in.KeyEvent(Key::Backspace, true); // a repeat
    m.t.Frames(1);
    in.KeyEvent(Key::Backspace, false);
    m.t.Frames(1);
    EXPECT_EQ(field.text, "rs");
    // The caret moves from the end to between r and s, so the x goes in there and gives "rxs".
    m.Keys("left");
    in.TextEvent("x");
    m.t.Frames(1);
    EXPECT_EQ(field.text, "rxs");
    m.Keys("enter");
    EXPECT_EQ(m.Clicks(), "Name=rxs");
    EXPECT_FALSE(m.t->focus().backTaken());

    // Let go (Down), the keys are the game's again.
    m.Keys("down");
    // Down leaves the field for a button, and a focused button does not hold keys back, so R
    // reaches the game below.
    ASSERT_EQ(m.Focus(), "Play");
    in.KeyEvent(Key::R, true);
    m.t.Frames(1);
    EXPECT_TRUE(in.GetKey(Key::R));
    in.KeyEvent(Key::R, false);
    m.t.Frames(1);
}

TEST(FocusNavigator, APressOnATextFieldFocusesItAndAPressElsewhereLetsGo) {
    Menu m;
    m.Build({{"Name", {100, 100, 900, 300}, "f"}, {"Play", {100, 600, 900, 800}}});
    // Touch down and up both arrive before the next frame, so a tap shorter than one frame must
    // still focus the field. The point (500, 200) is inside Name's box.
    m.t->input().TouchEvent(3, TouchPhase::Began, {500, 200});
    m.t->input().TouchEvent(3, TouchPhase::Ended, {500, 200});
    m.t.Frames(1);
    EXPECT_EQ(m.Focus(), "Name");
    EXPECT_EQ(m.t->focus().EditingField(*m.t), m.t->Find("Name")->GetComponent<InputField>());
    m.t.Frames(1);
    // This point is below Play, which ends at y 800, so the press hits no button and only ends the
    // editing.
    m.t->input().TouchEvent(3, TouchPhase::Began, {500, 1500});
    m.t.Frames(1);
    EXPECT_EQ(m.Focus(), "none");
    EXPECT_EQ(m.t->focus().EditingField(*m.t), nullptr);
}

TEST(FocusNavigator, AfterASceneLoadAShownFocusWaitsForTheNewScreensMainAction) {
    struct Case {
        const char* what;
        const char* before; // keys on the old screen
        const char* focus;  // once the main action shows
    } cases[] = {
        {"a focus shown before the load goes to the main action", "down down", "Main"},
        {"no focus before the load shows none after it", "", "none"},
    };
    for (const Case& c : cases) {
        Menu m;
        // The new screen: its main action comes a little after the rest, as the start screen's tap
        // area does.
        GameObject* main = nullptr;
        // The scene function runs when the scene is loaded and then fills in main through the
        // captured reference, so main may be used only after the load has taken place.
        m.t->RegisterScene("Next", 1, [&main](Scene& s) {
            // Board is listed first and is also highest on the screen, so it is where a focus
            // would land if it did not wait for the main action. The first entry spells out the
            // pair type and the others take theirs from it.
            for (auto [name, y] : {std::pair{"Board", 100.0f}, {"Settings", 1500.0f}, {"Main", 800.0f}}) {
                GameObject& go = s.CreateObject(name);
                UIRect& r = go.AddComponent<UIRect>();
                r.anchorMin = r.anchorMax = {0, 0};
                r.offsetMin = {100, y};
                r.offsetMax = {900, y + 200};
                go.AddComponent<Button>().defaultFocus = std::string(name) == "Main";
                // Main starts hidden; the pointer is kept so that the test can show it later, once
                // the other buttons have been up for some frames.
                if (std::string(name) == "Main") main = &go, go.SetActive(false);
            }
        });
        m.Build(Grid());
        // "down down" shows the focus on A and moves it to C, so a focus is visible when the load
        // begins. The empty string leaves none.
        m.Keys(c.before);
        m.t->LoadScene("Next");
        m.t.Frames(3);
        EXPECT_EQ(m.Focus(), "none") << c.what << ": nothing lands on what comes first";
        // Only now does the default button exist for navigation. The focus appears without another
        // key press, but only if one was shown before the load.
        main->SetActive(true);
        m.t.Frames(1);
        EXPECT_EQ(m.Focus(), c.focus) << c.what;
    }
}

} // namespace
} // namespace sl
