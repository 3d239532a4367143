/*
 * Chooses the leaderboard service the game talks to, keeps it alive with the engine, and opens the
 * database file and device secret behind it. CurrentLeaderboard builds the service on first use
 * from the config held in a host object, which InstallLeaderboard can replace. Requests pass
 * through ObservedLeaderboard to an HTTP or embedded service, and the answers are traced and
 * reworded on their way back. OpenLeaderboardFile checks the sqlite file before it is used, renews
 * a damaged one and falls back to a board in memory. DeviceSecret works on such a handle, whose
 * meta table UseFile creates, and mirrors the secret in the progress store.
 */
#include "online/LeaderboardService.h"

#include "engine/core/Component.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/store/Prefs.h"
#include "online/EmbeddedLeaderboard.h"
#include "online/HttpLeaderboard.h"
#include "online/LeaderBoard.h"
#include "online/PendingScores.h"
#include "online/ScoreOutbox.h"

#include <cstring>
#include <filesystem>
#include <random>
#include <sqlite3.h>

namespace sl {

namespace {

constexpr const char* kServiceObjectName = "LeaderboardService";
constexpr const char* kBoardKey = LeaderBoard::kBoardKey;
constexpr const char* kFileName = "leaderboard.db";
constexpr int kBusyTimeoutMs = 200; // another game on the same folder holds the file briefly
// Indexed by LeaderboardOp, as is the faults array, so the order here must follow the enum's
// values. ApplyFault matches the command line against the same words.
constexpr const char* kOpNames[4] = {"session", "name", "submit", "list"};

// Keeps the current engine's service in its persistent scene, so it lives until the engine goes and
// its worker (if any) is joined before the engine's queues are torn down.
class LeaderboardHost : public Component {
  public:
    unsigned framePhases() const override { return 0; }
    // Read when CurrentLeaderboard builds the service; changing it later has no effect on a
    // service that already exists, which is why InstallLeaderboard also drops that one.
    LeaderboardConfig config;
    std::unique_ptr<LeaderboardService> service;
    void OnDestroy() override { service.reset(); }
};

// Destroyed objects are passed over, so a host on its way out is not handed back and MakeHost
// creates a new one instead.
LeaderboardHost* FindHost(Engine& e) {
    for (auto& o : e.persistentScene().objects())
        if (!o->destroyed() && o->name() == kServiceObjectName)
            if (auto* h = o->GetComponent<LeaderboardHost>()) return h;
    return nullptr;
}

// Finds the host or creates it, so repeated calls share one config and one service. Without a
// persistent progress store dataDir stays empty, which OpenLeaderboardFile takes as a board in
// memory.
LeaderboardHost& MakeHost(Engine& e) {
    if (LeaderboardHost* h = FindHost(e)) return *h;
    GameObject& go = e.persistentScene().CreateObject(kServiceObjectName);
    LeaderboardHost& h = go.AddComponent<LeaderboardHost>();
    // By default the board lives beside the progress store.
    if (e.hasPrefs() && e.prefs().persistent())
        h.config.dataDir = std::filesystem::path(e.prefs().path()).parent_path().string();
    return h;
}

// Queues the answer on the engine instead of calling back at once, so the caller's request has
// returned before its callback runs. The answer is moved into the queued function and needs
// nothing from the caller's stack; an empty callback is accepted.
template <typename A> void PostAnswer(std::function<void(const A&)> done, A answer) {
    Engine::Get().Post([done = std::move(done), answer = std::move(answer)] {
        if (done) done(answer);
    });
}

// Applies the faults asked for on the command line and traces every answer, around either service.
class ObservedLeaderboard : public LeaderboardService {
  public:
    // The body must use inner_, since the parameter `inner` is empty after the move. Both signals
    // are passed on, so listeners can subscribe to this wrapper without knowing the inner service.
    // The handlers capture `this`, which is sound because this object owns inner_.
    ObservedLeaderboard(std::unique_ptr<LeaderboardService> inner, std::array<LeaderboardFault, 4> faults)
        : inner_(std::move(inner)), faults_(faults) {
        inner_->keptScoreSent.Add(nullptr, [this] { keptScoreSent.Invoke(); });
        inner_->scoreKept.Add(nullptr, [this](std::string runId) { scoreKept.Invoke(std::move(runId)); });
    }

