/*
 * Turns the command line and an optional config file into one ServerOptions, then checks on
 * request that the files and the address it names can be used. Parse collects the command-line
 * settings, applies the config file, and applies the collected settings last so that they win.
 * Both sources go through Apply, which holds the range and meaning of each setting. The first
 * problem stops the work and is left as text in the error field, so callers look there before
 * using the rest. CheckResources is a separate, later step, because it touches the file system and
 * loads the TLS files.
 */
#include "server/ServerOptions.h"

#include "server/Secrets.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <libpq-fe.h>
#include <map>
#include <openssl/ssl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sl::server {
namespace {

// The limits here are written out again in Apply's messages, so a change has to be made in both
// places.
constexpr int maxThreads = 1024;
// Deadlines and timeouts are given in seconds, fractions allowed, up to an hour.
constexpr double secondsMax = 3600;
constexpr double connectionsMax = 1000000;
constexpr double sessionsPerPlayerMax = 10000;
constexpr double kReplayQueueWaitSeconds = 3; // beyond a replay's own deadline, for its turn
// Far beyond any real config file; a larger one is a mistake (a database given by accident).
constexpr size_t configMaxBytes = 1 << 20;

// The settings that take a value, by the name the config file uses; the command line adds "--".
constexpr const char* settingNames[] = {"listen",           "db",
                                        "tls-cert",         "tls-key",
                                        "threads",          "rate-address",
                                        "rate-player",      "new-players",
                                        "request-deadline", "tls-handshake-deadline",
                                        "idle-timeout",     "store-deadline",
                                        "pool-wait",        "statement-timeout",
                                        "max-connections",  "sessions-per-player",
                                        "replay-threads",   "replay-deadline"};

// Must be asked before Apply, which reports no error for a name it does not know. A new setting
// therefore needs an entry in the list above and a branch in Apply; with the entry alone it would
// be accepted and ignored.
bool IsSetting(const std::string& name) {
    for (const char* s : settingNames)
        if (name == s) return true;
    return false;
}

// The number must reach to the end of the text, so "5s" is refused. Infinity and NaN fail the
// range test, since comparisons with NaN are false. `out` is written even when the result is
// false, so callers pass a scratch variable rather than the setting itself.
bool ParseNumber(const std::string& text, double low, double high, double& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    return end && *end == '\0' && out >= low && out <= high;
}

// A duration in seconds, more than none; whole milliseconds from here on.
bool ParseSeconds(const std::string& text, std::chrono::milliseconds& out) {
    double s = 0;
    // Anything under one millisecond is refused, as it could otherwise be rounded to a timeout of
    // zero. 0.0005 gives 0.5 and fails; 0.001 is the lowest value the messages offer.
    if (!ParseNumber(text, 0, secondsMax, s) || !(s * 1000 >= 1)) return false;
    // Adding 0.5 before the cut rounds to the nearest millisecond: 0.0016 s becomes 1.6, then 2.1,
    // then 2 ms. `out` is left alone on failure, so a setting keeps its default.
    out = std::chrono::milliseconds(static_cast<int64_t>(s * 1000 + 0.5));
    return true;
}

// The range test runs first, and && keeps a number outside it from reaching the cast, which would
// be undefined for a value too large for the integer type.
bool ParseWhole(const std::string& text, double low, double high, double& out) {
    return ParseNumber(text, low, high, out) && out == static_cast<int64_t>(out);
}

// HOST:PORT, with an IPv6 host in brackets ([::1]:8080).
bool ParseListen(const std::string& text, std::string& host, int& port) {
    // The last colon separates the port, since an IPv6 host has colons of its own. "[::1]:8080"
    // splits into "[::1]" and "8080", and the brackets are then dropped to leave "::1".
    size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) return false;
    host = text.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    double p = 0;
    // The host is tested after the brackets are gone, so "[]:80" is refused as empty. Port 0 is
    // allowed and, as the usage text says, picks a free one.
    if (host.empty() || !ParseNumber(text.substr(colon + 1), 0, 65535, p) || p != static_cast<int>(p))
        return false;
    port = static_cast<int>(p);
    return true;
}

