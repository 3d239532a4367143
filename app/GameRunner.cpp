#include "app/GameRunner.h"

#include "app/AudioBackends.h"
#include "engine/audio/MixerAudio.h"
#include "engine/core/Log.h"
#include "engine/core/OutputFile.h"
#include "engine/platform/DataFolder.h"
#include "engine/platform/HeadlessServices.h"
#include "engine/platform/QuitSignals.h"
#include "engine/store/Prefs.h"
#include "game/ProgressKeys.h"
#include "game/RunRecord.h"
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
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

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
    if (engine_ && !options_.recordPath.empty()) WriteRecord();
    SaveRunInProgress();
    if (engine_ && engine_->hasPrefs()) engine_->prefs().Save();
    // The recorded mix gets its file name once the run is over.
    if (engine_)
        if (auto* mixer = dynamic_cast<MixerAudio*>(&engine_->audio())) mixer->Finish();
    engine_.reset();
    if (!replayFolder_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(replayFolder_, ec);
    }
}

void GameRunner::WriteRecord() {
    RunRecord r;
    if (!recorder_.Snapshot(r, true)) {
        OutputFile::NoteFailure("the run record " + options_.recordPath +
                                " is not written: the session ran past a record's bounds");
        Log::Warn("The run record is not written: the session ran past what a record can hold");
        return;
    }
    std::string error;
    OutputFile out;
    int fd = out.Open(options_.recordPath, true, error);
    if (fd < 0) {
        Log::Warn("The run record cannot be written: %s", error.c_str());
        return;
    }
    const std::string text = ToBase64(r.Encode()) + "\n";
    bool ok = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    ::close(fd);
    if (!ok) {
        out.Discard();
        OutputFile::NoteFailure("the run record " + options_.recordPath + " could not be written");
        Log::Warn("The run record %s could not be written", options_.recordPath.c_str());
        return;
    }
    if (!out.Publish(error)) Log::Warn("The run record cannot be written: %s", error.c_str());
}

bool GameRunner::PrepareReplay(std::string& error) {
    std::ifstream f(options_.replayFile, std::ios::binary);
    if (!f) return error = "cannot read the run record " + options_.replayFile, false;
    std::string bytes;
    // One byte past the largest record, so an oversized file is told apart from a full one.
    bytes.resize(RunRecord::kMaxBytes * 2 + 8);
    f.read(bytes.data(), std::streamsize(bytes.size()));
    bytes.resize(size_t(f.gcount()));
    // The record as sent (base64 text) or as its bytes.
    std::string decoded;
    while (!bytes.empty() && (bytes.back() == '\n' || bytes.back() == '\r'))
        bytes.pop_back();
    if (bytes.compare(0, 4, "SLRR") != 0 && FromBase64(bytes, decoded, RunRecord::kMaxBytes)) bytes = decoded;
    RunRecord record;
    std::string why;
    if (!RunRecord::Parse(bytes, record, why)) return error = options_.replayFile + ": " + why, false;
    if (record.simulationVersion != kSimulationVersion)
        return error = options_.replayFile + ": recorded by simulation version " +
                       std::to_string(record.simulationVersion) + "; this game plays version " +
                       std::to_string(kSimulationVersion),
               false;
    options_.headless = true;
    options_.seed = record.seed;
    options_.scene = record.startScene == 1 ? "PlayScene" : "IntroScene";
    options_.platform = record.ios ? "ios" : "android";
    options_.width = record.width;
    options_.height = record.height;
    options_.inputFile.clear();
    options_.autopilot = false;
    options_.leaderboardUrl.clear();
    options_.frames.reset();
    options_.seconds.reset();
    if (options_.dataDir.empty()) {
        std::error_code ec;
        std::string base = (std::filesystem::temp_directory_path(ec) / "snowline-replay-XXXXXX").string();
        if (!::mkdtemp(base.data())) return error = "cannot make a folder for the replay", false;
        replayFolder_ = base;
        options_.dataDir = base;
    }
    // The progress the session started from, written before the game (and its trace) sees the store.
    {
        std::unique_ptr<Prefs> prefs = Prefs::Open(options_.dataDir, StoreConfig());
        if (!prefs || prefs->folderInUse()) return error = "the replay's data folder is in use", false;
        for (auto& [key, value] : record.prefs)
            prefs->SetInt(key, int32_t(value));
        prefs->Save();
    }
    replayer_ = std::make_unique<RunReplayer>(std::move(record));
    return true;
}

std::string AssetDir() {
    return DataFolder::Path();
}

bool GameRunner::Init(std::string& error) {
    if (!options_.replayFile.empty() && !PrepareReplay(error)) return false;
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
    // The bot's runs are measurements, not a player's: they never go to a board on the network (only
    // to a test's own server on this machine) and stay on this device's board otherwise.
    if (options_.autopilot && !board.url.empty() && !HttpLeaderboard::OnThisMachine(board.url)) {
        Log::Info("The bot plays: its runs stay on this device's board, not on %s.", board.url.c_str());
        board.url.clear();
    }
    for (const std::string& rule : options_.leaderboardFaults)
        if (!board.ApplyFault(rule, error)) return false;
    AdsSettings ads;
    if (!AdsSettings::Parse(options_.ads, ads, error)) return false;
    // Also checked on the command line; a runner made in-process must not write over progress either.
    if (!CheckOutputsOutsideDataFolder(options_, error)) return false;
    // The run is put together here: the engine's own services to start with, then the store and the
    // sound output put in below once they are open, each where its log lines have always come.
    engine_ = std::make_unique<Engine>(HeadlessServices());
    Engine& e = *engine_;
    if (!options_.tracePath.empty() && !e.trace.Open(options_.tracePath)) {
        error = "cannot open the trace file " + options_.tracePath;
        return false;
    }
    e.random.Seed(options_.seed);
    e.time.fixed = true; // windowed too: the window decides how many steps a frame runs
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
    if (replayer_) replayer_->Attach(e);
    // The session's record starts from the store as it stands now, before the first scene reads it.
    recorder_.Attach(e, RunRecorder::StartOf(e, options_.seed, options_.scene == "PlayScene" ? 1 : 0));

    RegisterGameScenes(e);
    if (!e.LoadSceneNow(options_.scene)) {
        error = "no scene named " + options_.scene;
        return false;
    }
    return true;
}

int64_t GameRunner::FrameBudget() const {
    if (replayer_) return replayer_->Steps();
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

int32_t GameRunner::Distance() {
    if (!engine_) return 0;
    Player* p = engine_->FindObjectOfType<Player>();
    return p ? int32_t(p->getDistance()) : 0;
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
