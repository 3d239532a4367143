#include "app/GameRunner.h"

#include "engine/audio/AudioBackends.h"
#include "engine/audio/MixerAudio.h"
#include "engine/core/Log.h"
#include "engine/platform/DataFolder.h"
#include "engine/platform/QuitSignals.h"
#include "engine/store/Prefs.h"
#include "game/ProgressKeys.h"
#include "game/Settings.h"
#include "online/HouseAdService.h"
#include "online/HttpLeaderboard.h"
#include "online/LeaderboardService.h"
#include "scenes/GameScenes.h"
#include "skier/Autopilot.h"
#include "skier/Player.h"
#include "skier/PoseTrace.h"
#include "ui/adverts/AdvertCard.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace sl {

namespace {
constexpr double kDefaultRunSeconds = 10.0;
constexpr int kHeadlessWidth = 1080;
constexpr int kHeadlessHeight = 1920;

// Keys the game reads as integers: the store converts a clean number stored as text under them.
Prefs::Config StoreConfig() {
    Prefs::Config c;
    c.integerKeys = {progress::kBestKey,      progress::kGemsKey,        progress::kSelectedKey,
                     progress::kGameOversKey, settings::kMusicVolumeKey, settings::kEffectsVolumeKey,
                     settings::kHapticsKey,   settings::kFullscreenKey};
    // A session that ran from defaults while another program held the file is added to it later: the
    // gems it earned on top of the stored ones, the better of the two bests.
    c.addedKeys = {progress::kGemsKey};
    c.greatestKeys = {progress::kBestKey};
    return c;
}
} // namespace

GameRunner::GameRunner(Options options) : options_(std::move(options)) {}

GameRunner::~GameRunner() {
    SaveRunInProgress();
    if (engine_ && engine_->hasPrefs()) engine_->prefs().Save();
    // The recorded mix gets its file name once the run is over.
    if (engine_)
        if (auto* mixer = dynamic_cast<MixerAudio*>(&engine_->audio())) mixer->Finish();
    engine_.reset();
}

std::string AssetDir() {
    return DataFolder::Path();
}

bool GameRunner::Init(std::string& error) {
    // The leaderboard: the project's server when given, else the board kept on this device.
    LeaderboardConfig board;
    board.url = options_.leaderboardUrl;
    const char* source = "--leaderboard";
    if (const char* env = std::getenv("SNOWLINE_LEADERBOARD_URL"); board.url.empty() && env && *env) {
        board.url = env;
        source = "SNOWLINE_LEADERBOARD_URL";
    }
    if (std::string why; !board.url.empty() && !HttpLeaderboard::ValidUrl(board.url, &why)) {
        error =
            std::string(source) + " needs an http:// or https:// address, not '" + board.url + "': " + why;
        return false;
    }
    for (const std::string& rule : options_.leaderboardFaults)
        if (!board.ApplyFault(rule, error)) return false;
    AdsSettings ads;
    if (!AdsSettings::Parse(options_.ads, ads, error)) return false;
    // Also checked on the command line; a runner made in-process must not write over progress either.
    if (!CheckOutputsOutsideDataFolder(options_, error)) return false;
    engine_ = std::make_unique<Engine>();
    Engine& e = *engine_;
    if (!options_.tracePath.empty() && !e.trace.Open(options_.tracePath)) {
        error = "cannot open the trace file " + options_.tracePath;
        return false;
    }
    e.random.Seed(options_.seed);
    e.time.fixed = options_.headless;
    e.screenWidth = options_.width.value_or(kHeadlessWidth);
    e.screenHeight = options_.height.value_or(kHeadlessHeight);
    e.platformName = options_.platform;
    // The advert service lives for the whole run, before any scene asks for it.
    AdvertCard::UseFor(HouseAdService::Install(ads));

    std::string dir = DataFolderOf(options_);
    e.SetPrefs(Prefs::Open(dir, StoreConfig()));
    // Refused before anything else of the folder is touched.
    if (e.prefs().folderInUse()) {
        dataFolderRefused_ = true;
        error = "another game is already running on the data folder " + dir +
                "; close it first, or give this one its own folder with --data-dir";
        return false;
    }
    if (e.prefs().folderLockFailed()) {
        dataFolderRefused_ = true;
        error = "the data folder " + dir +
                " cannot be locked against a second game: " + e.prefs().folderLockError();
        return false;
    }
    board.dataDir = dir;
    InstallLeaderboard(board);

    AudioOptions audio;
    audio.dataDir = AssetDir();
    audio.audioOut = options_.audioOut;
    audio.mute = options_.mute;
    audio.headless = options_.headless;
    e.SetAudio(MakeAudioBackend(audio));
    // A recording asked for but impossible to write is refused before the run, not found missing after.
    if (auto* mixer = dynamic_cast<MixerAudio*>(&e.audio()); mixer && mixer->failed()) {
        error = mixer->error();
        return false;
    }
    // The window installs its full-screen hook later and applies that setting itself.
    settings::ApplyAll(e);

    if (!options_.inputFile.empty()) {
        HouseAdService::AddScriptVerb(script_);
        if (!script_.Load(options_.inputFile, error)) {
            error = options_.inputFile + ": " + error;
            return false;
        }
        script_.Attach(e);
    }
    if (options_.autopilot) {
        autopilot_ = std::make_unique<Autopilot>();
        autopilot_->Attach(e);
    }
    if (options_.tracePose) InstallPoseTrace(e);

    RegisterGameScenes(e);
    if (!e.LoadSceneNow(options_.scene)) {
        error = "no scene named " + options_.scene;
        return false;
    }
    return true;
}

int64_t GameRunner::FrameBudget() const {
    if (options_.frames) return *options_.frames;
    double s = options_.seconds.value_or(kDefaultRunSeconds);
    return int64_t(std::llround(s * 60.0));
}

void GameRunner::Step() {
    storeNotices_.Update(*engine_);
    engine_->Step();
}

void GameRunner::StepFrames(int64_t n) {
    for (int64_t i = 0; i < n; ++i)
        Step();
}

void GameRunner::StepSeconds(double s) {
    StepFrames(int64_t(std::llround(s * 60.0)));
}

void GameRunner::SaveRunInProgress() {
    if (!engine_) return;
    if (Player* p = engine_->FindObjectOfType<Player>()) p->saveGemsSoFar();
}

int GameRunner::RunHeadless() {
    const int64_t frames = FrameBudget();
    for (int64_t i = 0; i < frames; ++i) {
        if (int sig = QuitSignals::Received()) {
            Log::Info("Quitting on signal %d; the run in progress is saved.", sig);
            break;
        }
        Step();
    }
    return 0;
}

} // namespace sl