// The carriage return is among the trimmed characters, so config files with Windows line ends read
// the same as others.
std::string Trimmed(const std::string& s) {
    const char* space = " \t\r\f\v";
    size_t first = s.find_first_not_of(space);
    // Text that is all space has to leave here, because substr would throw on a start of npos.
    if (first == std::string::npos) return std::string();
    return s.substr(first, s.find_last_not_of(space) - first + 1);
}

// A key is shown back to the operator only when it looks like one, so a stray line holding an
// address with a password is never echoed.
bool LooksLikeKey(const std::string& key) {
    // Refuses a line such as "= 5", which has a value but no name.
    if (key.empty()) return false;
    for (char c : key)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
              c == '_'))
            return false;
    return true;
}

// Applies one setting; `shown` is how the operator wrote its name ("--listen" or "listen"). Returns
// what is wrong with the value, or empty.
std::string Apply(ServerOptions& o, const std::string& name, const std::string& shown, const std::string& v) {
    // Holds the parsed number until it has passed its checks; only then is it copied into the
    // options. A second call for the same name simply overwrites the first, which is how the
    // command line overrides the file.
    double n = 0;
    if (name == "listen") {
        if (!ParseListen(v, o.config.host, o.config.port)) return shown + " needs HOST:PORT, not '" + v + "'";
    } else if (name == "db") {
        // Only emptiness is checked at this point. Whether the text is a usable path or address is
        // for CheckResources to find out.
        if (v.empty()) return shown + " needs a file path or a postgresql:// address";
        o.db = v;
    } else if (name == "tls-cert") {
        if (v.empty()) return shown + " needs the path of a PEM certificate chain";
        o.config.tlsCert = v;
    } else if (name == "tls-key") {
        if (v.empty()) return shown + " needs the path of a PEM private key";
        o.config.tlsKey = v;
    } else if (name == "threads") {
        // A fraction such as 2.5 fails because it differs from its whole part. The range test
        // comes first, so the cast sees only values that fit an int.
        if (!ParseNumber(v, 1, maxThreads, n) || n != static_cast<int>(n))
            return shown + " needs a whole number from 1 to 1024";
        o.config.threads = static_cast<int>(n);
    } else if (name == "replay-threads") {
        if (!ParseNumber(v, 1, maxThreads, n) || n != static_cast<int>(n))
            return shown + " needs a whole number from 1 to 1024";
        o.config.replay.threads = static_cast<int>(n);
    } else if (name == "replay-deadline") {
        if (!ParseNumber(v, 0.001, 3600, n)) return shown + " needs a number of seconds from 0.001 to 3600";
        // A request waits for its replay's turn as well as for the replay itself.
        o.config.replay.maxSecondsPerRun = n;
        // With a deadline of 2 the request waits up to 5 seconds: 2 for the replay and 3 for its
        // turn. The two fields are set together so that the wait stays the longer one.
        o.config.replay.waitSeconds = n + kReplayQueueWaitSeconds;
    } else if (name == "rate-address") {
        if (!ParseNumber(v, 0, 1e9, n)) return shown + " needs a number of requests a second";
        o.config.api.addressPerSecond = n;
        // The burst follows the rate, so it cannot be set on its own: a rate of 50 allows bursts
        // of 100, and 0 makes both zero.
        o.config.api.addressBurst = 2 * n;
    } else if (name == "rate-player") {
        if (!ParseNumber(v, 0, 1e9, n)) return shown + " needs a number of requests a second";
        o.config.api.playerPerSecond = n;
        // Players get a larger factor than addresses: a rate of 5 allows bursts of 20.
        o.config.api.playerBurst = 4 * n;
    } else if (name == "new-players") {
        if (!ParseNumber(v, 0, 1e9, n)) return shown + " needs a number of new players an hour";
        o.config.api.newPlayersPerHour = n;
    } else if (name == "max-connections") {
        if (!ParseWhole(v, 1, connectionsMax, n)) return shown + " needs a whole number from 1 to 1000000";
        o.config.maxConnections = static_cast<size_t>(n);
    } else if (name == "sessions-per-player") {
        if (!ParseWhole(v, 1, sessionsPerPlayerMax, n))
            return shown + " needs a whole number from 1 to 10000";
        o.store.sessionsPerPlayer = static_cast<int>(n);
    } else {
        // The duration settings differ only in where they are stored, so the name picks the field
        // and one parse serves them all. A name that matches none leaves a null pointer and is
        // passed over without an error.
        std::chrono::milliseconds* d = name == "request-deadline"         ? &o.config.requestDeadline
                                       : name == "tls-handshake-deadline" ? &o.config.tlsHandshakeDeadline
                                       : name == "idle-timeout"           ? &o.config.keepAliveIdle
                                       : name == "store-deadline"         ? &o.config.storeDeadline
                                       : name == "pool-wait"              ? &o.store.connectionWait
                                       : name == "statement-timeout"      ? &o.store.statementTimeout
                                                                          : nullptr;
        if (d && !ParseSeconds(v, *d)) return shown + " needs a number of seconds from 0.001 to 3600";
    }
    return std::string();
}

