#pragma once
// The command line of snowline-leaderboard.
#include "server/LeaderboardServer.h"

#include <string>
#include <vector>

namespace sl::server {

struct ServerOptions {
    ServerConfig config;
    std::string db = "leaderboard.db";
    bool help = false;
    // Set when the command line is malformed; says what is wrong in plain words.
    std::string error;

    static ServerOptions Parse(const std::vector<std::string>& args);
    static const char* Usage();
};

} // namespace sl::server
