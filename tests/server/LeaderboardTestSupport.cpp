/*
 * Builds what the leaderboard's tests run against and takes it down again. OpenTestDatabase picks
 * a SQLite path or starts a PostgreSQL cluster, and the test opens the result as a store. The
 * server then runs either on a thread of the test process or as a child process; both ask for port
 * 0 and report the port the system gave them. Constructors do the starting and destructors the
 * stopping, so the order of declaration in a test decides what goes first. A cluster that cannot
 * start keeps the reason for a skip message, while a request without a JSON answer fails the test.
 */
#include "server/LeaderboardTestSupport.h"

#include "support/RunProcess.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace sl::test {
namespace {

constexpr int pgStartAttempts = 3;
constexpr time_t clientTimeoutSeconds = 10;

// Debian keeps each PostgreSQL version's programs in a versioned folder off PATH; 15 first.
std::string FindPostgresBin() {
    namespace fs = std::filesystem;
    const fs::path root = "/usr/lib/postgresql";
    if (fs::exists(root / "15/bin/initdb")) return (root / "15/bin").string();
    // With the error code, a missing folder gives an empty listing instead of an exception, and
    // the empty result then becomes the reason for a skip.
    std::error_code ec;
    std::string best;
    for (const auto& e : fs::directory_iterator(root, ec))
        if (fs::exists(e.path() / "bin/initdb") && e.path().string() > best) best = e.path().string();
    return best.empty() ? std::string() : best + "/bin";
}

} // namespace

// Binding to port 0 lets the kernel choose, and getsockname reads the choice back; 0 means
// failure. The socket is closed before returning, so the port is only likely, not certain, to be
// free when it is used.
int FreeLoopbackPort() {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    close(s);
    return port;
}

// Every step that fails sets why_ and returns, and ok() looks only at that. dir_ and started_
// record how far it got, for the destructor.
PostgresCluster::PostgresCluster() {
    bin_ = FindPostgresBin();
    if (bin_.empty()) {
        why_ =
            "PostgreSQL is not installed (no initdb under /usr/lib/postgresql; scripts/install-deps adds it)";
        return;
    }
    // A writable array, because mkdtemp puts the real name in place of the X's.
    char pattern[] = "/tmp/snowline-pg-XXXXXX";
    if (!mkdtemp(pattern)) {
        why_ = "cannot make a temporary folder for PostgreSQL";
        return;
    }
    dir_ = pattern;
    // mkdtemp makes a folder only its owner can enter, so root has to hand it over before the
    // postgres user can create the cluster in it.
    if (geteuid() == 0) {
        passwd* pw = getpwnam("postgres");
        if (!pw || chown(dir_.c_str(), pw->pw_uid, pw->pw_gid) != 0) {
            why_ = "running as root, and there is no postgres user to run PostgreSQL as";
            return;
        }
        asUser_ = "runuser -u postgres -- ";
    }
    // Trust authentication is why url() needs no password.
    std::string out = Run("initdb -A trust -U postgres -E UTF8 --locale=C -N -D " + dir_ + "/data");
    if (!out.empty()) {
        why_ = "initdb failed: " + out;
        return;
    }
    // Each try takes a new port. -w makes pg_ctl wait, up to 30 s, until the server accepts
    // connections, and -k puts its socket in the cluster's own folder, where its user may write.
    for (int attempt = 0; attempt < pgStartAttempts && !started_; ++attempt) {
        port_ = FreeLoopbackPort();
        // The port can be taken between the probe and the start, hence the retries.
        out =
            Run("pg_ctl -D " + dir_ + "/data -l " + dir_ + "/log -w -t 30 -o \"-p " + std::to_string(port_) +
                " -k " + dir_ + " -c listen_addresses=127.0.0.1 -c fsync=off\" start");
        started_ = out.empty();
    }
    if (!started_) why_ = "PostgreSQL did not start: " + out;
}

PostgresCluster::~PostgresCluster() {
    // Stopped before its files are removed. Fast mode ends open sessions instead of waiting for
    // clients to leave.
    if (started_) Run("pg_ctl -D " + dir_ + "/data -m fast -w stop");
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
}

// Empty on success, else the program's output.
std::string PostgresCluster::Run(const std::string& args) const {
    ProcessResult r = RunCommand(asUser_ + bin_ + "/" + args + " >/dev/null");
    // A program that fails without a word gives "exit code N", so an empty string can only mean
    // success.
    return r.code == 0 ? std::string() : r.output.empty() ? "exit code " + std::to_string(r.code) : r.output;
}

// Does nothing for a cluster that did not start. The first line of postmaster.pid is the process
// number. The postmaster gets the signal before its children are looked up, so on SIGSTOP it
// cannot start new ones during the search.
void PostgresCluster::Signal(int sig) const {
    if (!started_) return;
    std::ifstream pidFile(dir_ + "/data/postmaster.pid");
    pid_t postmaster = 0;
    pidFile >> postmaster;
    if (postmaster <= 0) return;
    kill(postmaster, sig);
    // Its backends and helpers: every process whose parent it is (field 4 of /proc/<pid>/stat).
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = e.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(e.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        // The program name in field 2 stands in parentheses and may itself hold spaces or
        // parentheses, so reading starts after the last one: "812 (postgres) S 800 ..." gives
        // state S and parent 800. A process that ended meanwhile gives empty text and is skipped.
        size_t close = text.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        pid_t parent = 0;
        if (std::sscanf(text.c_str() + close + 1, " %c %d", &state, &parent) == 2 && parent == postmaster)
            kill(std::atoi(name.c_str()), sig);
    }
}