// The whole file, or false with the reason in `error`.
bool ReadConfigFile(const std::string& path, std::string& text, std::string& error) {
    // The file is opened first and examined through its descriptor, so the type and size tests
    // concern the very file that is then read, even if the path is replaced meanwhile.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot read the config file " + path + ": " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<size_t>(st.st_size) > configMaxBytes) {
        error = "cannot read the config file " + path + ": " +
                (S_ISREG(st.st_mode) ? "larger than 1 MiB" : "not a regular file");
        close(fd);
        return false;
    }
    char buffer[4096];
    for (;;) {
        ssize_t got = read(fd, buffer, sizeof buffer);
        // A signal that arrives during the read is not a failure; the read is tried again.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            error = "cannot read the config file " + path + ": " + std::strerror(errno);
            close(fd);
            return false;
        }
        if (got == 0) break;
        // A read may return less than was asked for, so pieces are added until a read gives 0, the
        // end of the file. The text is appended to what the caller passed, which should be empty.
        text.append(buffer, static_cast<size_t>(got));
    }
    close(fd);
    return true;
}

// Applies the `key = value` lines of the config file; the first problem, with its file and line,
// goes to o.error.
void ApplyConfigFile(ServerOptions& o) {
    std::string text;
    if (!ReadConfigFile(o.configFile, text, o.error)) return;
    // Remembers the line on which each key was first set. Setting a key twice in the file is an
    // error, whereas on the command line a later option replaces an earlier one.
    std::map<std::string, int> seenOnLine;
    int lineNumber = 0;
    for (size_t start = 0; start < text.size() && o.error.empty();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = Trimmed(text.substr(start, end - start));
        // Steps past the newline. For a last line without one, this puts start beyond the end of
        // the text and the loop finishes.
        start = end + 1;
        // Counted before blank and comment lines are skipped, so the number in a message matches
        // what an editor shows.
        ++lineNumber;
        const std::string where = o.configFile + ":" + std::to_string(lineNumber) + ": ";
        // A # starts a comment only at the beginning of a line; later in a line it is part of the
        // value.
        if (line.empty() || line[0] == '#') continue;
        size_t eq = line.find('=');
        // Without an equals sign this takes the whole line as the key, and the next test turns it
        // away before eq is used again. Only the first equals sign splits, so a value may hold
        // more of them, as a database address with parameters does.
        std::string key = Trimmed(line.substr(0, eq));
        if (eq == std::string::npos || !LooksLikeKey(key)) {
            o.error = where + "expected a line of the form key = value";
        } else if (!IsSetting(key)) {
            // The key can be quoted in this message only because LooksLikeKey has already passed
            // it. Keep that test ahead of the ones that show the key.
            o.error = where + "unknown key '" + key + "'";
        } else if (auto seen = seenOnLine.find(key); seen != seenOnLine.end()) {
            o.error =
                where + "'" + key + "' is set again (first on line " + std::to_string(seen->second) + ")";
        } else if (std::string why = Apply(o, key, key, Trimmed(line.substr(eq + 1))); !why.empty()) {
            o.error = where + why;
        }
        seenOnLine.emplace(key, lineNumber);
    }
}

