// What an operator of snowline-leaderboard relies on: the config file and its mistakes named by
// file and line, --check-config, /metrics after real traffic, and a request log that keeps tokens,
// device secrets, bodies and query strings out.
#include "server/LeaderboardTestSupport.h"
#include "server/Secrets.h"
#include "server/ServerLog.h"
#include "server/ServerOptions.h"
#include "support/RunProcess.h"

#include <cmath>
#include <csignal>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <sstream>

namespace sl::test {
namespace {

using nlohmann::json;
using server::ServerOptions;

const std::string password = "hunter2-board-pw";

ServerOptions ParseWith(const std::string& configFile, std::vector<std::string> args = {}) {
    args.insert(args.begin(), {"--config", configFile});
    return ServerOptions::Parse(args);
}

TEST(LeaderboardConfig, AFileSetsEverythingAndTheCommandLineOverridesIt) {
    TempDir dir;
    const std::string file = dir.File("leaderboard.conf", "# the board on the hill\n"
                                                          "\n"
                                                          "  listen = [::1]:8443  \n"
                                                          "db=" +
                                                              dir.str() +
                                                              "/lb.db\r\n"
                                                              "\ttls-cert = /etc/ssl/board.pem\n"
                                                              "tls-key =/etc/ssl/board.key\n"
                                                              "threads = 8\n"
                                                              "rate-address = 20\n"
                                                              "   # indented comment\n"
                                                              "rate-player = 2.5");
    ServerOptions o = ParseWith(file);
    ASSERT_EQ(o.error, "");
    EXPECT_EQ(o.configFile, file);
    EXPECT_EQ(o.config.host, "::1");
    EXPECT_EQ(o.config.port, 8443);
    EXPECT_EQ(o.db, dir.str() + "/lb.db");
    EXPECT_EQ(o.config.tlsCert, "/etc/ssl/board.pem");
    EXPECT_EQ(o.config.tlsKey, "/etc/ssl/board.key");
    EXPECT_EQ(o.config.threads, 8);
    EXPECT_EQ(o.config.api.addressPerSecond, 20);
    EXPECT_EQ(o.config.api.addressBurst, 40);
    EXPECT_EQ(o.config.api.playerPerSecond, 2.5);
    EXPECT_EQ(o.config.api.playerBurst, 10);

    // Before or after --config, the command line wins; what it does not name stays as the file says.
    ServerOptions over = ServerOptions::Parse(
        {"--threads", "3", "--config", file, "--listen", "127.0.0.1:9000", "--check-config"});
    ASSERT_EQ(over.error, "");
    EXPECT_TRUE(over.checkConfig);
    EXPECT_EQ(over.config.host, "127.0.0.1");
    EXPECT_EQ(over.config.port, 9000);
    EXPECT_EQ(over.config.threads, 3);
    EXPECT_EQ(over.db, dir.str() + "/lb.db");
    EXPECT_EQ(over.config.api.playerPerSecond, 2.5);
}

struct ConfigMistake {
    const char* what;
    std::string contents;
    // 0 when the problem is not on one line.
    int line;
    const char* says;
};

TEST(LeaderboardConfig, MistakesAreNamedByFileAndLineWithoutEchoingPasswords) {
    TempDir dir;
    const std::string url = "postgresql://board:" + password + "@db.internal/board";
    const ConfigMistake cases[] = {
        {"unknown key", "listen = 127.0.0.1:8080\nport = 80\n", 2, "unknown key 'port'"},
        {"command-line only", "config = other.conf\n", 1, "unknown key 'config'"},
        {"duplicate", "db = a.db\n# again\ndb = b.db\n", 3, "'db' is set again (first on line 1)"},
        {"no equals sign", "threads = 4\nlisten 127.0.0.1:8080\n", 2,
         "expected a line of the form key = value"},
        {"no key", "= 4\n", 1, "expected a line of the form key = value"},
        {"bad listen", "\n\nlisten = nowhere\n", 3, "listen needs HOST:PORT, not 'nowhere'"},
        {"port out of range", "listen = 127.0.0.1:70000\n", 1, "listen needs HOST:PORT"},
        {"a comment after a value", "threads = 64 # plenty\n", 1,
         "threads needs a whole number from 1 to 1024"},
        {"no value", "rate-player =\n", 1, "rate-player needs a number of requests a second"},
        {"empty db", "db =   \n", 1, "db needs a file path or a postgresql:// address"},
        {"half of TLS", "tls-cert = board.pem\n", 0, "--tls-cert and --tls-key go together"},
        {"an address on a line of its own", url + "\n", 1, "expected a line of the form key = value"},
        {"an address as a key", url + "?sslmode = require\n", 1, "expected a line of the form key = value"},
        {"a bad value after a secret", "db = " + url + "\nthreads = many\n", 2,
         "threads needs a whole number"},
    };
    for (const ConfigMistake& c : cases) {
        const std::string file = dir.File("bad.conf", c.contents);
        ServerOptions o = ParseWith(file);
        const std::string where = file + ":" + std::to_string(c.line) + ": ";
        EXPECT_NE(o.error.find(c.says), std::string::npos) << c.what << ": " << o.error;
        if (c.line > 0) {
            EXPECT_EQ(o.error.rfind(where, 0), 0u) << c.what << ": " << o.error;
        }
        EXPECT_EQ(o.error.find(password), std::string::npos) << c.what << ": " << o.error;
    }

    ServerOptions missing = ParseWith(dir.str() + "/absent.conf");
    EXPECT_EQ(missing.error,
              "cannot read the config file " + dir.str() + "/absent.conf: No such file or directory");
    ServerOptions folder = ParseWith(dir.str());
    EXPECT_EQ(folder.error, "cannot read the config file " + dir.str() + ": not a regular file");
    EXPECT_EQ(ServerOptions::Parse({"--config"}).error, "--config needs a value");
    EXPECT_EQ(ServerOptions::Parse({"--threads", "0"}).error, "--threads needs a whole number from 1 to 1024")
        << "the command line keeps its own names in its messages";
}

TEST(LeaderboardConfig, DeadlinesAndLimitsAreKeysOfTheFileAndOptionsOfTheCommandLine) {
    using std::chrono::milliseconds;
    struct Good {
        const char* key;
        const char* value;
        std::function<int64_t(const ServerOptions&)> read;
        int64_t expected;
    };
    const Good good[] = {
        {"request-deadline", "30", [](const ServerOptions& o) { return o.config.requestDeadline.count(); },
         30000},
        {"tls-handshake-deadline", "2.5",
         [](const ServerOptions& o) { return o.config.tlsHandshakeDeadline.count(); }, 2500},
        {"idle-timeout", "0.25", [](const ServerOptions& o) { return o.config.keepAliveIdle.count(); }, 250},
        {"store-deadline", "3", [](const ServerOptions& o) { return o.config.storeDeadline.count(); }, 3000},
        {"pool-wait", "0.001", [](const ServerOptions& o) { return o.store.connectionWait.count(); }, 1},
        {"statement-timeout", "3600", [](const ServerOptions& o) { return o.store.statementTimeout.count(); },
         3600000},
        {"max-connections", "20000",
         [](const ServerOptions& o) { return static_cast<int64_t>(o.config.maxConnections); }, 20000},
        {"sessions-per-player", "1",
         [](const ServerOptions& o) { return int64_t(o.store.sessionsPerPlayer); }, 1},
        {"new-players", "0",
         [](const ServerOptions& o) { return static_cast<int64_t>(o.config.api.newPlayersPerHour); }, 0},
        {"replay-deadline", "30",
         [](const ServerOptions& o) { return std::llround(o.config.replay.maxSecondsPerRun * 1000); }, 30000},
        {"replay-deadline", "30",
         [](const ServerOptions& o) { return std::llround(o.config.replay.waitSeconds * 1000); }, 33000},
    };
    TempDir dir;
    const ServerOptions defaults = ServerOptions::Parse({});
    for (const Good& g : good) {
        SCOPED_TRACE(g.key);
        ServerOptions fromFile =
            ParseWith(dir.File("good.conf", std::string(g.key) + " = " + g.value + "\n"));
        ASSERT_EQ(fromFile.error, "");
        EXPECT_EQ(g.read(fromFile), g.expected);
        ServerOptions fromLine = ServerOptions::Parse({std::string("--") + g.key, g.value});
        ASSERT_EQ(fromLine.error, "");
        EXPECT_EQ(g.read(fromLine), g.expected);
        EXPECT_NE(g.read(defaults), g.expected) << "the case must change the setting to show it is read";
    }
    // What ships when nothing is set.
    EXPECT_EQ(defaults.config.requestDeadline, milliseconds(10000));
    EXPECT_EQ(defaults.config.tlsHandshakeDeadline, milliseconds(5000));
    EXPECT_EQ(defaults.config.keepAliveIdle, milliseconds(5000));
    EXPECT_EQ(defaults.config.storeDeadline, milliseconds(2000));
    EXPECT_EQ(defaults.store.connectionWait, milliseconds(1000));
    EXPECT_EQ(defaults.store.statementTimeout, milliseconds(1500));
    EXPECT_EQ(defaults.config.maxConnections, 10000u);
    EXPECT_EQ(defaults.store.sessionsPerPlayer, server::sessionsPerPlayer);

    struct Bad {
        const char* key;
        const char* value;
        const char* says;
    };
    const char* seconds = "needs a number of seconds from 0.001 to 3600";
    const Bad bad[] = {
        {"request-deadline", "0", seconds},
        {"tls-handshake-deadline", "-1", seconds},
        {"idle-timeout", "5s", seconds},
        {"store-deadline", "3601", seconds},
        {"pool-wait", "0.0001", seconds},
        {"statement-timeout", "", seconds},
        {"statement-timeout", "nan", seconds},
        {"max-connections", "0", "needs a whole number from 1 to 1000000"},
        {"max-connections", "1.5", "needs a whole number from 1 to 1000000"},
        {"sessions-per-player", "10001", "needs a whole number from 1 to 10000"},
        {"new-players", "many", "needs a number of new players an hour"},
        {"replay-deadline", "0", seconds},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(std::string(b.key) + " = '" + b.value + "'");
        const std::string file = dir.File("bad.conf", std::string("\n") + b.key + " = " + b.value + "\n");
        EXPECT_EQ(ParseWith(file).error, file + ":2: " + b.key + " " + b.says);
        EXPECT_EQ(ServerOptions::Parse({std::string("--") + b.key, b.value}).error,
                  std::string("--") + b.key + " " + b.says);
    }
}

TEST(LeaderboardConfig, PasswordsInStoreAddressesAreRedactedWhereverTheyAreShown) {
    ServerOptions o;
    o.db = "postgresql://board:" + password + "@db.internal:5432/board?password=" + password +
           "&sslmode=require";
    EXPECT_EQ(o.ShownDb(), "postgresql://board:***@db.internal:5432/board?password=***&sslmode=require");
    // libpq's own messages show a percent-encoded password decoded.
    EXPECT_EQ(server::Secrets::Redact("password \"p@ss\" refused", "postgres://u:p%40ss@h/db"),
              "password \"***\" refused");
    EXPECT_EQ(server::Secrets::Redact("a SQLite path stays as it is", "board.db"),
              "a SQLite path stays as it is");

    o.db = "postgresql://board:" + password + "@db.internal:54x2/board";
    std::string problem = o.CheckResources();
    EXPECT_NE(problem.find("postgresql://board:***@db.internal:54x2/board has a port that is not a number"),
              std::string::npos)
        << problem;
    o.db = "postgresql://board:" + password + "@db.internal/board?password=" + password + "%zz";
    problem = o.CheckResources();
    EXPECT_NE(problem.find("does not parse"), std::string::npos) << problem;
    EXPECT_EQ(problem.find(password), std::string::npos) << problem;
}

struct ProgramCase {
    const char* what;
    std::string args;
    int code;
    std::string says;
};

// Self-signed, for the TLS checks; false when openssl could not make it.
bool MakeCertificate(const std::string& cert, const std::string& key, std::string& output) {
    ProcessResult made =
        RunCommand("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 "
                   "-subj /CN=127.0.0.1 -keyout " +
                   key + " -out " + cert);
    output = made.output;
    return made.code == 0;
}

TEST(LeaderboardConfig, CheckConfigSaysOkOrTheProblemAndNeverServesOrConnects) {
    TempDir dir;
    const std::string d = dir.str();
    std::string out;
    ASSERT_TRUE(MakeCertificate(d + "/cert.pem", d + "/key.pem", out)) << out;
    ASSERT_TRUE(MakeCertificate(d + "/other.pem", d + "/other.key", out)) << out;
    const std::string good = dir.File("good.conf", "listen = 127.0.0.1:8080\ndb = " + d + "/lb.db\n");
    const std::string tls = dir.File("tls.conf", "db = " + d + "/lb.db\ntls-cert = " + d +
                                                     "/cert.pem\ntls-key = " + d + "/key.pem\n");
    const std::string unknown = dir.File("unknown.conf", "db = " + d + "/lb.db\nthread = 4\n");
    const std::string pgUrl = "postgresql://board:" + password + "@127.0.0.1:1/board";
    const ProgramCase cases[] = {
        {"good file", "--config " + good, 0, "config OK"},
        {"TLS files that load", "--config " + tls, 0, "config OK"},
        // Nothing listens on port 1: the address is only parsed.
        {"a PostgreSQL address", "--db " + pgUrl, 0, "config OK"},
        {"unknown key", "--config " + unknown, 2, unknown + ":2: unknown key 'thread'"},
        {"unreadable file", "--config " + d + "/absent.conf", 2, "cannot read the config file"},
        {"bad option beside the file", "--config " + good + " --rate-player fast", 2,
         "--rate-player needs a number"},
        {"no SQLite folder", "--config " + good + " --db " + d + "/gone/lb.db", 2,
         "the folder of the SQLite file, " + d + "/gone, does not exist"},
        {"missing certificate", "--config " + tls + " --tls-cert " + d + "/absent.pem", 2,
         "cannot read the TLS certificate " + d + "/absent.pem"},
        {"a key that is not PEM", "--config " + tls + " --tls-key " + good, 2, "is not a PEM private key"},
        {"someone else's key", "--config " + tls + " --tls-key " + d + "/other.key", 2,
         "does not belong to the certificate"},
        {"a PostgreSQL port that is not a number", "--db postgresql://board:" + password + "@h:x/board", 2,
         "postgresql://board:***@h:x/board has a port that is not a number"},
    };
    for (const ProgramCase& c : cases) {
        ProcessResult r = RunCommand(std::string(SNOWLINE_LEADERBOARD_BINARY) + " --check-config " + c.args);
        EXPECT_EQ(r.code, c.code) << c.what << " said: " << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << c.what << " said: " << r.output;
        EXPECT_EQ(r.output.find(password), std::string::npos) << c.what << " said: " << r.output;
        EXPECT_EQ(r.output.find("listening"), std::string::npos) << c.what << " said: " << r.output;
    }
    EXPECT_FALSE(std::filesystem::exists(d + "/lb.db")) << "a check opened the store";

    // Serving, a store that cannot be reached is logged with the address's password hidden.
    ProcessResult down =
        RunCommand(std::string(SNOWLINE_LEADERBOARD_BINARY) + " --listen 127.0.0.1:0 --db " + pgUrl);
    EXPECT_EQ(down.code, 1) << down.output;
    EXPECT_NE(down.output.find("cannot open the store postgresql://board:***@127.0.0.1:1/board"),
              std::string::npos)
        << down.output;
    EXPECT_EQ(down.output.find(password), std::string::npos) << down.output;
}

// A fresh install's config names the service's state folder, which systemd makes only at the service's
// first start: that one folder may be missing, any other missing folder is still refused.
TEST(LeaderboardConfig, TheServicesStateFolderMayBeMissingUntilTheServiceFirstStarts) {
    TempDir dir;
    const std::string d = dir.str();
    std::filesystem::create_directories(d + "/made");
    dir.File("file", "not a folder");
    struct Case {
        const char* what;
        std::string stateDir, db;
        const char* says; // empty when the check passes
        bool noted;
    };
    const Case cases[] = {
        {"the state folder, not made yet", d + "/state", d + "/state/lb.db", "", true},
        {"written with a trailing slash and dots", d + "/state/", d + "/./state/../state/lb.db", "", true},
        {"the state folder once made", d + "/made", d + "/made/lb.db", "", false},
        {"another missing folder", d + "/state", d + "/elsewhere/lb.db", "does not exist", false},
        {"a missing folder under the state folder", d + "/state", d + "/state/sub/lb.db", "does not exist",
         false},
        {"a state folder whose own folder is missing", d + "/gone/state", d + "/gone/state/lb.db",
         "does not exist", false},
        {"a relative path", "state", "state/lb.db", "does not exist", false},
        {"a file in the folder's place", d + "/file", d + "/file/lb.db", "is not a folder", false},
    };
    for (const Case& c : cases) {
        ServerOptions o;
        o.serviceStateDir = c.stateDir;
        o.db = c.db;
        std::string note;
        const std::string problem = o.CheckResources(&note);
        if (*c.says) {
            EXPECT_NE(problem.find(c.says), std::string::npos) << c.what << ": " << problem;
        } else {
            EXPECT_EQ(problem, "") << c.what;
        }
        EXPECT_EQ(note.find("does not exist yet: systemd makes it") != std::string::npos, c.noted)
            << c.what << ": " << note;
    }
    EXPECT_FALSE(std::filesystem::exists(d + "/state")) << "a check made the folder";
}

// The samples of a scrape by series ("name{labels}"), each family's TYPE by name.
struct Scrape {
    std::map<std::string, double> samples;
    std::map<std::string, std::string> types;
    double operator[](const std::string& series) const {
        auto it = samples.find(series);
        return it == samples.end() ? -1 : it->second;
    }
};

Scrape ParseScrape(const std::string& text) {
    Scrape s;
    std::istringstream in(text);
    std::string line;
    std::string helped;
    while (std::getline(in, line)) {
        if (line.rfind("# HELP ", 0) == 0) {
            helped = line.substr(7, line.find(' ', 7) - 7);
        } else if (line.rfind("# TYPE ", 0) == 0) {
            std::string name = line.substr(7, line.find(' ', 7) - 7);
            EXPECT_EQ(name, helped) << "a TYPE without its HELP just before";
            s.types[name] = line.substr(line.rfind(' ') + 1);
        } else if (!line.empty()) {
            size_t space = line.rfind(' ');
            s.samples[line.substr(0, space)] = std::stod(line.substr(space + 1));
        }
    }
    return s;
}

std::string Requests(const std::string& route, const std::string& method, int status) {
    return "snowline_http_requests_total{route=\"" + route + "\",method=\"" + method + "\",status=\"" +
           std::to_string(status) + "\"}";
}

std::string Refused(const std::string& reason) {
    return "snowline_scores_total{result=\"refused\",reason=\"" + reason + "\"}";
}

// The request log's whole-line shape, which log tools rely on.
const std::regex requestLine(
    R"(ts=\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z level=info msg=request method=(GET|HEAD|POST|other) )"
    R"(route=(/\S*|other) status=\d{3} dur_ms=\d+\.\d{3} bytes=\d+ addr=127\.0\.0\.1( player=\d+)?)");

class LeaderboardOperatorStores : public ::testing::TestWithParam<Backend> {
  protected:
    void SetUp() override {
        server::ServerLog::SetQuiet(true);
        if (std::string why; !OpenTestDatabase(GetParam(), dir_, pg_, db_, why)) GTEST_SKIP() << why;
    }

