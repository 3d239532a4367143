#include "scenes/PlayUI.h"

#include "camera/CameraFollow.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Text.h"
#include "engine/ui/UIRect.h"
#include "engine/ui/VerticalStack.h"
#include "online/LeaderboardWire.h"
#include "skier/Player.h"
#include "ui/ClearOfSkier.h"
#include "ui/NameEntry.h"
#include "ui/Palette.h"
#include "ui/UIPlayScene.h"
#include "ui/UITween.h"
#include "ui/Widgets.h"

#include <algorithm>
#include <glm/glm.hpp>
#include <string>

namespace sl {

namespace {

// The game's palette: deep blue cards over the snow, one strong colour per kind of action.
constexpr float kStartPromptHeight = 190; // units: the start text and its hint chip

// Full-screen panels draw above the play screens, whenever their pieces were first shown; the gem
// counter stays above them, the pause and settings panels and the adverts above all.
constexpr int kPanelOrder = 50;
// With the counter at 60, a panel raised to 50 still leaves the gems in view, while the floating
// message, at 20, is covered by such a panel.
constexpr int kCounterOrder = 60;

// The bands prompts and messages may move in to keep off the skier (fractions of the screen height):
// the prompts between the best run and the tutorial, the messages between the distance and the foot.
constexpr float kPromptTop = 0.215f, kPromptBottom = 0.64f;
constexpr float kMessageTop = 0.1f, kMessageBottom = 0.97f;

// Where the sliding game-over panel rests and hides (local y, reference units, y up).
constexpr float kPanelHiddenY = -800;

// The portrait pictures, by the order the controller names them (not the characters' order).
constexpr const char* kPortraitSprites[5] = {"portrait_1", "portrait_2", "portrait_3", "portrait_4",
                                             "portrait_5"};

struct Builder {
    Scene& scene;