// Really opens the file instead of looking at its permission bits, so the answer is the system's
// own for this process, with its reason in `why`.
bool Readable(const std::string& path, std::string& why) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        why = std::strerror(errno);
        return false;
    }
    close(fd);
    return true;
}

std::string CheckTls(const std::string& cert, const std::string& key) {
    std::string why;
    // Both files are opened before OpenSSL sees them, so a missing file or a permission problem is
    // reported as such and not as bad PEM.
    if (!Readable(cert, why)) return "cannot read the TLS certificate " + cert + ": " + why;
    if (!Readable(key, why)) return "cannot read the TLS key " + key + ": " + why;
    // This context exists only for the check. It is freed below whichever of the tests fails, so a
    // new test should join the chain and not return early.
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    if (!ctx) return "cannot set up TLS";
    // The key first: loaded after a certificate, a key of another would be refused as if not PEM.
    std::string problem;
    if (SSL_CTX_use_PrivateKey_file(ctx, key.c_str(), SSL_FILETYPE_PEM) != 1)
        problem = "the TLS key " + key + " is not a PEM private key";
    else if (SSL_CTX_use_certificate_chain_file(ctx, cert.c_str()) != 1)
        problem = "the TLS certificate " + cert + " is not a PEM certificate chain";
    else if (SSL_CTX_check_private_key(ctx) != 1)
        problem = "the TLS key " + key + " does not belong to the certificate " + cert;
    SSL_CTX_free(ctx);
    return problem;
}

// A path with its "." and ".." parts and any trailing "/" taken out.
std::filesystem::path Normal(const std::filesystem::path& path) {
    // Works on the text alone and follows no links. "/a/b/../c/" becomes "/a/c/", which has no
    // file name, so its parent "/a/c" is returned. The root has no file name either and is kept as
    // it is.
    std::filesystem::path n = path.lexically_normal();
    return n.has_filename() || n == n.root_path() ? n : n.parent_path();
}

std::string CheckSqlitePath(const std::string& path, const std::string& stateDir, std::string& note) {
    namespace fs = std::filesystem;
    // SQLite gives these two forms a meaning of their own, an in-memory database and a URI, so the
    // folder checks below would not apply to them.
    if (path == ":memory:" || path.rfind("file:", 0) == 0) return "db needs the path of a SQLite file";
    fs::path folder = fs::path(path).parent_path();
    // A bare file name has no parent part, and it is the current folder that has to be checked.
    if (folder.empty()) folder = ".";
    std::error_code ec;
    const fs::file_status status = fs::status(folder, ec);
    // Absence is handled before ec is looked at, so a missing folder gets its own message and its
    // one exception, apart from a folder that cannot be examined.
    if (status.type() == fs::file_type::not_found) {
        // On a fresh install the service's state folder is made by systemd only when the service
        // first starts; it stands in for it here as long as the folder it goes in is there.
        const fs::path state = Normal(stateDir);
        // The exception holds only for an absolute folder equal to the state folder after both are
        // normalised. With no state folder given it never applies.
        if (!state.empty() && folder.is_absolute() && Normal(folder) == state &&
            fs::is_directory(state.parent_path(), ec)) {
            // An empty return means no problem, so this case passes the check and the note alone
            // tells the operator about it.
            note = "the folder of the SQLite file, " + state.string() +
                   ", does not exist yet: systemd makes it, as the service's state folder, when the "
                   "service first starts";
            return std::string();
        }
        return "the folder of the SQLite file, " + folder.string() + ", does not exist";
    }
    if (ec) return "cannot look at the folder of the SQLite file, " + folder.string() + ": " + ec.message();
    if (!fs::is_directory(status))
        return "the folder of the SQLite file, " + folder.string() + ", is not a folder";
    // The store writes its write-ahead log beside the file, so the folder must take new files.
    if (access(folder.c_str(), W_OK | X_OK) != 0)
        return "the folder of the SQLite file, " + folder.string() +
               ", is not writable: " + std::strerror(errno);
    // A database file that is not there yet is no problem. One that exists must allow both reading
    // and writing.
    if (fs::exists(path, ec) && access(path.c_str(), R_OK | W_OK) != 0)
        return "the SQLite file " + path + " is not readable and writable: " + std::strerror(errno);
    return std::string();
}