    void StartGuestSession(std::function<void(const SessionAnswer&)> done) override {
        // The tracing happens when the answer arrives, not when the request is made, so the engine
        // is looked up inside the callback.
        auto traced = [done = std::move(done)](const SessionAnswer& a) {
            Trace& t = Engine::Get().trace;
            if (t.on()) {
                Trace::Line l = t.Begin("leaderboard").Str("op", "session").Bool("ok", a.ok);
                if (a.ok) l.Int("playerId", a.playerId);
                Errors(l, a).End();
            }
            Hand(done, a);
        };
        // Faulted moves from `traced` only on a path that returns true, so after false it is still
        // whole and can go to the inner service.
        if (Faulted(LeaderboardOp::Session, traced)) return;
        inner_->StartGuestSession(std::move(traced));
    }

    void SetPlayerName(const std::string& name, std::function<void(const NameAnswer&)> done) override {
        auto traced = [done = std::move(done), name](const NameAnswer& a) {
            Trace& t = Engine::Get().trace;
            if (t.on())
                Errors(t.Begin("leaderboard").Str("op", "name").Bool("ok", a.ok).Str("name", name), a).End();
            Hand(done, a);
        };
        if (Faulted(LeaderboardOp::Name, traced)) return;
        inner_->SetPlayerName(name, std::move(traced));
    }

    void SubmitScore(const std::string& memberId, int64_t score, const std::string& board,
                     const std::string& runId, std::function<void(const SubmitAnswer&)> done,
                     const std::string& record = {}) override {
        // The strings are captured by value because the answer can arrive after the caller's
        // references have gone.
        auto traced = [done = std::move(done), memberId, score, board](const SubmitAnswer& a) {
            Trace& t = Engine::Get().trace;
            if (t.on()) {
                // The run id is random per run: it stays out of the trace so replays compare equal.
                Trace::Line l = t.Begin("leaderboard")
                                    .Str("op", "submit")
                                    .Bool("ok", a.ok)
                                    .Str("board", board)
                                    .Str("memberId", memberId)
                                    .Int("score", score);
                if (a.ok)
                    l.Bool("accepted", a.accepted)
                        .Bool("duplicate", a.duplicate)
                        .Int("best", a.best)
                        .Int("rank", a.rank);
                // Traced apart from the accepted fields, since an answer that is not ok can still
                // mean the score was kept for later.
                if (a.kept) l.Bool("kept", true);
                Errors(l, a).End();
            }
            Hand(done, a);
        };
        if (Faulted(LeaderboardOp::Submit, traced)) return;
        inner_->SubmitScore(memberId, score, board, runId, std::move(traced), record);
    }

    void GetScores(const std::string& board, int count,
                   std::function<void(const ScoreListAnswer&)> done) override {
        auto traced = [done = std::move(done), board, count](const ScoreListAnswer& a) {
            Trace& t = Engine::Get().trace;
            if (t.on()) {
                Trace::Line l = t.Begin("leaderboard")
                                    .Str("op", "list")
                                    .Bool("ok", a.ok)
                                    .Str("board", board)
                                    .Int("count", count);
                if (a.ok) l.Int("entries", int64_t(a.entries.size()));
                Errors(l, a).End();
            }
            Hand(done, a);
        };
        if (Faulted(LeaderboardOp::List, traced)) return;
        inner_->GetScores(board, count, std::move(traced));
    }

    // Shares the op name and the fault setting with GetScores: a rule such as list=fail hits both.
    // In the trace the `own` field tells the two apart.
    void GetOwnRank(const std::string& board, std::function<void(const RankAnswer&)> done) override {
        auto traced = [done = std::move(done), board](const RankAnswer& a) {
            Trace& t = Engine::Get().trace;
            if (t.on()) {
                Trace::Line l = t.Begin("leaderboard")
                                    .Str("op", "list")
                                    .Bool("ok", a.ok)
                                    .Str("board", board)
                                    .Bool("own", true);
                // An ok answer may still carry no rank; then neither rank nor score is traced.
                if (a.ok && a.ranked) l.Int("rank", a.rank).Int("score", a.score);
                Errors(l, a).End();
            }
            Hand(done, a);
        };
        if (Faulted(LeaderboardOp::List, traced)) return;
        inner_->GetOwnRank(board, std::move(traced));
    }