    GameObject& Node(const std::string& name, Transform* parent, glm::vec2 amin, glm::vec2 amax,
                     bool takesTouches = false) {
        return widgets::Node(scene, name, parent, widgets::Anchored(amin, amax), takesTouches);
    }
    Image& Box(GameObject& go, glm::vec4 color, const std::string& sprite = {}) {
        return widgets::AddBox(go, color, sprite);
    }
    Text& Label(const std::string& name, Transform* parent, glm::vec2 amin, glm::vec2 amax,
                const std::string& text, float size, glm::vec4 color = palette::kWhite,
                Text::Align align = Text::Align::Center) {
        return widgets::AddLabel(Node(name, parent, amin, amax), text, size, color, align);
    }
    // A coloured button whose first child is its label, as the character buttons expect too.
    Button& MakeButton(const std::string& name, Transform* parent, glm::vec2 amin, glm::vec2 amax,
                       glm::vec4 color, const std::string& label, float size) {
        GameObject& go = Node(name, parent, amin, amax, true);
        Box(go, color);
        Button& b = go.AddComponent<Button>();
        Label(name + "Label", &go.transform(), {0.04f, 0}, {0.96f, 1}, label, size);
        return b;
    }
};

} // namespace

// Walks the tree depth first and only ever raises: at order 50 a rect at 20 becomes 50, while one
// at 60 stays at 60. An object without a UIRect is passed over but its children are still visited.
// Children added after the call are not reached, so call it once the panel is full.
void RaiseSubtree(Transform& root, int order) {
    if (UIRect* r = root.gameObject().GetComponent<UIRect>())
        r->sortingOrder = std::max(r->sortingOrder, order);
    for (Transform* child : root.children())
        RaiseSubtree(*child, order);
}

PlayUI BuildPlayUI(Scene& scene, Player& player, CameraFollow& camera) {
    Builder b{scene};
    PlayUI out;
    GameObject& canvas = b.Node("PlayCanvas", nullptr, {0, 0}, {1, 1});
    Transform* root = &canvas.transform();
    out.canvas = root;

    GameObject& uiObject = scene.CreateObject("UIPlayScene");
    UIPlayScene& ui = uiObject.AddComponent<UIPlayScene>();
    GameObject& tweenObject = scene.CreateObject("UITween");
    UITween& tween = tweenObject.AddComponent<UITween>();
    out.ui = &ui;
    out.tween = &tween;
    ui.player = &player.transform();
    ui.tween = &tweenObject.transform();
    ui.cam = &camera;
    ui.sprite_1 = kPortraitSprites[0];
    ui.sprite_2 = kPortraitSprites[1];
    ui.sprite_3 = kPortraitSprites[2];
    ui.sprite_4 = kPortraitSprites[3];
    ui.sprite_5 = kPortraitSprites[4];

    // --- the start screen: title, best run, tap area, characters and settings ---
    GameObject& start = b.Node("StartScreen", root, {0, 0}, {1, 1});
    ui.StartScreen = &start;
    Text& title = b.Label("titleText", &start.transform(), {0.05f, 0.095f}, {0.95f, 0.17f}, "Snowline", 150);
    title.color = palette::kWhite;
    Text& best = b.Label("highScoreText", &start.transform(), {0.1f, 0.17f}, {0.9f, 0.205f}, "", 60);
    player.highScoreTextObj = &best.gameObject();

    GameObject& startArea = b.Node("StartStartArea", &start.transform(), {0, 0.36f}, {1, 0.8f}, true);
    ui.StartStartArea = &startArea.AddComponent<Button>();
    ui.StartStartArea->defaultFocus = true;
    // The prompt at the top of the tap area, moved off the skier while the camera eases in; its hint
    // sits on a dark chip so it reads on the white snow.
    GameObject& startPrompt = b.Node("startPrompt", &startArea.transform(), {0, 0}, {1, 0});
    startPrompt.GetComponent<UIRect>()->offsetMax = {0, kStartPromptHeight};
    Text& startText =
        b.Label("startText", &startPrompt.transform(), {0.08f, 0.0f}, {0.92f, 0.58f}, "TAP TO START", 96);
    GameObject& startHintChip = b.Node("startHintChip", &startPrompt.transform(), {0.25f, 0.63f}, {0.75f, 1});
    b.Box(startHintChip, palette::kChip);
    b.Label("startHint", &startHintChip.transform(), {0.04f, 0}, {0.96f, 1}, "or press space", 52);
    ui.StartStartArea->AddListener([&player] { player.StartGame(); });

    Button& skinsStart = b.MakeButton("SkinsButtonStartMenu", &start.transform(), {0.05f, 0.83f},
                                      {0.47f, 0.95f}, palette::kPlayPrimary, "", 56);
    ui.SkinsButtonStartMenu = &skinsStart;
    if (Transform* label = skinsStart.transform().GetChild(0)) {
        UIRect* r = label->gameObject().GetComponent<UIRect>();
        r->anchorMin = {0.42f, 0};
        if (Text* t = label->gameObject().GetComponent<Text>()) t->SetText("SKIERS");
    }
    GameObject& portrait = b.Node("portrait", &skinsStart.transform(), {0.04f, 0.06f}, {0.4f, 0.94f});
    b.Box(portrait, palette::kWhite, kPortraitSprites[0]);
    ui.portrait = &portrait;

    Button& settings = b.MakeButton("SettingsButton", &start.transform(), {0.53f, 0.83f}, {0.95f, 0.95f},
                                    palette::kQuiet, "", 56);
    if (Transform* label = settings.transform().GetChild(0)) {
        label->gameObject().GetComponent<UIRect>()->anchorMin = {0.36f, 0};
        if (Text* t = label->gameObject().GetComponent<Text>()) t->SetText("SETTINGS");
    }
    GameObject& gear = b.Node("SettingsIcon", &settings.transform(), {0.05f, 0.2f}, {0.33f, 0.8f});
    b.Box(gear, palette::kWhite, "icon_gear");
    out.settingsButton = &settings;

    // --- the tutorial: which half of the screen carves which way ---
    GameObject& tutorial = b.Node("tutorial", root, {0, 0}, {1, 1});
    ui.tutorial = &tutorial;
    auto hint = [&](const char* name, glm::vec2 amin, glm::vec2 amax, const char* text) -> Image& {
        GameObject& go = b.Node(name, &tutorial.transform(), amin, amax);
        Image& img = b.Box(go, palette::kHint);
        img.color.a = 0; // faded in when the start screen settles
        Text& t = go.AddComponent<Text>();
        t.fontSize = 52;
        t.SetText(text);
        return img;
    };
    tween.tutorialImage_1 =
        &hint("tutorialImage_1", {0.04f, 0.64f}, {0.48f, 0.76f}, "\u25C0 TAP LEFT\nto carve left");
    tween.tutorialImage_2 =
        &hint("tutorialImage_2", {0.52f, 0.64f}, {0.96f, 0.76f}, "TAP RIGHT \u25B6\nto carve right");
    tutorial.SetActive(false);

    // --- the in-run display: distance and pause ---
    GameObject& play = b.Node("levelPlayUI", root, {0, 0}, {1, 1});
    ui.levelPlayUI = &play;
    Text& meter = b.Label("meterText", &play.transform(), {0.25f, 0.03f}, {0.75f, 0.1f}, "0m", 110);
    player.meterTextObj = &meter.gameObject();
    Button& pause = b.MakeButton("PauseButton", &play.transform(), {0.035f, 0.028f}, {0.135f, 0.084f},
                                 palette::kPill, "", 40);
    GameObject& pauseIcon = b.Node("PauseIcon", &pause.transform(), {0.25f, 0.22f}, {0.75f, 0.78f});
    b.Box(pauseIcon, palette::kWhite, "icon_pause");
    out.pauseButton = &pause;

    // --- the gem counter, in every state ---
    GameObject& currency = b.Node("currencyPanel", root, {0.66f, 0.028f}, {0.965f, 0.084f});
    b.Box(currency, palette::kPill);
    currency.GetComponent<UIRect>()->sortingOrder = kCounterOrder;
    GameObject& gemIcon = b.Node("gemIcon", &currency.transform(), {0.04f, 0.08f}, {0.3f, 0.92f});
    b.Box(gemIcon, palette::kWhite, "gem");
    gemIcon.GetComponent<UIRect>()->sortingOrder = kCounterOrder;
    Text& gems = b.Label("inGameCurrency", &currency.transform(), {0.3f, 0}, {0.94f, 1}, "0", 64);
    gems.gameObject().GetComponent<UIRect>()->sortingOrder = kCounterOrder;
    player.inGameCurrencyObj = &gems.gameObject();
    ui.gemTextObj = &gems.gameObject();
    tween.currencyPanel = &currency;

    // --- the floating message ---
    Text& message = b.Label("messageText", root, {0.04f, 0.43f}, {0.96f, 0.51f}, "", 92, palette::kMessage);
    ui.messageTextObj = &message.gameObject();
    // Above the panels: a game-over message still fading out as the panel slides in stays readable.
    message.gameObject().GetComponent<UIRect>()->sortingOrder = 20;
    tween.messageTextObj = &message.gameObject();
    tween.messageText = &message;

    // --- the game-over screen: a panel that slides up with the run, the offer or the replay ---
    GameObject& gameOver = b.Node("GameOver", root, {0, 0}, {1, 1});
    ui.GameOver = &gameOver;
    // The panel stacks what it shows from its top down (its top stays where the slide puts it), so a
    // hidden row (the new-best marker, the gem advert) leaves no gap and the panel ends under its last
    // button. Heights are reference units.
    GameObject& panel = b.Node("gameOverPanel", &gameOver.transform(), {0.5f, 0.74f}, {0.5f, 0.74f}, true);
    UIRect& panelRect = *panel.GetComponent<UIRect>();
    panelRect.offsetMin = {-470, -440};
    panelRect.offsetMax = {470, 440};
    b.Box(panel, palette::kPlayCard);
    panel.transform().SetLocalPosition({0, kPanelHiddenY, 0});
    tween.gameOverPanel = &panel;
    VerticalStack& panelStack = panel.AddComponent<VerticalStack>();
    panelStack.paddingTop = 31;
    panelStack.paddingBottom = 44;
    panelStack.spacing = 8;
    Transform* p = &panel.transform();
    // A row of the stack: across the parent from x0 to x1 (fractions), `height` units tall.
    auto row = [](GameObject& go, float x0, float x1, float height) -> GameObject& {
        UIRect& r = *go.GetComponent<UIRect>();
        r.anchorMin = {x0, 0};
        r.anchorMax = {x1, 0};
        r.offsetMin = {0, 0};
        r.offsetMax = {0, height};
        return go;
    };

    row(b.Label("runOverTitle", p, {}, {}, "RUN OVER", 50, {0.7f, 0.78f, 0.95f, 1}).gameObject(), 0.05f,
        0.95f, 48);
    Text& runMeters = b.Label("meterTextObj", p, {}, {}, "0m", 170);
    row(runMeters.gameObject(), 0.05f, 0.95f, 141);
    ui.meterTextObj = &runMeters.gameObject();
    Text& newBestText = b.Label("newBestText", p, {}, {}, "NEW BEST!", 66, palette::kGold);
    row(newBestText.gameObject(), 0.2f, 0.8f, 57);
    ui.newBestText = &newBestText.gameObject();
    ui.newBest = &newBestText.gameObject();
    tween.newBestScore = &newBestText.gameObject();
    GameObject& runGemsRow = row(b.Node("runGemsRow", p, {}, {}), 0, 1, 66);
    GameObject& runGemIcon = b.Node("runGemIcon", &runGemsRow.transform(), {0.38f, 0}, {0.47f, 1});
    b.Box(runGemIcon, palette::kWhite, "gem");
    Text& runGems = b.Label("stonesTextObj", &runGemsRow.transform(), {0.48f, 0}, {0.7f, 1}, "0", 72,
                            palette::kWhite, Text::Align::Left);
    ui.stonesTextObj = &runGems.gameObject();

    GameObject& offer = row(b.Node("RewardedOption", p, {}, {}), 0, 1, 0);
    ui.RewardedOption = &offer;
    VerticalStack& offerStack = offer.AddComponent<VerticalStack>();
    offerStack.paddingTop = 10;
    offerStack.spacing = 28;
    Transform* o = &offer.transform();
    row(b.Label("continueTitle", o, {}, {}, "Watch an ad to keep going", 56).gameObject(), 0.05f, 0.95f, 79);
    Button& continueAd = b.MakeButton("ContinueAdButton", o, {}, {}, palette::kGo, "\u25B6 CONTINUE", 72);
    row(continueAd.gameObject(), 0.08f, 0.92f, 147);
    out.continueAdButton = &continueAd;
    continueAd.defaultFocus = true;
    Button& endRun = b.MakeButton("EndRunButton", o, {}, {}, palette::kQuiet, "No thanks", 58);
    row(endRun.gameObject(), 0.22f, 0.78f, 118);
    ui.EndRunButton = &endRun;
    endRun.isBack = true; // Escape declines the offer
    // Continues the run at once; the offer itself goes through the advert, so this stays hidden.
    Button& respawn = b.MakeButton("RespawnButton", o, {}, {}, palette::kGo, "CONTINUE", 58);
    row(respawn.gameObject(), 0.22f, 0.78f, 79);
    respawn.gameObject().SetActive(false);
    ui.RespawnButton = &respawn;

    GameObject& stats = row(b.Node("StatsReplay", p, {}, {}), 0, 1, 0);
    ui.StatsReplay = &stats;
    VerticalStack& statsStack = stats.AddComponent<VerticalStack>();
    statsStack.paddingTop = 30;
    statsStack.spacing = 36;
    Transform* st = &stats.transform();
    Button& replay = b.MakeButton("replay", st, {}, {}, palette::kPlayPrimary, "PLAY AGAIN", 76);
    row(replay.gameObject(), 0.08f, 0.92f, 157);
    ui.replay = &replay;
    replay.defaultFocus = true;
    tween.retryButton = &replay.gameObject();
    Button& skins = b.MakeButton("SkinsSelectButton", st, {}, {}, palette::kQuiet, "SKIERS", 58);
    row(skins.gameObject(), 0.08f, 0.92f, 108);
    ui.SkinsSelectButton = &skins;
    Button& gemsAd = b.MakeButton("GemsAdButton", st, {}, {}, palette::kGems, "+100 gems (ad)", 58);
    row(gemsAd.gameObject(), 0.08f, 0.92f, 108);
    if (Transform* label = gemsAd.transform().GetChild(0))
        label->gameObject().GetComponent<UIRect>()->anchorMin = {0.18f, 0};
    GameObject& adGem = b.Node("GemsAdIcon", &gemsAd.transform(), {0.05f, 0.14f}, {0.17f, 0.86f});
    b.Box(adGem, palette::kWhite, "gem");
    out.gemsAdButton = &gemsAd;
    gemsAd.gameObject().SetActive(false); // shown once its advert is asked for
    // --- the player's name at the top of the game-over screen, clear of the blurred course, with the
    // way to the leaderboard; shown at the end of the sequence ---
    GameObject& nameRow = b.Node("playerName", &gameOver.transform(), {0.035f, 0.028f}, {0.63f, 0.084f});
    b.Box(nameRow, palette::kPill);
    ui.playerName = &nameRow;
    b.Label("playerNameLabel", &nameRow.transform(), {0.03f, 0}, {0.2f, 1}, "NAME", 34,
            {0.7f, 0.78f, 0.95f, 1});
    GameObject& nameField =
        b.Node("playerNameInputField", &nameRow.transform(), {0.21f, 0.12f}, {0.62f, 0.88f}, true);
    b.Box(nameField, palette::kWhite);
    out.playerNameInputField = &nameField.AddComponent<InputField>();
    // The box takes every name the leaderboard's rule takes, whole.
    out.playerNameInputField->maxChars = kMaxPlayerNameChars;
    // Under the box: whether the name sent with Enter was taken.
    GameObject& nameNote = b.Node("playerNameNote", &nameRow.transform(), {0.21f, 1.1f}, {0.62f, 1.8f});
    Image& nameNoteBox = b.Box(nameNote, palette::kGo);
    Text& nameNoteText = nameNote.AddComponent<Text>();
    nameNoteText.fontSize = 34;
    NameEntry& nameEntry = nameRow.AddComponent<NameEntry>();
    nameEntry.field = out.playerNameInputField;
    nameEntry.note = &nameNote;
    nameEntry.noteText = &nameNoteText;
    nameEntry.noteBox = &nameNoteBox;
    out.nameEntry = &nameEntry;
    Button& boardGameOver = b.MakeButton("LeaderboardButton", &nameRow.transform(), {0.65f, 0.1f},
                                         {0.98f, 0.9f}, palette::kPlayPrimary, "TOP 15", 40);
    nameRow.SetActive(false);
    gameOver.SetActive(false);

    // --- after a continue: the tap that sets off again ---
    GameObject& respawnArea = b.Node("RespawnStartArea", root, {0, 0.36f}, {1, 0.8f}, true);
    ui.RespawnStartArea = &respawnArea.AddComponent<Button>();
    ui.RespawnStartArea->defaultFocus = true;
    Text& respawnText =
        b.Label("respawnText", &respawnArea.transform(), {0.08f, 0.0f}, {0.92f, 0.13f}, "TAP TO GO ON", 96);
    ui.RespawnStartArea->AddListener([&player] { player.StartGame(); });

    // --- a finished level ---
    Button& next =
        b.MakeButton("nextLevel", root, {0.2f, 0.6f}, {0.8f, 0.68f}, palette::kPlayPrimary, "NEXT LEVEL", 72);
    next.gameObject().SetActive(false);
    ui.nextLevel = &next;
    GameObject& thanks = b.Node("thankYou", root, {0.08f, 0.4f}, {0.92f, 0.6f});
    b.Box(thanks, palette::kPlayCard);
    b.Label("thankYouText", &thanks.transform(), {0, 0}, {1, 1}, "Thanks for playing!", 80);
    thanks.SetActive(false);

    // --- the character panel's frame; the cards are added by the character selection ---
    GameObject& skinsPanel = b.Node("SkinsSelectPanel", root, {0, 0}, {1, 1}, true);
    b.Box(skinsPanel, {0.06f, 0.09f, 0.2f, 0.97f});
    ui.SkinsSelectPanel = &skinsPanel;
    b.Label("skinsTitle", &skinsPanel.transform(), {0.05f, 0.03f}, {0.62f, 0.085f}, "Choose your skier", 70,
            palette::kWhite, Text::Align::Left);
    out.skinsPanel = &skinsPanel.transform();
    Button& skinsGems = b.MakeButton("SkinsGemsAdButton", &skinsPanel.transform(), {0.05f, 0.9f},
                                     {0.47f, 0.97f}, palette::kGems, "+100 (ad)", 54);
    if (Transform* label = skinsGems.transform().GetChild(0))
        label->gameObject().GetComponent<UIRect>()->anchorMin = {0.3f, 0};
    GameObject& skinsGem = b.Node("SkinsGemsAdIcon", &skinsGems.transform(), {0.06f, 0.18f}, {0.3f, 0.82f});
    b.Box(skinsGem, palette::kWhite, "gem");
    // Shown once its advert is asked for, when the panel opens.
    skinsGems.gameObject().SetActive(false);
    out.skinsGemsAdButton = &skinsGems;
    Button& back = b.MakeButton("SkinsBackButton", &skinsPanel.transform(), {0.53f, 0.9f}, {0.95f, 0.97f},
                                palette::kQuiet, "BACK", 62);
    ui.SkinsBackButton = &back;
    back.isBack = true;
    skinsPanel.SetActive(false);
    // --- the leaderboard panel, from the start screen or the game-over screen: the top 15 in two
    // columns and the player's own place below them ---
    Button& boardStart = b.MakeButton("LeaderboardButtonStartMenu", &start.transform(), {0.035f, 0.028f},
                                      {0.3f, 0.084f}, palette::kPill, "TOP 15", 44);
    GameObject& boardPanel = b.Node("LeaderboardPanel", root, {0, 0}, {1, 1}, true);
    b.Box(boardPanel, {0.06f, 0.09f, 0.2f, 1.0f});
    Transform* bp = &boardPanel.transform();
    b.Label("leaderboardTitle", bp, {0.05f, 0.03f}, {0.62f, 0.085f}, "Leaderboard", 70, palette::kWhite,
            Text::Align::Left);
    out.playerNames = &b.Label("playerNames", bp, {0.05f, 0.11f}, {0.78f, 0.8f}, "Player\n", 36,
                               palette::kWhite, Text::Align::Left);
    out.playerScores = &b.Label("playerScores", bp, {0.78f, 0.11f}, {0.95f, 0.8f}, "Score\n", 36,
                                palette::kWhite, Text::Align::Right);
    out.playerNames->alignTop = true;
    out.playerScores->alignTop = true;
    out.ownRank = &b.Label("ownRankText", bp, {0.05f, 0.82f}, {0.95f, 0.87f}, "", 44, palette::kGold);
    out.emptyBoard = &b.Label("emptyBoardText", bp, {0.05f, 0.16f}, {0.95f, 0.22f}, "", 44, palette::kGold);
    Button& boardBack =
        b.MakeButton("LeaderboardBackButton", bp, {0.53f, 0.9f}, {0.95f, 0.97f}, palette::kQuiet, "BACK", 62);
    boardBack.isBack = true;
    RaiseSubtree(boardPanel.transform(), kPanelOrder);
    boardPanel.SetActive(false);
    GameObject* boardPanelPtr = &boardPanel;
    for (Button* opener : {&boardStart, &boardGameOver})
        opener->AddListener([boardPanelPtr] { boardPanelPtr->SetActive(true); });
    boardBack.AddListener([boardPanelPtr] { boardPanelPtr->SetActive(false); });
    tween.startText = &startText.gameObject();

    // Prompts and messages keep off the skier: the prompts above it (below the title, above the
    // tutorial), hidden until there is room; the messages below it with the rise they make, or above.
    ClearOfSkier& clear = scene.CreateObject("ClearOfSkier").AddComponent<ClearOfSkier>();
    clear.skier = &player.transform();
    for (GameObject* prompt : {&startPrompt, &respawnText.gameObject()}) {
        ClearOfSkier::Item item;
        item.rect = prompt->GetComponent<UIRect>();
        item.belowFirst = false;
        item.onlyFirstSide = true;
        item.minTop = kPromptTop;
        item.maxBottom = kPromptBottom;
        clear.items.push_back(item);
    }
    ClearOfSkier::Item floating;
    floating.rect = message.gameObject().GetComponent<UIRect>();
    floating.riseUnits = UITween::kMessageRiseLocalY;
    floating.minTop = kMessageTop;
    floating.maxBottom = kMessageBottom;
    clear.items.push_back(floating);

    // The begin-drag sent to the start area when the scene starts sets its text pulsing.
    EventSystem& events = Engine::Get().ui();
    std::erase_if(events.beginDragHandlers, [](const auto& h) { return h.first == "StartStartArea"; });
    std::weak_ptr<const bool> tweenLife = tween.lifeToken();
    UITween* tweenPtr = &tween;
    events.beginDragHandlers.emplace_back("StartStartArea", [tweenLife, tweenPtr] {
        auto alive = tweenLife.lock();
        if (alive && *alive) tweenPtr->pulseStartText();
    });
    return out;
}

} // namespace sl
