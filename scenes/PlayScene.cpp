#include "scenes/PlayScene.h"

#include "camera/CameraFollow.h"
#include "camera/DepthTexture.h"
#include "camera/FollowSkier.h"
#include "camera/PostVolume.h"
#include "course/CourseBuilder.h"
#include "course/CourseData.h"
#include "course/GroundSegmentHolder.h"
#include "engine/core/Engine.h"
#include "engine/core/ObjectPool.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Camera.h"
#include "engine/ui/Button.h"
#include "engine/ui/InputField.h"
#include "game/Layers.h"
#include "hazards/HazardSetups.h"
#include "online/HouseAdService.h"
#include "online/LeaderBoard.h"
#include "online/PlayerManager.h"
#include "scenes/CharacterPanel.h"
#include "scenes/PlayUI.h"
#include "scenes/Portraits.h"
#include "scenes/SceneParts.h"
#include "skier/Player.h"
#include "skier/SkierBuilder.h"
#include "ui/NameEntry.h"
#include "ui/PauseMenu.h"
#include "ui/SettingsPanel.h"
#include "ui/UIPlayScene.h"
#include "ui/adverts/AdsInitializer.h"
#include "ui/adverts/InterstitialAdController.h"
#include "ui/adverts/RewardedAdsButton.h"

#include <cmath>