  private:
    // The game logs its words followed directly by the error text, so the text brings its own colon.
    template <typename A> static void Hand(const std::function<void(const A&)>& done, const A& a) {
        // Callers may pass no callback; the answer has been traced by then, so nothing is lost.
        if (!done) return;
        if (a.ok || a.error.empty()) return done(a);
        // The answer is const and shared, so the wording is changed on a copy: "timed out" becomes
        // ": timed out". The trace line was written before this and keeps the plain text. An empty
        // error stays empty, without a lone colon.
        A said = a;
        said.error = ": " + a.error;
        done(said);
    }
    static Trace::Line& Errors(Trace::Line& l, const LeaderboardAnswer& a) {
        if (a.offline) l.Bool("offline", true);
        if (!a.ok) l.Str("error", a.error);
        return l;
    }
    // Lets a line built in a single expression be passed directly. Inside, `l` has a name and is
    // therefore an lvalue, so the call goes to the overload above and does not recurse.
    static Trace::Line& Errors(Trace::Line&& l, const LeaderboardAnswer& a) { return Errors(l, a); }

    // A `fail` fault answers at once (in the next callback phase); `never` drops the request.
    template <typename F> bool Faulted(LeaderboardOp op, F& done) {
        // True means the request has been dealt with here and must not reach the inner service.
        // For `never` nothing more happens, so the caller's callback is not run.
        LeaderboardFault f = faults_[size_t(op)];
        if (f == LeaderboardFault::None) return false;
        if (f == LeaderboardFault::Fail) {
            using A = std::decay_t<typename FirstArg<decltype(&F::operator())>::type>;
            // A default answer with just the error text filled in. It goes through the traced
            // callback, so a forced failure is traced and worded like a real one.
            A a;
            a.error = std::string("the leaderboard is set to fail (--leaderboard-fault ") +
                      kOpNames[size_t(op)] + "=fail)";
            PostAnswer<A>(std::function<void(const A&)>(std::move(done)), std::move(a));
        }
        return true;
    }
    // Works out the answer type from a callback's call operator: for a lambda taking const
    // SubmitAnswer& it yields that reference, which Faulted decays to SubmitAnswer. It matches a
    // const operator returning void with one parameter, so a mutable or generic lambda would not
    // compile here.
    template <typename M> struct FirstArg;
    template <typename C, typename A> struct FirstArg<void (C::*)(A) const> { using type = A; };