    TempDir dir_;
    std::unique_ptr<PostgresCluster> pg_;
    std::string db_;
};

TEST_P(LeaderboardOperatorStores, MetricsCountTheRequestsAndTheLogKeepsSecretsOut) {
    // An address nobody can bind, so the server only comes up if the command line overrides it.
    const std::string config = dir_.File("leaderboard.conf", "listen = 192.0.2.1:8080\ndb = " + db_ +
                                                                 "\nrate-address = 0\nrate-player = 0\n");
    ServerProcess server({"--config", config}, dir_.str() + "/server.log");
    ASSERT_GT(server.port(), 0) << server.Log();
    auto client = server.Client();

    const std::string secret = "operator-device-secret-0123456789";
    EXPECT_EQ(Call(*client, "GET", "/health").status, 200);
    Answer session = Call(*client, "POST", "/v1/session", json{{"deviceSecret", secret}}.dump());
    ASSERT_EQ(session.status, 200) << session.raw;
    const std::string token = session.body["token"];
    const int64_t playerId = session.body["playerId"];
    EXPECT_EQ(Call(*client, "POST", "/v1/session", json{{"deviceSecret", "short"}}.dump()).status, 400);
    auto score = [&](int64_t meters, const std::string& runId, const std::string& bearer) {
        return Call(*client, "POST", "/v1/scores",
                    json{{"board", "Ridge"}, {"score", meters}, {"runId", runId}}.dump(), bearer)
            .status;
    };
    EXPECT_EQ(score(40, "run-operator-1", token), 200);
    EXPECT_EQ(score(40, "run-operator-1", token), 200) << "the same run again is a duplicate";
    EXPECT_EQ(score(90000, "run-operator-2", token), 422);
    EXPECT_EQ(score(40, "run-operator-3", ""), 401);
    EXPECT_EQ(Call(*client, "POST", "/v1/scores", "{\"board\":", token).status, 400);
    // Past what a score with its run's record may be.
    auto tooLarge = client->Post("/v1/scores", {{"Authorization", "Bearer " + token}},
                                 std::string(70 * 1024, ' '), "application/json");
    ASSERT_TRUE(tooLarge);
    EXPECT_EQ(tooLarge->status, 413);
    client = server.Client();
    EXPECT_EQ(Call(*client, "GET", "/v1/boards/Ridge/top?count=5").status, 200);
    EXPECT_EQ(Call(*client, "GET", "/nowhere/" + token + "?token=" + token).status, 404);
    EXPECT_EQ(Call(*client, "GET", "/v1/session").status, 405);
    const int requestsBeforeScrape = 12;

    auto first = client->Get("/metrics");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->status, 200);
    EXPECT_EQ(first->get_header_value("Content-Type"), "text/plain; version=0.0.4; charset=utf-8");
    // The second scrape sees the first, which is counted once its answer is written.
    auto second = client->Get("/metrics");
    ASSERT_TRUE(second);
    Scrape m = ParseScrape(second->body);
    EXPECT_EQ(m.types["snowline_http_requests_total"], "counter");
    EXPECT_EQ(m.types["snowline_http_request_duration_seconds"], "histogram");
    EXPECT_EQ(m.types["snowline_store_errors_total"], "counter");
    EXPECT_EQ(m.types["snowline_sessions_total"], "counter");
    EXPECT_EQ(m.types["snowline_scores_total"], "counter");