std::string PostgresCluster::url() const {
    return "postgresql://postgres@127.0.0.1:" + std::to_string(port_) + "/postgres";
}

// The lambda changes the config before server_ is built from it, so the caller's host and port are
// overridden.
TestServer::TestServer(server::LeaderboardStore& store, server::ServerConfig config)
    : server_(store, [&] {
          config.host = "127.0.0.1";
          config.port = 0;
          return config;
      }()) {
    // Bound before the thread starts, so port() is ready when the constructor returns. If it fails
    // no thread is started, which the destructor allows for.
    if (!server_.Bind()) {
        ADD_FAILURE() << "the leaderboard server did not bind";
        return;
    }
    thread_ = std::thread([this] { server_.Run(); });
}

TestServer::~TestServer() {
    // Stop comes first, since the join waits for Run to return.
    server_.Stop();
    if (thread_.joinable()) thread_.join();
}

std::unique_ptr<httplib::Client> TestServer::Client() const {
    auto c = std::make_unique<httplib::Client>("127.0.0.1", port());
    c->set_connection_timeout(clientTimeoutSeconds);
    c->set_read_timeout(clientTimeoutSeconds);
    return c;
}

ServerProcess::ServerProcess(const std::vector<std::string>& args, const std::string& logFile)
    : logFile_(logFile) {
    std::vector<std::string> argv = {SNOWLINE_LEADERBOARD_BINARY, "--listen", "127.0.0.1:0"};
    argv.insert(argv.end(), args.begin(), args.end());
    pid_ = fork();
    if (pid_ == 0) {
        int fd = open(logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, STDERR_FILENO);
        dup2(fd, STDOUT_FILENO);
        // execv wants plain pointers ending in a null; they point into argv, which stays untouched
        // until the call.
        std::vector<char*> cargs;
        for (std::string& a : argv)
            cargs.push_back(a.data());
        cargs.push_back(nullptr);
        execv(cargs[0], cargs.data());
        _exit(127);
    }
    constexpr auto startPoll = std::chrono::milliseconds(5);
    constexpr int startPolls = 2000;
    const std::string marker = "listening on http";
    // Up to 2000 polls 5 ms apart, about 10 s. Past that port_ stays 0.
    for (int i = 0; i < startPolls && port_ == 0; ++i) {
        std::string log = Log();
        size_t at = log.find(marker);
        if (at != std::string::npos) {
            size_t colon = log.find(':', log.find("://", at) + 3);
            size_t end = log.find('\n', colon);
            if (colon != std::string::npos && end != std::string::npos) {
                port_ = std::atoi(log.substr(colon + 1, end - colon - 1).c_str());
                break;
            }
        }
        // The server ended before giving its port. This call has reaped it, so the number is
        // forgotten, or a later signal could hit another process that got the same one.
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = -1;
            break;
        }
        std::this_thread::sleep_for(startPoll);
    }
}

ServerProcess::~ServerProcess() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

void ServerProcess::Signal(int sig) {
    if (pid_ > 0) kill(pid_, sig);
}

// After SIGKILL, which is 9, this gives 137. The child is reaped once, so a second call gives -1.
int ServerProcess::Wait() {
    if (pid_ <= 0) return -1;
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string ServerProcess::Log() const {
    std::ifstream in(logFile_);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::unique_ptr<httplib::Client> ServerProcess::Client() const {
    auto c = std::make_unique<httplib::Client>("127.0.0.1", port_);
    c->set_connection_timeout(clientTimeoutSeconds);
    c->set_read_timeout(clientTimeoutSeconds);
    return c;
}

// Any method but POST is sent as a GET, without the body. With no answer at all the test fails and
// the status stays 0.
Answer Call(httplib::Client& client, const std::string& method, const std::string& path,
            const std::string& body, const std::string& token) {
    httplib::Headers headers;
    if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
    httplib::Result r = method == "POST" ? client.Post(path.c_str(), headers, body, "application/json")
                                         : client.Get(path.c_str(), headers);
    Answer a;
    if (!r) {
        ADD_FAILURE() << method << " " << path << " got no answer: " << httplib::to_string(r.error());
        return a;
    }
    a.status = r->status;
    a.raw = r->body;
    a.body = nlohmann::json::parse(r->body, nullptr, false);
    if (a.body.is_discarded())
        ADD_FAILURE() << method << " " << path << " answered " << a.status
                      << " with a body that is not JSON: " << r->body;
    return a;
}

// The caller holds the cluster through `pg` and must keep it as long as the database is in use.
// `why` is set only on failure, and SQLite leaves `pg` alone.
bool OpenTestDatabase(Backend backend, const TempDir& dir, std::unique_ptr<PostgresCluster>& pg,
                      std::string& db, std::string& why) {
    if (backend == Backend::Sqlite) {
        db = dir.str() + "/leaderboard.db";
        return true;
    }
    pg = std::make_unique<PostgresCluster>();
    if (!pg->ok()) {
        why = "PostgreSQL could not be started, so its half is skipped: " + pg->why();
        return false;
    }
    db = pg->url();
    return true;
}

} // namespace sl::test