    std::unique_ptr<LeaderboardService> inner_;
    std::array<LeaderboardFault, 4> faults_;
};

} // namespace

const char* LeaderboardOpName(LeaderboardOp op) {
    return kOpNames[size_t(op)];
}

// Parses one OP=fail|never rule. For "submit=fail", eq is 6, op is "submit" (index 2) and what is
// "fail", so faults[2] becomes Fail. A later rule for the same operation replaces the earlier one,
// and a rejected rule leaves the faults as they were.
bool LeaderboardConfig::ApplyFault(std::string_view rule, std::string& error) {
    size_t eq = rule.find('=');
    // Without '=' the substr up to npos takes the whole rule as op and `what` stays empty, which
    // ends in the error below.
    std::string_view op = rule.substr(0, eq), what = eq == std::string_view::npos ? "" : rule.substr(eq + 1);
    int index = -1;
    for (int i = 0; i < 4; ++i)
        if (op == kOpNames[i]) index = i;
    LeaderboardFault f = what == "fail"    ? LeaderboardFault::Fail
                         : what == "never" ? LeaderboardFault::Never
                                           : LeaderboardFault::None;
    if (index < 0 || f == LeaderboardFault::None) {
        error = "--leaderboard-fault takes OP=fail|never with OP one of session, name, submit, list; not '" +
                std::string(rule) + "'";
        return false;
    }
    faults[size_t(index)] = f;
    return true;
}

std::unique_ptr<LeaderboardService> MakeLeaderboard(const LeaderboardConfig& config) {
    std::unique_ptr<LeaderboardService> inner;
    if (!config.url.empty()) inner = MakeHttpLeaderboard(config.url, config.dataDir);
    // Reached when no address is configured and also when MakeHttpLeaderboard gives back null, so
    // the wrapper has a service to call in either case.
    if (!inner) inner = std::make_unique<EmbeddedLeaderboard>(config.dataDir);
    return std::make_unique<ObservedLeaderboard>(std::move(inner), config.faults);
}

// Built lazily, so InstallLeaderboard can run first and settle the config without a service being
// made and thrown away. The reference is good until the host is destroyed or InstallLeaderboard is
// called again.
LeaderboardService& CurrentLeaderboard() {
    LeaderboardHost& h = MakeHost(Engine::Get());
    if (!h.service) {
        h.service = MakeLeaderboard(h.config);
        Engine& e = Engine::Get();
        if (e.hasPrefs()) {
            Prefs* prefs = &e.prefs();
            // Subscribed before TakeOver hands over the old runs, so a scoreKept signal raised
            // during that call already clears its pending entry. The other order could leave such
            // an entry in the store.
            h.service->scoreKept.Add(&h, [prefs](std::string runId) { PendingScores::Clear(*prefs, runId); });
            // Runs whose end was stored but whose score the service never got (the game was killed).
            PendingScores::TakeOver(*prefs, *h.service, kBoardKey);
        }
    }
    return *h.service;
}

void InstallLeaderboard(const LeaderboardConfig& config) {
    LeaderboardHost& h = MakeHost(Engine::Get());
    LeaderboardConfig c = config;
    // An empty folder means "keep the present one", which is the progress store's folder unless an
    // earlier install changed it.
    if (c.dataDir.empty()) c.dataDir = h.config.dataDir;
    // The old service goes at once, while the new one is made by the next CurrentLeaderboard call.
    // References handed out earlier are invalid from here on.
    h.service.reset();
    h.config = c;
}

namespace {

constexpr const char* kSecretKey = "deviceSecret";
constexpr size_t kSecretMinChars = 32;
// The copy of the device secret in the progress store, which never traces or logs its value.
constexpr const char* kSecretCopyKey = "leaderboardDeviceKey";

enum class FileState { Ok, Damaged, Unavailable };

// Whether an error says the file itself is bad (set aside) or only that it cannot be used right now.
FileState Classify(int rc) {
    // The low byte of an extended sqlite code is its primary code: SQLITE_IOERR_READ is 266, and
    // 266 & 0xff is 10, SQLITE_IOERR. Masking lets one case cover the whole family.
    switch (rc & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_NOMEM:
    case SQLITE_INTERRUPT:
    case SQLITE_FULL:
    case SQLITE_PERM:
    case SQLITE_AUTH:
    case SQLITE_READONLY:
    case SQLITE_IOERR:
        return FileState::Unavailable;
    default:
        return FileState::Damaged;
    }
}

// Opens the file and reads it through; `why` says what is wrong with it. `db` is left open for the
// caller once the file could be opened at all, else null.
FileState OpenChecked(const std::string& path, sqlite3*& db, std::string& why) {
    // The error_code overload reports trouble without throwing. On the early return below `db` is
    // not touched, so callers must pass it in as null.
    std::error_code ec;
    const std::filesystem::file_status st = std::filesystem::status(path, ec);
    if (std::filesystem::exists(st) && !std::filesystem::is_regular_file(st)) {
        why = "a folder or other non-file is in its place";
        return FileState::Damaged;
    }
    // Taken before the open, because SQLITE_OPEN_CREATE may create the file. When nothing was
    // there, a failed open counts as Unavailable: there is no file to set aside.
    const bool existed = std::filesystem::exists(st);
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        // sqlite usually returns a handle even when the open fails, and it must still be closed.
        // The message is copied into `why` first, as it belongs to that handle.
        why = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close(db);
        db = nullptr;
        return existed ? Classify(rc) : FileState::Unavailable;
    }
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    sqlite3_stmt* q = nullptr;
    // sqlite reads little or nothing of the file on opening, so a file that is no database at all
    // is found out here. quick_check returns the single row "ok" for a sound file and otherwise
    // rows of problems, of which the first is reported.
    rc = sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &q, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_step(q);
    FileState state = FileState::Ok;
    if (rc == SQLITE_ROW) {
        const auto* result = reinterpret_cast<const char*>(sqlite3_column_text(q, 0));
        if (!result || std::string_view(result) != "ok") {
            why = std::string("its contents are damaged: ") + (result ? result : "no check result");
            state = FileState::Damaged;
        }
    } else {
        why = sqlite3_errmsg(db);
        state = Classify(rc);
    }
    // Must come after the result and error text have been copied, and before the caller closes the
    // handle: sqlite3_close refuses while a statement is open. Finalizing null does nothing.
    sqlite3_finalize(q);
    return state;
}

// The device secret kept in a file, if it can be read.
std::optional<std::string> ReadSecret(sqlite3* db) {
    // This also runs on damaged files. A missing meta table, a failed read or a value under 32
    // characters all give no secret, and the caller then looks elsewhere or makes a new one.
    sqlite3_stmt* st = nullptr;
    std::optional<std::string> secret;
    if (sqlite3_prepare_v2(db, "SELECT value FROM meta WHERE key=?", -1, &st, nullptr) == SQLITE_OK) {
        sqlite3_bind_text(st, 1, kSecretKey, -1, SQLITE_STATIC);
        if (sqlite3_step(st) == SQLITE_ROW)
            if (const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, 0)))
                if (std::strlen(t) >= kSecretMinChars) secret = t;
    }
    sqlite3_finalize(st);
    return secret;
}