namespace sl {

namespace {

// The camera sits downhill of the skier and above the snow, tilted up the slope so that what stands
// on the snow shows its sides. From there the skier stands some 7 % of the screen's height in the
// upper part of the view, and at the top speed 1.4 s of the course ahead of it is on screen; the
// start screen's nearer offset brings the camera closer, the skier just above the buttons.
constexpr float kCameraHeight = 20.0f;      // units above the snow
constexpr float kCameraYOffset = -23.5f;    // units along the slope from the skier: the base height
constexpr float kCameraTilt = 37.0f;        // degrees from the snow's normal toward uphill
constexpr float kSceneFieldOfView = 50.0f;  // degrees; eases to the start framing
constexpr float kCameraFarClip = 220.0f;    // units
constexpr float kWidestFieldOfView = 61.0f; // degrees: the hazard waves' framing
// The recycling volume lies this far uphill of where the widest view's top edge meets the snow.
constexpr float kRecycleBeyondView = 6.0f;                  // units
constexpr glm::vec3 kRecycleVolumeSize{80.0f, 2.0f, 30.0f}; // units
// Where the hazard set-ups wait until the spawner moves them onto the course (it keeps X and Z:
// their snow is the course's).
constexpr glm::vec3 kHazardParking{0.0f, 400.0f, kSnowZ};
constexpr glm::vec3 kFollowerOffset{0.0f, 0.0f, -3.0f}; // units from the skier
constexpr float kFollowerFallDistance = 1.5f;           // units

// The depth-of-field profile is an asset: its settings change in place and outlive a scene, so it
// is kept on an object of the persistent scene.
std::shared_ptr<PostProfile> SharedDepthOfField() {
    Engine& e = Engine::Get();
    for (auto& o : e.persistentScene().objects())
        if (!o->destroyed() && o->name() == "DepthOfFieldProfile")
            if (PostVolume* v = o->GetComponent<PostVolume>()) return v->profile;
    GameObject& holder = e.persistentScene().CreateObject("DepthOfFieldProfile");
    PostVolume& asset = holder.AddComponent<PostVolume>();
    asset.profile = std::make_shared<PostProfile>();
    asset.profile->volumeEnabled = false;
    asset.profile->focusDistance = CameraFollow::kFocusSharp;
    asset.profile->aperture = 2.8f;
    asset.profile->focalLength = 60;
    return asset.profile;
}

CameraFollow& BuildCamera(Scene& scene, GameObject& skier) {
    const glm::vec3 offset{0.0f, kCameraYOffset, -kCameraHeight};
    const float tilt = glm::radians(kCameraTilt);
    glm::vec3 skierPos = skier.transform().position();
    GameObject& rig = scene.CreateObject("Main Camera");
    rig.SetTag("MainCamera");
    rig.SetLayer(layers::Triggers);
    rig.transform().SetPosition(skierPos + offset);
    // A kinematic body, so the recycling volume pairs with the static course.
    Rigidbody& rb = rig.AddComponent<Rigidbody>();
    rb.Configure(true, false);
    Collider& recycle = rig.AddComponent<Collider>();
    recycle.isTrigger = true;
    recycle.size = kRecycleVolumeSize;
    // The widest view's top edge meets the snow this far uphill of the rig, wherever the rig eases.
    float topEdge = kCameraHeight * std::tan(tilt + glm::radians(kWidestFieldOfView) * 0.5f);
    recycle.center = {0, topEdge + kRecycleBeyondView + kRecycleVolumeSize.y * 0.5f, kCameraHeight};
    CameraFollow& follow = rig.AddComponent<CameraFollow>();
    follow.player = &skier;

    // The lens turns; the rig stays unrotated so its volume stays square to the slope.
    GameObject& lens = scene.CreateObject("Lens", &rig.transform());
    lens.transform().SetRotation(LookRotation({0.0f, std::sin(tilt), std::cos(tilt)}, {0, 1, 0}));
    Camera& cam = lens.AddComponent<Camera>();
    cam.fieldOfView = kSceneFieldOfView;
    cam.farClip = kCameraFarClip;
    cam.isMain = true;
    lens.AddComponent<PostVolume>().profile = SharedDepthOfField();
    lens.AddComponent<DepthTexture>();
    return follow;
}

constexpr int kFullScreenPanelOrder = 50; // the character panel over the play screens

// The advert components: one for the game-over screen (continue, gems), one per advert character in
// the character panel (the first of them also offers the gems there).
void BuildAdverts(Scene& scene, PlayUI& screens, const CharacterPanel& characters) {
    UIPlayScene& ui = *screens.ui;
    GameObject& go = scene.CreateObject("Adverts");
    AdsInitializer& init = go.AddComponent<AdsInitializer>();
    InterstitialAdController& interstitial = go.AddComponent<InterstitialAdController>();
    init.interstitialAdController = &interstitial;
    ui.interstitialAdController = &interstitial;

    RewardedAdsButton& gameOver = go.AddComponent<RewardedAdsButton>();
    gameOver._showAdButton = screens.continueAdButton;
    gameOver._showAdButton3 = screens.gemsAdButton;
    gameOver.uIPlayScene = &ui;
    ui.rewardedAdsButton = &gameOver;

    bool first = true;
    for (int n = 0; n < kCharacterCount; ++n) {
        if (!characters.watchAdButtons[size_t(n)]) continue;
        RewardedAdsButton& unlock = go.AddComponent<RewardedAdsButton>();
        unlock._showAdButton2 = characters.watchAdButtons[size_t(n)];
        unlock.playerSelectButtonController = characters.buttons[size_t(n)];
        unlock.uIPlayScene = &ui;
        if (first) {
            unlock._showAdButton3 = screens.skinsGemsAdButton;
            ui.rewardedAdsButton_2 = &unlock;
            first = false;
            continue;
        }
        // The controller loads one component's adverts as the panel opens; the others load with it.
        for (Button* opener : {ui.SkinsSelectButton, ui.SkinsButtonStartMenu})
            if (opener) opener->AddListener([&unlock] { unlock.LoadAd(); });
    }
}

} // namespace

void BuildPlayScene(Scene& scene) {
    // A bank placed here removes itself when the intro's bank survived; started directly, it plays.
    BuildSoundBank(scene);
    BuildSoundPlayer(scene);
    BuildGameManager(scene);

    // The course: pool templates, the holder that fills the pool, the opening stretch.
    const CourseDef& course = LoadCourse();
    CourseHooks hooks;
    AddGoatPlaces(hooks);
    RegisterCourseTemplates(ObjectPool::Instance(), course, hooks);
    scene.CreateObject("GroundSegmentHolder").AddComponent<GroundSegmentHolder>();
    BuildStartStretch(scene, course, hooks);

    Player& player = BuildSkier(scene);
    GameObject& skier = player.gameObject();
    skier.transform().SetPosition({0, 0, kSnowZ});

    CameraFollow& camera = BuildCamera(scene, skier);
    player.cameraController = &camera;
    BuildTerrain(scene, camera.gameObject());

    GameObject& follower = scene.CreateObject("SkierFollower");
    follower.transform().SetPosition(skier.transform().position() + kFollowerOffset);
    FollowSkier& follow = follower.AddComponent<FollowSkier>();
    follow.player = &skier;
    follow.fallDistance = kFollowerFallDistance;

    PlayUI screens = BuildPlayUI(scene, player, camera);
    UIPlayScene& uiPlay = *screens.ui;
    // Pause and settings sit above the play screens; the pause button never takes the d-pad's focus,
    // so the d-pad steers during a run.
    SettingsPanel& settingsPanel = BuildSettingsPanel(scene);
    PauseMenu& pauseMenu = BuildPauseMenu(scene);
    if (screens.pauseButton) {
        screens.pauseButton->navigable = false;
        screens.pauseButton->AddListener([&pauseMenu] { pauseMenu.Pause(); });
    }
    if (screens.settingsButton)
        screens.settingsButton->AddListener([&settingsPanel] { settingsPanel.Open(); });
    RegisterGameSprites();
    CharacterPanel characters = BuildCharacterPanel(scene, *screens.skinsPanel, player, uiPlay);
    RaiseSubtree(*screens.skinsPanel, kFullScreenPanelOrder);
    std::vector<HouseAdService::FeaturedSkier> cast;
    for (int n = 0; n < kCharacterCount; ++n)
        cast.push_back({PortraitSprite(n), CharacterData()[size_t(n)].name});
    HouseAdService::Instance().SetCast(std::move(cast));
    BuildAdverts(scene, screens, characters);
    // --- the leaderboard: the guest session, the board's columns and the name input ---
    GameObject& board = scene.CreateObject("LeaderBoard");
    LeaderBoard& leaderBoard = board.AddComponent<LeaderBoard>();
    leaderBoard.playerNames = screens.playerNames;
    leaderBoard.playerScores = screens.playerScores;
    leaderBoard.ownRank = screens.ownRank;
    leaderBoard.emptyNote = screens.emptyBoard;
    PlayerManager& playerManager = scene.CreateObject("PlayerManager").AddComponent<PlayerManager>();
    playerManager.leaderBoard = &leaderBoard;
    playerManager.playerNameInputField = screens.playerNameInputField;
    if (screens.playerNameInputField)
        screens.playerNameInputField->onSubmit.push_back(
            [&playerManager](const std::string&) { playerManager.SetPlayerName(); });
    if (NameEntry* entry = screens.nameEntry) {
        std::weak_ptr<const bool> entryLife = entry->lifeToken();
        playerManager.onNameAnswer = [entry, entryLife](const NameAnswer& a) {
            auto alive = entryLife.lock();
            if (alive && *alive) entry->NameAnswered(a);
        };
    }
    // --- end of the leaderboard ---

    // The avalanche and yeti set-ups, tagged "avalanche" and "jeti" for the spawner.
    HazardRefs refs;
    refs.skier = &skier.transform();
    refs.camera = &camera;
    BuildAvalancheSetup(scene, refs, kHazardParking);
    BuildYetiSetup(scene, refs, kHazardParking);
}

} // namespace sl