std::string CheckPostgresAddress(const std::string& db) {
    char* error = nullptr;
    // Only takes the address apart and does not connect, so a host that is down does not fail the
    // check.
    PQconninfoOption* options = PQconninfoParse(db.c_str(), &error);
    std::string problem;
    if (!options) {
        // libpq may leave the error unset when it runs out of memory, hence the fallback text.
        std::string why = error ? Trimmed(error) : std::string("out of memory");
        // The address and libpq's reason both go through Redact, because the reason can quote
        // parts of the address, password included.
        problem = "the PostgreSQL address " + Secrets::Redact(db, db) +
                  " does not parse: " + Secrets::Redact(why, db);
    }
    // libpq checks a port only when it connects; a typo there is the likeliest mistake in an address.
    for (PQconninfoOption* o = options; o && o->keyword && problem.empty(); ++o) {
        // The list has an entry for each parameter libpq knows, and those the address does not
        // give have no value.
        if (std::string(o->keyword) != "port" || !o->val) continue;
        std::string ports = o->val;
        // libpq accepts several ports separated by commas, one for each host. "5432,5433" is read
        // as 0 to 4 and then 5 to 9, after which start is 10, past the length of 9, and the loop
        // ends.
        for (size_t start = 0; start <= ports.size() && problem.empty();) {
            // When no comma is left, find returns npos, and min turns that into the end of the
            // text.
            size_t end = std::min(ports.find(',', start), ports.size());
            double n = 0;
            if (!ParseNumber(ports.substr(start, end - start), 1, 65535, n) || n != static_cast<int>(n))
                problem =
                    "the PostgreSQL address " + Secrets::Redact(db, db) + " has a port that is not a number";
            start = end + 1;
        }
    }
    // Both belong to this function and are released on the single way out, so problems above are
    // stored rather than returned at once.
    if (error) PQfreemem(error);
    if (options) PQconninfoFree(options);
    return problem;
}

// Decides which kind of store the text names: anything without one of these two prefixes is taken
// as a SQLite path.
bool IsPostgres(const std::string& db) {
    return db.rfind("postgresql://", 0) == 0 || db.rfind("postgres://", 0) == 0;
}

} // namespace

// Written by hand, so it has to follow the code: the option names come from settingNames, and the
// bursts of 2N and 4N and the ranges come from Apply.
const char* ServerOptions::Usage() {
    return "usage: snowline-leaderboard [options]\n"
           "  --config FILE         read settings from FILE, lines of 'key = value' with the names below\n"
           "                        without '--' (listen, db, ...); the command line overrides them\n"
           "  --check-config        check the settings, the TLS files and the store's place, print\n"
           "                        'config OK' or the problem, and exit (0 or 2) without serving\n"
           "  --listen HOST:PORT    address to serve on (default 127.0.0.1:8080; [::1]:8080 for IPv6;\n"
           "                        port 0 picks a free one)\n"
           "  --db PATH|URL         a SQLite file (default leaderboard.db) or "
           "postgresql://user@host:port/db\n"
           "  --tls-cert FILE       PEM certificate chain; with --tls-key, serve HTTPS only\n"
           "  --tls-key FILE        PEM private key\n"
           "  --threads N           store threads: requests that wait on the store at once (default 16);\n"
           "                        connections do not hold one\n"
           "  --replay-threads N    threads that replay submitted runs to check them (default 1); a run\n"
           "                        waits for one at most a few seconds, then is answered busy\n"
           "  --replay-deadline S   seconds one replay may take (default 2); a longer run is refused\n"
           "  --rate-address N      requests a second per client address, bursts of 2N; 0 turns it off\n"
           "                        (default 50; counted by each instance on its own)\n"
           "  --rate-player N       requests a second per player, bursts of 4N; 0 turns it off (default 5)\n"
           "  --new-players N       new players an hour per address (per /64 for IPv6); 0 turns it off\n"
           "                        (default 30; counted by each instance on its own)\n"
           "  --sessions-per-player N  sessions a player holds at once; a new one ends the oldest\n"
           "                        (default 20)\n"
           "  --max-connections N   open connections at once; more are closed as soon as accepted\n"
           "                        (default 10000, fewer if the file descriptor limit is lower)\n"
           "Deadlines, in seconds (fractions allowed):\n"
           "  --request-deadline S  from a request's first byte to its last (default 10)\n"
           "  --tls-handshake-deadline S  for a TLS handshake (default 5)\n"
           "  --idle-timeout S      a keep-alive connection waiting for its next request (default 5)\n"
           "  --store-deadline S    a store call, after which the answer is 503 (default 2)\n"
           "  --pool-wait S         PostgreSQL: the wait for a pooled connection (default 1)\n"
           "  --statement-timeout S PostgreSQL: a statement, cancelled by the database after it\n"
           "                        (default 1.5)\n"
           "  --help                this text\n"
           "GET /metrics answers counters in the Prometheus text format; one log line per request goes to\n"
           "standard error. SIGTERM or SIGINT stops taking connections, answers the requests in flight,\n"
           "closes the store.\n";
}