// Needs the meta table, so UseFile must have run on this handle. The table's primary key makes the
// insert replace an older secret instead of adding a second row.
void StoreSecret(sqlite3* db, const std::string& secret) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO meta(key, value) VALUES(?, ?)", -1, &st, nullptr) ==
        SQLITE_OK) {
        sqlite3_bind_text(st, 1, kSecretKey, -1, SQLITE_STATIC);
        // SQLITE_TRANSIENT has sqlite copy the text, so the statement does not depend on the
        // caller's string; the key above is a constant and needs no copy.
        sqlite3_bind_text(st, 2, secret.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(st) != SQLITE_DONE)
            Log::Warn("The leaderboard could not store this device's key: %s", sqlite3_errmsg(db));
    }
    sqlite3_finalize(st);
}

// Can be run again on the same file, as the table is created just when missing. The timeout is set
// here too because a handle from OpenInMemory has not been through OpenChecked.
void UseFile(sqlite3* db) {
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    sqlite3_exec(db,
                 "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                 "CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value TEXT NOT NULL);",
                 nullptr, nullptr, nullptr);
}

// The board lives in this one connection and vanishes when it is closed. Null means sqlite could
// not open even that.
sqlite3* OpenInMemory() {
    sqlite3* db = nullptr;
    if (sqlite3_open(":memory:", &db) != SQLITE_OK) {
        sqlite3_close(db);
        return nullptr;
    }
    UseFile(db);
    return db;
}

// Sets a damaged file aside and starts a new one in its place, carrying over what can still be read of
// it: this device's key (so the player stays the same player) and the scores kept to send later.
sqlite3* RenewDamaged(const std::string& path, sqlite3* damaged, const std::string& why) {
    std::optional<std::string> secret;
    std::vector<KeptScore> kept;
    bool keptRead = false;
    // `damaged` is null when the file could not be opened or a folder is in its place; then
    // nothing can be rescued and keptRead stays false.
    if (damaged) {
        secret = ReadSecret(damaged);
        keptRead = ScoreOutbox::Read(damaged, kept);
    }
    // The rescue has to be finished by now, and the handle is closed before the move because some
    // platforms refuse to rename an open file. Closing null does nothing.
    sqlite3_close(damaged);

    std::string error;
    const std::string aside = Prefs::MoveAside(path, error);
    sqlite3* db = nullptr;
    std::string whyNew;
    if (aside.empty()) {
        Log::Warn("The leaderboard file %s cannot be read (%s) and could not be moved aside (%s); it was "
                  "left as it is, and this run keeps the board in memory only.",
                  path.c_str(), why.c_str(), error.c_str());
        db = OpenInMemory();
    } else if (OpenChecked(path, db, whyNew) != FileState::Ok) {
        Log::Warn("The leaderboard file %s could not be made anew (%s); this run keeps the board in memory "
                  "only.",
                  path.c_str(), whyNew.c_str());
        // OpenChecked may have left the new file open despite the failed check, so it is closed
        // before the variable is reused.
        sqlite3_close(db);
        db = OpenInMemory();
    } else {
        UseFile(db);
    }
    if (!db) return nullptr;
    // Done for the in-memory board as well, so this run keeps the same player and the kept scores
    // even when no file could be made.
    if (secret) StoreSecret(db, *secret);
    ScoreOutbox outbox(db);
    for (const KeptScore& k : kept)
        outbox.Keep(k);
    // The failed move has already been logged above, and the message below would name a file that
    // does not exist.
    if (aside.empty()) return db;

    std::string carried;
    if (!keptRead)
        carried = "the scores it kept to send later could not be read and are lost";
    else if (kept.empty())
        carried = "it kept no scores to send later";
    else
        carried = std::to_string(kept.size()) + " score(s) it kept to send later are carried over";
    Log::Warn("The leaderboard file %s cannot be read (%s). It was kept as %s and a new one is started: %s, "
              "and %s.",
              path.c_str(), why.c_str(), aside.c_str(), carried.c_str(),
              secret ? "this device keeps its player" : "this device starts as a new player");
    return db;
}

} // namespace

