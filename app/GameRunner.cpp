#include "app/GameRunner.h"

#include "engine/audio/AudioBackends.h"
#include "engine/audio/MixerAudio.h"
#include "engine/core/Log.h"
#include "engine/store/Prefs.h"
#include "game/Settings.h"
#include "online/HouseAdService.h"
#include "scenes/GameScenes.h"
#include "skier/Autopilot.h"
#include "skier/PoseTrace.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace sl {

namespace {
constexpr double kDefaultRunSeconds = 10.0;
constexpr int kHeadlessWidth = 1080;
constexpr int kHeadlessHeight = 1920;
} // namespace

GameRunner::GameRunner(Options options) : options_(std::move(options)) {}

GameRunner::~GameRunner() {
    if (engine_ && engine_->hasPrefs()) engine_->prefs().Save();
    // The recorded mix gets its file name once the run is over.
    if (engine_)
        if (auto* mixer = dynamic_cast<MixerAudio*>(&engine_->audio())) mixer->Finish();
    engine_.reset();
}

std::string AssetDir() {
    // An installed or relocated game points SNOWLINE_ASSETS at its data folder.
    if (const char* env = std::getenv("SNOWLINE_ASSETS"); env && *env) return env;
    return SNOWLINE_ASSET_DIR;
}

bool GameRunner::Init(std::string& error) {
    // The online services come with their own work; until then say so instead of ignoring the option.
    if (!options_.leaderboardUrl.empty() || !options_.leaderboardFaults.empty()) {
        error = "--leaderboard and --leaderboard-fault are not available yet";
        return false;
    }
    AdsSettings ads;
    if (!AdsSettings::Parse(options_.ads, ads, error)) return false;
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
    HouseAdService::Install(ads);

    std::string dir = options_.dataDir.empty() ? Prefs::DefaultDataDir() : options_.dataDir;
    e.SetPrefs(Prefs::Open(dir));

    AudioOptions audio;
    audio.dataDir = AssetDir();
    audio.audioOut = options_.audioOut;
    audio.mute = options_.mute;
    audio.headless = options_.headless;
    e.SetAudio(MakeAudioBackend(audio));
    // The window installs its full-screen hook later and applies that setting itself.
    settings::ApplyAll(e);

    if (!options_.inputFile.empty()) {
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

void GameRunner::StepFrames(int64_t n) {
    for (int64_t i = 0; i < n; ++i)
        engine_->Step();
}

void GameRunner::StepSeconds(double s) {
    StepFrames(int64_t(std::llround(s * 60.0)));
}

int GameRunner::RunHeadless() {
    StepFrames(FrameBudget());
    return 0;
}

} // namespace sl