    EXPECT_EQ(m[Requests("/health", "GET", 200)], 1);
    EXPECT_EQ(m[Requests("/v1/session", "POST", 200)], 1);
    EXPECT_EQ(m[Requests("/v1/session", "POST", 400)], 1);
    EXPECT_EQ(m[Requests("/v1/scores", "POST", 200)], 2);
    EXPECT_EQ(m[Requests("/v1/scores", "POST", 422)], 1);
    EXPECT_EQ(m[Requests("/v1/scores", "POST", 401)], 1);
    EXPECT_EQ(m[Requests("/v1/scores", "POST", 400)], 1);
    EXPECT_EQ(m[Requests("/v1/scores", "POST", 413)], 1);
    EXPECT_EQ(m[Requests("/v1/boards/{board}/top", "GET", 200)], 1);
    EXPECT_EQ(m[Requests("other", "GET", 404)], 1);
    EXPECT_EQ(m[Requests("/v1/session", "GET", 405)], 1);
    EXPECT_EQ(m[Requests("/metrics", "GET", 200)], 1);
    double counted = 0;
    for (const auto& [series, value] : m.samples) {
        if (series.rfind("snowline_http_requests_total{", 0) == 0) counted += value;
        EXPECT_EQ(series.find("Ridge"), std::string::npos) << "a raw path became a label: " << series;
        EXPECT_EQ(series.find("nowhere"), std::string::npos) << "a raw path became a label: " << series;
    }
    EXPECT_EQ(counted, requestsBeforeScrape + 1);