// Returns an open handle that the caller must close, or null when even the in-memory board fails.
// A damaged file is replaced, one that is merely busy is kept, and one that will not open is left
// alone for this run.
sqlite3* OpenLeaderboardFile(const std::string& dataDir) {
    if (dataDir.empty()) return OpenInMemory();
    std::error_code ec;
    // A failure here is not handled on its own: if the folder is missing, opening the file fails
    // next and gives the reason.
    std::filesystem::create_directories(dataDir, ec);
    const std::string path = (std::filesystem::path(dataDir) / kFileName).string();
    sqlite3* db = nullptr;
    std::string why;
    switch (OpenChecked(path, db, why)) {
    case FileState::Ok:
        UseFile(db);
        return db;
    case FileState::Damaged:
        return RenewDamaged(path, db, why);
    case FileState::Unavailable:
        break;
    }
    if (!db) {
        Log::Warn("The leaderboard file %s cannot be opened (%s); this run keeps the board in memory only.",
                  path.c_str(), why.c_str());
        return OpenInMemory();
    }
    // Held by another program for now: used as it is, never set aside.
    Log::Warn("The leaderboard file %s cannot be used right now (%s).", path.c_str(), why.c_str());
    UseFile(db);
    return db;
}

// Looks in the file first, then in the progress store's copy, and makes a new secret last, so the
// file wins when the two differ. Either argument may be null; with both null each call gives a
// different secret.
std::string DeviceSecret(sqlite3* db, Prefs* copy) {
    std::optional<std::string> kept = db ? ReadSecret(db) : std::nullopt;
    const std::string copied = copy ? copy->GetString(kSecretCopyKey) : std::string();
    std::string secret;
    if (kept) {
        secret = *kept;
    } else if (copied.size() >= kSecretMinChars) {
        // The leaderboard file was made anew (it was damaged or lost): the player stays the same player.
        secret = copied;
        if (db) StoreSecret(db, secret);
        Log::Info("Leaderboard: this device's key was taken back from the progress store; the player keeps "
                  "their place on the server");
    } else {
        // Two ids of 32 hex digits make 64 characters, well above kSecretMinChars, so the secret
        // is accepted when it is read back.
        secret = NewRunId() + NewRunId();
        if (db) StoreSecret(db, secret);
    }
    // Brings the copy in line with the secret in use and skips the write when they already match.
    // On a first run the copy is empty and the new secret is written, ready for the day the file
    // has to be made anew.
    if (copy && copied != secret) copy->SetSecretString(kSecretCopyKey, secret);
    return secret;
}

// Builds 32 lowercase hex digits at 4 random bits apiece, 128 bits in all, so ids need no central
// counter to stay distinct in practice.
std::string NewRunId() {
    // Not the game's generator: a run id must not change the seeded course.
    static std::random_device device;
    std::uniform_int_distribution<uint32_t> digit(0, 15);
    std::string id(32, '0');
    for (char& c : id)
        c = "0123456789abcdef"[digit(device)];
    return id;
}

} // namespace sl
