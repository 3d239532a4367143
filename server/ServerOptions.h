#pragma once
// The command line of snowline-leaderboard and its config file, which takes the same settings.
#include "server/LeaderboardServer.h"

#include <string>
#include <vector>

namespace sl::server {

struct ServerOptions {
    ServerConfig config;
    std::string db = "leaderboard.db";
    StoreSettings store;
    // The file given with --config; its settings come first, the command line's override them.
    std::string configFile;
    bool checkConfig = false;
    // The packaged service's state folder (StateDirectory= of its unit), made by systemd when the
    // service first starts: --check-config accepts it missing before then.
    std::string serviceStateDir = "/var/lib/snowline-leaderboard";
    bool help = false;
    // Set when the command line or the config file is malformed; says what is wrong and where, in
    // plain words, with any password of the store's address left out.
    std::string error;

    static ServerOptions Parse(const std::vector<std::string>& args);
    static const char* Usage();
    // What --check-config looks at beyond the syntax, without serving or connecting: the TLS files
    // load as a certificate and its key, a SQLite file's folder is there and writable (or is the
    // service's state folder, still to be made), a PostgreSQL address parses. Empty when all is well,
    // else the problem in plain words; `note`, when given, gets what is fine but worth saying.
    std::string CheckResources(std::string* note = nullptr) const;
    // The store's address as it may be shown: with its password replaced by ***.
    std::string ShownDb() const;
};

} // namespace sl::server