    const std::string h = "snowline_http_request_duration_seconds";
    EXPECT_EQ(m[h + "_count{route=\"/v1/scores\"}"], 6);
    EXPECT_EQ(m[h + "_bucket{route=\"/v1/scores\",le=\"+Inf\"}"], 6);
    EXPECT_GT(m[h + "_sum{route=\"/v1/scores\"}"], 0);
    EXPECT_EQ(m[h + "_count{route=\"/v1/session\"}"], 3) << "a route's latency counts every method";
    EXPECT_EQ(m[h + "_count{route=\"other\"}"], 1);
    double previous = 0;
    for (const char* le : {"0.0005", "0.001", "0.0025", "0.005", "0.01", "0.025", "0.05", "0.1", "0.25",
                           "0.5", "1", "2.5", "5", "+Inf"}) {
        double n = m[h + "_bucket{route=\"/v1/scores\",le=\"" + le + "\"}"];
        EXPECT_GE(n, previous) << "buckets are cumulative, le=" << le;
        previous = n;
    }

    EXPECT_EQ(m["snowline_store_errors_total"], 0);
    EXPECT_EQ(m["snowline_sessions_total{result=\"opened\"}"], 1);
    EXPECT_EQ(m["snowline_sessions_total{result=\"refused\"}"], 1);
    EXPECT_EQ(m["snowline_scores_total{result=\"accepted\"}"], 1);
    EXPECT_EQ(m["snowline_scores_total{result=\"duplicate\"}"], 1);
    EXPECT_EQ(m[Refused("out_of_reach")], 1);
    EXPECT_EQ(m[Refused("unauthorised")], 1);
    EXPECT_EQ(m[Refused("malformed")], 1);
    EXPECT_EQ(m[Refused("too_large")], 1);
    EXPECT_EQ(m[Refused("rate_limited")], 0);

