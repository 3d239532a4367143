// Progress that cannot be lost: a run's gems survive a quit mid-run and count once, gem totals
// saturate instead of wrapping, and a second game on the same data folder is refused.
#include "app/GameRunner.h"
#include "app/StoreNotices.h"
#include "engine/core/Log.h"
#include "engine/store/Prefs.h"
#include "game/GameManager.h"
#include "game/GameMessages.h"
#include "skier/Player.h"
#include "support/RunProcess.h"
#include "support/TraceLog.h"
#include "support/XvfbDisplay.h"
#include "ui/UIPlayScene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <poll.h>
#include <sqlite3.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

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

TEST(ProgressSafety, AQuitBeforeTheRunHasStartedLeavesTheStoredGemsAlone) {
    // A quit signal can come between the scene's load and its first frame, before the skier has read
    // the stored total: the close then has no run's gems to save and must not write the unread zero.
    test::TempDir dir;
    const std::string data = (dir.path / "data").string();
    for (int frames : {0, 1}) {
        SCOPED_TRACE(std::to_string(frames) + " frames before the quit");
        Prefs::Open(data)->SetInt("inGameCurrency", 37);
        {
            Log::SetQuiet(true);
            Options o;
            o.headless = true;
            o.scene = "PlayScene";
            o.autopilot = true;
            o.dataDir = data;
            GameRunner game(o);
            std::string error;
            ASSERT_TRUE(game.Init(error)) << error;
            ASSERT_NE(game.engine().FindObjectOfType<Player>(), nullptr);
            game.StepFrames(frames);
            game.SaveRunInProgress();
        } // and the shutdown's own save
        EXPECT_EQ(StoredGems(data), 37);
    }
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

TEST(ProgressSafety, ADataFolderWhoseLockCannotBeTakenIsRefusedWithExitOne) {
    test::TempDir dir;
    const std::string data = (dir.path / "data").string();
    fs::create_directories(data + "/snowline.lock");
    test::ProcessResult r =
        test::RunCommand(std::string(SNOWLINE_BINARY) + " --headless --seconds 1 --data-dir '" + data + "'");
    EXPECT_EQ(r.code, 1) << r.output;
    EXPECT_NE(r.output.find("the data folder " + data + " cannot be locked against a second game: " + data +
                            "/snowline.lock is not a file"),
              std::string::npos)
        << r.output;
    EXPECT_FALSE(fs::exists(data + "/snowline.db")) << "nothing of the folder is touched";
}

// The last number the in-run gem counter showed, from a trace.
int LastGemCounter(const std::vector<test::Json>& trace) {
    int shown = -1;
    for (const test::Json& j : test::Events(trace, "text", "object", "inGameCurrency"))
        shown = std::stoi(j.value("text", "-1"));
    return shown;
}

// Reads the trace the game `pid` writes into `fd` to its end, keeping every line in `lines`, and sends
// it `sig` once its in-run counter shows more than `gems`: the signal comes while the run is under way,
// however slowly this machine plays. False when the game ended first or a generous time passed.
bool SignalOnceGemsPassed(int fd, pid_t pid, int sig, int gems, std::vector<test::Json>& lines) {
    constexpr auto kGiveUpAfter = std::chrono::seconds(180);
    const auto until = std::chrono::steady_clock::now() + kGiveUpAfter;
    bool signalled = false;
    std::string pending;
    char buf[1 << 16];
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            kill(pid, SIGKILL);
            return false;
        }
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, int(left.count())) <= 0) continue;
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        pending.append(buf, size_t(n));
        size_t end;
        while ((end = pending.find('\n')) != std::string::npos) {
            test::Json j = test::Json::parse(pending.substr(0, end), nullptr, false);
            pending.erase(0, end + 1);
            if (j.is_discarded()) continue;
            if (!signalled && j.value("ev", "") == "text" && j.value("object", "") == "inGameCurrency" &&
                std::atoi(j.value("text", "0").c_str()) > gems) {
                kill(pid, sig);
                signalled = true;
            }
            lines.push_back(std::move(j));
        }
    }
    return signalled;
}