// Never throws for bad input of its own accord; the caller looks at error and help first, as the
// other fields may be only partly filled in when either is set.
ServerOptions ServerOptions::Parse(const std::vector<std::string>& args) {
    ServerOptions o;
    // The command line is read whole first, so its settings can override the file's.
    std::vector<std::pair<std::string, std::string>> given;
    for (size_t i = 0; i < args.size() && o.error.empty(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            o.help = true;
            continue;
        }
        if (a == "--check-config") {
            o.checkConfig = true;
            continue;
        }
        // An argument without the leading dashes gives an empty name, which is no setting, so a
        // stray word is reported as an unknown option.
        std::string name = a.rfind("--", 0) == 0 ? a.substr(2) : std::string();
        if (name != "config" && !IsSetting(name)) {
            o.error = "unknown option '" + a + "'";
            break;
        }
        // The next argument is taken as the value whatever it looks like, even if it starts with
        // dashes.
        if (i + 1 >= args.size()) {
            o.error = a + " needs a value";
            break;
        }
        const std::string& v = args[++i];
        if (name == "config") {
            if (v.empty()) o.error = "--config needs the path of a file";
            o.configFile = v;
        } else {
            // Kept in the order given and applied later, so the last of several equal options
            // wins.
            given.emplace_back(name, v);
        }
    }
    // Asking for help ends here, before the config file is opened, so a broken file cannot get in
    // the way of the usage text.
    if (!o.error.empty() || o.help) return o;
    if (!o.configFile.empty()) ApplyConfigFile(o);
    for (size_t i = 0; i < given.size() && o.error.empty(); ++i)
        o.error = Apply(o, given[i].first, "--" + given[i].first, given[i].second);
    // Tested only after both sources are applied, so the certificate may come from the file and
    // the key from the command line.
    if (o.error.empty() && o.config.tlsCert.empty() != o.config.tlsKey.empty())
        o.error = "--tls-cert and --tls-key go together";
    return o;
}

std::string ServerOptions::CheckResources(std::string* note) const {
    // Testing the certificate alone is enough because Parse refuses one without the other. Call
    // this only on options whose error is empty.
    if (!config.tlsCert.empty()) {
        if (std::string problem = CheckTls(config.tlsCert, config.tlsKey); !problem.empty()) return problem;
    }
    if (IsPostgres(db)) return CheckPostgresAddress(db);
    std::string said;
    std::string problem = CheckSqlitePath(db, serviceStateDir, said);
    // The caller may pass null if it does not want the note. Otherwise its string is replaced,
    // with an empty one when there is nothing to say; the earlier returns leave it untouched.
    if (note) *note = said;
    return problem;
}

// Meant for output, while db itself is what the store needs. It uses the same Redact call as the
// messages of CheckPostgresAddress.
std::string ServerOptions::ShownDb() const {
    return Secrets::Redact(db, db);
}

} // namespace sl::server