    server.Signal(SIGTERM);
    EXPECT_EQ(server.Wait(), 0);
    const std::string log = server.Log();
    std::istringstream lines(log);
    int requestLines = 0;
    bool acceptedLine = false;
    for (std::string line; std::getline(lines, line);) {
        EXPECT_EQ(line.rfind("ts=", 0), 0u) << "every line is key=value: " << line;
        if (line.find(" msg=request ") == std::string::npos) continue;
        ++requestLines;
        EXPECT_TRUE(std::regex_match(line, requestLine)) << line;
        if (line.find("route=/v1/scores status=200 ") != std::string::npos &&
            line.find(" player=" + std::to_string(playerId)) != std::string::npos)
            acceptedLine = true;
    }
    EXPECT_EQ(requestLines, requestsBeforeScrape + 2);
    EXPECT_TRUE(acceptedLine) << log;
    for (const std::string& kept :
         {token, server::Secrets::Sha256Hex(token), secret, server::Secrets::Sha256Hex(secret),
          std::string("count=5"), std::string("run-operator"), std::string("nowhere")})
        EXPECT_EQ(log.find(kept), std::string::npos) << "'" << kept << "' is in the log:\n" << log;
}

TEST_P(LeaderboardOperatorStores, AStoreThatCannotAnswerIsCountedAsStoreErrors) {
    auto store = server::LeaderboardStore::Open(db_);
    server::ServerConfig config;
    config.api.addressPerSecond = 0;
    config.api.playerPerSecond = 0;
    TestServer server(*store, config);
    auto client = server.Client();
    Answer session =
        Call(*client, "POST", "/v1/session", json{{"deviceSecret", "store-error-device-01"}}.dump());
    ASSERT_EQ(session.status, 200);
    store->Close();
    EXPECT_EQ(
        Call(*client, "POST", "/v1/session", json{{"deviceSecret", "store-error-device-02"}}.dump()).status,
        503);
    EXPECT_EQ(Call(*client, "POST", "/v1/scores",
                   json{{"board", "Ridge"}, {"score", 1}, {"runId", "run-store-1"}}.dump(),
                   session.body["token"].get<std::string>())
                  .status,
              503);
    Answer health = Call(*client, "GET", "/health");
    EXPECT_EQ(health.status, 503) << "health asks the store, so a balancer takes this instance out";
    EXPECT_EQ(health.body["ok"], false) << health.raw;
    auto scraped = client->Get("/metrics");
    ASSERT_TRUE(scraped);
    Scrape m = ParseScrape(scraped->body);
    EXPECT_EQ(m["snowline_store_errors_total"], 3);
    EXPECT_EQ(m["snowline_sessions_total{result=\"opened\"}"], 1);
    EXPECT_EQ(m["snowline_sessions_total{result=\"refused\"}"], 1);
    EXPECT_EQ(m[Refused("store_unavailable")], 1);
    EXPECT_EQ(m[Requests("/v1/scores", "POST", 503)], 1);
}

INSTANTIATE_TEST_SUITE_P(Stores, LeaderboardOperatorStores,
                         ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const ::testing::TestParamInfo<Backend>& i) {
                             return i.param == Backend::Sqlite ? std::string("Sqlite")
                                                               : std::string("Postgres");
                         });

} // namespace
} // namespace sl::test
