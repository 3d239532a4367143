// Progress that cannot be lost: a run's gems survive a quit mid-run and count once, gem totals
// saturate instead of wrapping, and a second game on the same data folder is refused.
#include "app/GameRunner.h"
#include "engine/core/Log.h"
#include "engine/store/Prefs.h"
#include "game/GameManager.h"
#include "render/XvfbDisplay.h"
#include "skier/Player.h"
#include "support/RunProcess.h"
#include "support/TraceLog.h"
#include "ui/UIPlayScene.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace sl {
namespace {

namespace fs = std::filesystem;

constexpr int kMaxRunFrames = 10 * 60 * 60; // ten minutes of game time for the autopilot to get somewhere

std::unique_ptr<GameRunner> StartGame(const std::string& dataDir) {
    Log::SetQuiet(true);
    Options o;
    o.headless = true;
    o.scene = "PlayScene";
    o.autopilot = true;
    o.dataDir = dataDir;
    auto runner = std::make_unique<GameRunner>(o);
    std::string error;
    EXPECT_TRUE(runner->Init(error)) << error;
    runner->Step(); // the scene's components start
    return runner;
}

GameState State() {
    return GameManager::Instance ? GameManager::Instance->state : GameState::Intro;
}

// Steps until `done` holds (at most ten minutes of game time); returns whether it did.
template <class F> bool StepUntil(GameRunner& r, F done) {
    for (int i = 0; i < kMaxRunFrames; ++i) {
        if (done()) return true;
        r.Step();
    }
    return done();
}

int32_t StoredGems(const std::string& dataDir) {
    return Prefs::Open(dataDir)->GetInt("inGameCurrency");
}

TEST(ProgressSafety, GemsOfARunInProgressAreStoredAtShutdownAndCountOnce) {
    test::TempDir dir;
    const std::string data = (dir.path / "data").string();
    Prefs::Open(data)->SetInt("inGameCurrency", 10);

    int32_t firstRun = 0;
    {
        auto game = StartGame(data);
        Player* p = game->engine().FindObjectOfType<Player>();
        ASSERT_NE(p, nullptr);
        ASSERT_TRUE(StepUntil(*game, [&] { return p->getInGameCurrencyRun() >= 5; }));
        ASSERT_EQ(State(), GameState::levelPlay) << "the run must still be going when the game closes";
        firstRun = p->getInGameCurrencyRun();
        EXPECT_EQ(StoredGems(data), 10) << "nothing is written before the close";
    } // the runner's shutdown, as closing the window does
    {
        auto after = Prefs::Open(data);
        EXPECT_EQ(after->GetInt("inGameCurrency"), 10 + firstRun);
        EXPECT_FALSE(after->HasKey("highScore")) << "the best distance waits for a run's end";
    }

    int32_t secondRun = 0;
    {
        auto game = StartGame(data);
        Player* p = game->engine().FindObjectOfType<Player>();
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->getInGameCurrencyTotal(), 10 + firstRun);
        // Focus loss mid-run writes the same absolute value the crash writes later.
        ASSERT_TRUE(StepUntil(*game, [&] { return p->getInGameCurrencyRun() >= 2; }));
        game->SaveRunInProgress();
        game->SaveRunInProgress();
        EXPECT_EQ(StoredGems(data), 10 + firstRun + p->getInGameCurrencyRun());
        ASSERT_TRUE(StepUntil(*game, [] { return State() == GameState::levelGameOver; }));
        secondRun = p->getInGameCurrencyRun();
        EXPECT_GE(secondRun, 2);
        EXPECT_EQ(StoredGems(data), 10 + firstRun + secondRun);
    }
    auto after = Prefs::Open(data);
    EXPECT_EQ(after->GetInt("inGameCurrency"), 10 + firstRun + secondRun);
    EXPECT_GT(after->GetInt("highScore"), 0);
}

TEST(ProgressSafety, GemTotalsSaturateAndNegativeTotalsLoadAsZero) {
    struct Case {
        int32_t stored;
        int64_t base; // what the game starts counting from
    } cases[] = {{INT32_MAX, INT32_MAX}, {INT32_MAX - 1, INT32_MAX - 1}, {-50, 0}, {10, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        test::TempDir dir;
        const std::string data = (dir.path / "data").string();
        Prefs::Open(data)->SetInt("inGameCurrency", c.stored);
        auto game = StartGame(data);
        Player* p = game->engine().FindObjectOfType<Player>();
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(GameManager::Instance->getInGameCurrency(), c.base);
        ASSERT_TRUE(StepUntil(*game, [] { return State() == GameState::levelGameOver; }));
        const int64_t run = p->getInGameCurrencyRun();
        ASSERT_GT(run, 0);
        const int64_t expected = std::min<int64_t>(c.base + run, INT32_MAX);
        EXPECT_EQ(StoredGems(data), expected);
        UIPlayScene* ui = game->engine().FindObjectOfType<UIPlayScene>();
        ASSERT_NE(ui, nullptr);
        ui->rewardGems();
        EXPECT_EQ(StoredGems(data), std::min<int64_t>(expected + 100, INT32_MAX));
        EXPECT_EQ(p->getInGameCurrencyTotal() + int64_t(p->getInGameCurrencyRun()),
                  std::min<int64_t>(c.base + 100, INT32_MAX) + run);
    }
}

// A game started in the background on a folder, killed at the end as a crash would end it.
class BackgroundGame {
  public:
    explicit BackgroundGame(const std::string& dataDir) {
        pid_ = fork();
        if (pid_ == 0) {
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            execl(SNOWLINE_BINARY, SNOWLINE_BINARY, "--headless", "--autopilot", "--data-dir",
                  dataDir.c_str(), "--seconds", "360000", static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    void Crash() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    ~BackgroundGame() { Crash(); }
    bool running() const { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }

  private:
    pid_t pid_ = -1;
};

TEST(ProgressSafety, SecondGameOnOneDataFolderIsRefusedWithExitOneUntilTheFirstIsGone) {
    struct Case {
        const char* mode;
        const char* args; // how the second game is started
    } cases[] = {{"headless", "--headless --seconds 1"}, {"windowed", "--seconds 1 --mute"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        std::string why;
        if (std::string(c.mode) == "windowed" && !test::XvfbDisplay::Ensure(why)) {
            std::printf("windowed case skipped: %s\n", why.c_str());
            continue;
        }
        test::TempDir dir;
        const std::string data = (dir.path / "data").string();
        const std::string second = std::string("env ALSOFT_DRIVERS=null ") + SNOWLINE_BINARY + " " + c.args +
                                   " --data-dir '" + data + "'";
        BackgroundGame first(data);
        // The store file appears only once the first game holds the folder.
        for (int i = 0; i < 1000 && !fs::exists(data + "/snowline.db") && first.running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(first.running());
        ASSERT_TRUE(fs::exists(data + "/snowline.db"));

        test::ProcessResult refused = test::RunCommand(second);
        EXPECT_EQ(refused.code, 1) << refused.output;
        EXPECT_NE(refused.output.find("another game is already running on the data folder " + data),
                  std::string::npos)
            << refused.output;

        // A crash leaves the lock file behind; it does not keep the next game out.
        first.Crash();
        EXPECT_TRUE(fs::exists(data + "/snowline.lock"));
        test::ProcessResult next = test::RunCommand(second);
        EXPECT_EQ(next.code, 0) << next.output;
    }
}

} // namespace
} // namespace sl