TEST(ProgressSafety, AQuitSignalSavesTheRunInProgressAsClosingTheWindowDoes) {
    struct Case {
        const char* mode;
        int sig;
    } cases[] = {
        {"headless", SIGTERM}, {"headless", SIGINT}, {"headless", SIGHUP},
        {"windowed", SIGTERM}, {"windowed", SIGINT}, {"windowed", SIGHUP},
    };
    for (const Case& c : cases) {
        const bool windowed = std::string(c.mode) == "windowed";
        SCOPED_TRACE(std::string(c.mode) + " " + strsignal(c.sig));
        std::string why;
        if (windowed && !test::XvfbDisplay::Ensure(why)) {
            std::printf("windowed case skipped: %s\n", why.c_str());
            continue;
        }
        test::TempDir dir;
        const std::string data = (dir.path / "data").string();
        Prefs::Open(data)->SetInt("inGameCurrency", 10);
        int out[2];
        ASSERT_EQ(pipe(out), 0);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int null = open("/dev/null", O_WRONLY);
            dup2(out[1], 1);
            dup2(null, 2);
            close(out[0]);
            close(out[1]);
            setenv("ALSOFT_DRIVERS", "null", 1);
            std::vector<const char*> args = {SNOWLINE_BINARY, "--scene",    "PlayScene",  "--autopilot",
                                             "--mute",        "--data-dir", data.c_str(), "--seconds",
                                             "3600",          "--trace",    "-"};
            if (!windowed) args.push_back("--headless");
            args.push_back(nullptr);
            execv(SNOWLINE_BINARY, const_cast<char* const*>(args.data()));
            _exit(127);
        }
        close(out[1]);
        std::vector<test::Json> lines;
        EXPECT_TRUE(SignalOnceGemsPassed(out[0], pid, c.sig, 10, lines))
            << "no gems picked up before the signal";
        close(out[0]);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        // The game ends by the signal, once it has saved and closed its outputs.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.sig) << status;
        ASSERT_FALSE(lines.empty()) << "the trace is finished, as at any other quit";
        const int shown = LastGemCounter(lines);
        EXPECT_GT(shown, 10) << "gems were picked up";
        EXPECT_EQ(StoredGems(data), shown) << "what the counter showed last is what is stored";
    }
}

