// snowline-leaderboard as an operator runs it: its command line, a SIGTERM under load that answers
// what is in flight and closes the store, and a kill -9 under load that loses no acknowledged score.
#include "server/LeaderboardTestSupport.h"
#include "server/ServerLog.h"
#include "support/RunProcess.h"

#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>

namespace sl::test {
namespace {

using nlohmann::json;

struct BadCommand {
    std::string args;
    int code;
    const char* mentions;
};

TEST(LeaderboardProgram, CommandLineMistakesAndUnusableStoresAreNamed) {
    TempDir dir;
    const std::string db = " --db " + dir.str() + "/x.db";
    const BadCommand cases[] = {
        {"--bogus", 2, "unknown option '--bogus'"},
        {"--listen", 2, "--listen needs a value"},
        {"--listen nowhere", 2, "--listen needs HOST:PORT"},
        {"--listen 127.0.0.1:99999", 2, "--listen needs HOST:PORT"},
        {"--threads 0", 2, "--threads needs a whole number"},
        {"--rate-player fast", 2, "--rate-player needs a number"},
        {"--tls-cert cert.pem", 2, "--tls-cert and --tls-key go together"},
        {"--help", 0, "--db PATH|URL"},
        {"--listen 127.0.0.1:0 --db " + dir.str() + "/missing/folder/x.db", 1, "cannot open the store"},
        {"--listen 127.0.0.1:0 --db postgresql://postgres@127.0.0.1:1/none", 1,
         "cannot connect to PostgreSQL"},
        {"--listen 127.0.0.1:0 --tls-cert /nonexistent.pem --tls-key /nonexistent.key" + db, 1,
         "cannot load the TLS certificate"},
    };
    for (const BadCommand& c : cases) {
        ProcessResult r = RunCommand(std::string(SNOWLINE_LEADERBOARD_BINARY) + " " + c.args);
        EXPECT_EQ(r.code, c.code) << c.args << " said: " << r.output;
        EXPECT_NE(r.output.find(c.mentions), std::string::npos) << c.args << " said: " << r.output;
    }
}

// Submits scores, each to a board of its own, until the server stops answering; remembers each
// acknowledged one so the test can look for it in the store afterwards.
class ScoreLoad {
  public:
    explicit ScoreLoad(const ServerProcess& server) {
        auto client = server.Client();
        Answer s =
            Call(*client, "POST", "/v1/session", json{{"deviceSecret", "load-device-0123456789"}}.dump());
        EXPECT_EQ(s.status, 200) << s.raw;
        playerId_ = s.body.value("playerId", 0);
        token_ = s.body.value("token", "");
        thread_ = std::thread([this, &server] {
            auto c = server.Client();
            constexpr int maxRequests = 5000;
            for (int k = 0; k < maxRequests; ++k) {
                int64_t score = 1 + k % 60;
                json body{{"board", "Load" + std::to_string(k)},
                          {"score", score},
                          {"runId", "run-" + std::to_string(k + 100000)}};
                httplib::Result r = c->Post("/v1/scores", {{"Authorization", "Bearer " + token_}},
                                            body.dump(), "application/json");
                if (!r) break;
                if (r->status != 200) {
                    unexpected_ = r->status;
                    break;
                }
                acked_.push_back(score);
                ackedCount_ = acked_.size();
            }
        });
    }
    ~ScoreLoad() { Join(); }
    void WaitForAcks(size_t n) {
        while (ackedCount_ < n && thread_.joinable() && unexpected_ == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    void Join() {
        if (thread_.joinable()) thread_.join();
    }
    // Every acknowledged score, looked up in the store the server wrote.
    void ExpectAllIn(const std::string& db) {
        Join();
        EXPECT_EQ(unexpected_, 0) << "an answer other than 200 or no answer";
        auto store = server::LeaderboardStore::Open(db);
        for (size_t k = 0; k < acked_.size(); ++k) {
            std::optional<server::PlayerStanding> s =
                store->StandingOf("Load" + std::to_string(k), playerId_);
            ASSERT_TRUE(s.has_value()) << "acknowledged score " << k << " of " << acked_.size() << " is lost";
            EXPECT_EQ(s->score, acked_[k]);
        }
        store->Close();
    }
    size_t acked() const { return ackedCount_; }

  private:
    int64_t playerId_ = 0;
    std::string token_;
    std::thread thread_;
    std::vector<int64_t> acked_;
    std::atomic<size_t> ackedCount_{0};
    std::atomic<int> unexpected_{0};
};

class LeaderboardProgramStores : public ::testing::TestWithParam<Backend> {
  protected:
    void SetUp() override {
        server::ServerLog::SetQuiet(true);
        if (std::string why; !OpenTestDatabase(GetParam(), dir_, pg_, db_, why)) GTEST_SKIP() << why;
    }
    std::vector<std::string> Args() const {
        return {"--db", db_, "--rate-address", "0", "--rate-player", "0"};
    }

    TempDir dir_;
    std::unique_ptr<PostgresCluster> pg_;
    std::string db_;
};

constexpr size_t acksBeforeTheSignal = 20;

TEST_P(LeaderboardProgramStores, SigtermAnswersWhatIsInFlightAndClosesTheStore) {
    ServerProcess server(Args(), dir_.str() + "/server.log");
    ASSERT_GT(server.port(), 0) << server.Log();
    ScoreLoad load(server);
    load.WaitForAcks(acksBeforeTheSignal);
    server.Signal(SIGTERM);
    EXPECT_EQ(server.Wait(), 0) << server.Log();
    load.ExpectAllIn(db_);
    EXPECT_GE(load.acked(), acksBeforeTheSignal);
    EXPECT_NE(server.Log().find("stopped; the store is closed"), std::string::npos) << server.Log();
    // A clean close folds the write-ahead log back into the file.
    if (GetParam() == Backend::Sqlite) {
        EXPECT_FALSE(std::filesystem::exists(db_ + "-wal"));
    }
}

TEST_P(LeaderboardProgramStores, AKillDuringLoadLosesNoAcknowledgedScore) {
    ServerProcess server(Args(), dir_.str() + "/server.log");
    ASSERT_GT(server.port(), 0) << server.Log();
    ScoreLoad load(server);
    load.WaitForAcks(acksBeforeTheSignal);
    server.Signal(SIGKILL);
    EXPECT_EQ(server.Wait(), 128 + SIGKILL);
    load.ExpectAllIn(db_);

    // The store opens again after the kill, and the player's token still works.
    ServerProcess again(Args(), dir_.str() + "/again.log");
    ASSERT_GT(again.port(), 0) << again.Log();
    EXPECT_EQ(Call(*again.Client(), "GET", "/v1/boards/Load0/top").body["entries"][0]["score"], 1);
}

INSTANTIATE_TEST_SUITE_P(Stores, LeaderboardProgramStores,
                         ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const ::testing::TestParamInfo<Backend>& i) {
                             return i.param == Backend::Sqlite ? std::string("Sqlite")
                                                               : std::string("Postgres");
                         });

} // namespace
} // namespace sl::test