// Another program holds the store with an exclusive lock from before the game starts for `holdMs`.
class StoreHolder {
  public:
    StoreHolder(const std::string& file, int holdMs) {
        EXPECT_EQ(sqlite3_open(file.c_str(), &db_), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db_, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
        thread_ = std::thread([this, holdMs] {
            std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
            sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
        });
    }
    ~StoreHolder() {
        thread_.join();
        sqlite3_close(db_);
    }

  private:
    sqlite3* db_ = nullptr;
    std::thread thread_;
};

TEST(ProgressSafety, AStoreHeldPastTheStartUpWaitIsSaidOnScreenAndTheSessionsGemsAreAddedOnceItFrees) {
    test::TempDir dir;
    const std::string data = (dir.path / "data").string();
    {
        auto store = Prefs::Open(data);
        store->SetInt("inGameCurrency", 1000, true);
        store->SetInt("highScore", 5000);
    }
    // Held a little longer than the game waits at start, then let go while the game plays.
    constexpr int kHoldMs = Prefs::kDefaultOpenWaitMs + 1500;
    StoreHolder other(data + "/snowline.db", kHoldMs);
    const auto start = std::chrono::steady_clock::now();
    Options o;
    o.headless = true;
    o.scene = "PlayScene";
    o.autopilot = true;
    o.dataDir = data;
    o.tracePath = (dir.path / "trace.jsonl").string();
    int32_t sessionGems = 0;
    {
        Log::SetQuiet(true);
        GameRunner game(o);
        std::string error;
        ASSERT_TRUE(game.Init(error)) << error;
        ASSERT_TRUE(game.engine().prefs().waitingForFile());
        game.Step();
        Player* p = game.engine().FindObjectOfType<Player>();
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->getInGameCurrencyTotal(), 0) << "the session starts from defaults";
        // Play on until the store has been merged, the frames paced loosely after real time.
        ASSERT_TRUE(StepUntil(game, [&] {
            std::this_thread::sleep_for(std::chrono::microseconds(100));
            return !game.engine().prefs().waitingForFile() &&
                   std::chrono::steady_clock::now() - start > std::chrono::milliseconds(kHoldMs);
        }));
        sessionGems = p->getInGameCurrencyRun();
        // After the merge the counter goes on from the stored gems.
        EXPECT_EQ(p->getInGameCurrencyTotal() + int64_t(p->getInGameCurrencyRun()), 1000 + sessionGems);
        // The next run end writes the merged total whole.
        ASSERT_TRUE(StepUntil(game, [] { return State() == GameState::levelGameOver; }));
        sessionGems = p->getInGameCurrencyRun();
        EXPECT_EQ(game.engine().prefs().GetInt("inGameCurrency"), 1000 + sessionGems);
    }
    EXPECT_GT(sessionGems, 0);
    EXPECT_EQ(StoredGems(data), 1000 + sessionGems);
    EXPECT_EQ(Prefs::Open(data)->GetInt("highScore"), 5000) << "a shorter best never replaces the stored one";
    const auto trace = test::ReadTrace(o.tracePath);
    auto messages = test::Events(trace, "message");
    std::vector<std::string> said;
    for (const auto& m : messages)
        said.push_back(m.value("text", ""));
    auto at = [&](const char* text) { return std::find(said.begin(), said.end(), text) - said.begin(); };
    EXPECT_LT(at(StoreNotices::kHeldText), at(StoreNotices::kMergedText)) << "both said, in this order";
    EXPECT_LT(at(StoreNotices::kMergedText), long(said.size()));
}

// A file size limit stands in for a full disk; the game runs in a child, its trace in a pipe, which
// no file size limit reaches.
TEST(ProgressSafety, AFullDiskIsSaidOnScreenAndSoIsTheSaveOnceThereIsRoomAgain) {
    test::TempDir dir;
    const std::string data = (dir.path / "data").string();
    Prefs::Open(data)->SetInt("inGameCurrency", 10, true);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::fflush(nullptr);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(fds[0]);
        std::signal(SIGXFSZ, SIG_IGN);
        Log::SetQuiet(true);
        Options o;
        o.headless = true;
        o.scene = "PlayScene";
        o.dataDir = data;
        {
            GameRunner game(o);
            std::string error;
            if (!game.Init(error)) _exit(2);
            game.engine().trace.OpenStream(fdopen(fds[1], "w"));
            game.StepFrames(10);
            rlimit room{};
            getrlimit(RLIMIT_FSIZE, &room);
            rlimit none = room;
            none.rlim_cur = 0;
            setrlimit(RLIMIT_FSIZE, &none);
            // Gems the game writes as it does on a quit mid-run.
            Player* player = game.engine().FindObjectOfType<Player>();
            if (!player) _exit(3);
            player->addInGameCurrencyTotal(15);
            game.SaveRunInProgress();
            auto frames = [&](int n) {
                for (int i = 0; i < n; ++i) {
                    game.Step();
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
            };
            frames(120);
            setrlimit(RLIMIT_FSIZE, &room);
            frames(500); // the next try comes within a second
            game.engine().trace.Close();
        }
        _exit(0);
    }
    close(fds[1]);
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
        text.append(buf, size_t(n));
    close(fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::vector<std::string> said;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        test::Json j = test::Json::parse(line);
        if (j.value("ev", "") == "message") said.push_back(j.value("text", ""));
    }
    const std::vector<std::string> expect = {StoreNotices::kDiskFullText, StoreNotices::kSavedAgainText};
    std::vector<std::string> notices;
    for (const std::string& m : said)
        if (std::find(expect.begin(), expect.end(), m) != expect.end()) notices.push_back(m);
    EXPECT_EQ(notices, expect);
    EXPECT_EQ(StoredGems(data), 25);
}

} // namespace
} // namespace sl
