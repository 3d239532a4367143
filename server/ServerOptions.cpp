#include "server/ServerOptions.h"

#include <cstdlib>

namespace sl::server {
namespace {

constexpr int maxThreads = 1024;

bool ParseNumber(const std::string& text, double low, double high, double& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    return end && *end == '\0' && out >= low && out <= high;
}

// HOST:PORT, with an IPv6 host in brackets ([::1]:8080).
bool ParseListen(const std::string& text, std::string& host, int& port) {
    size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) return false;
    host = text.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    double p = 0;
    if (host.empty() || !ParseNumber(text.substr(colon + 1), 0, 65535, p) || p != static_cast<int>(p))
        return false;
    port = static_cast<int>(p);
    return true;
}

} // namespace

const char* ServerOptions::Usage() {
    return "usage: snowline-leaderboard [options]\n"
           "  --listen HOST:PORT    address to serve on (default 127.0.0.1:8080; [::1]:8080 for IPv6;\n"
           "                        port 0 picks a free one)\n"
           "  --db PATH|URL         a SQLite file (default leaderboard.db) or "
           "postgresql://user@host:port/db\n"
           "  --tls-cert FILE       PEM certificate chain; with --tls-key, serve HTTPS only\n"
           "  --tls-key FILE        PEM private key\n"
           "  --threads N           request threads, at least the keep-alive connections expected (default "
           "64)\n"
           "  --rate-address N      requests a second per client address, bursts of 2N; 0 turns it off\n"
           "                        (default 50; counted by each instance on its own)\n"
           "  --rate-player N       requests a second per player, bursts of 4N; 0 turns it off (default 5)\n"
           "  --help                this text\n"
           "SIGTERM or SIGINT stops taking connections, answers the requests in flight, closes the store.\n";
}

ServerOptions ServerOptions::Parse(const std::vector<std::string>& args) {
    ServerOptions o;
    bool cert = false, key = false;
    for (size_t i = 0; i < args.size() && o.error.empty(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            o.help = true;
            continue;
        }
        bool takesValue = a == "--listen" || a == "--db" || a == "--tls-cert" || a == "--tls-key" ||
                          a == "--threads" || a == "--rate-address" || a == "--rate-player";
        if (!takesValue) {
            o.error = "unknown option '" + a + "'";
            break;
        }
        if (i + 1 >= args.size()) {
            o.error = a + " needs a value";
            break;
        }
        const std::string& v = args[++i];
        double n = 0;
        if (a == "--listen") {
            if (!ParseListen(v, o.config.host, o.config.port))
                o.error = "--listen needs HOST:PORT, not '" + v + "'";
        } else if (a == "--db") {
            if (v.empty()) o.error = "--db needs a file path or a postgresql:// address";
            o.db = v;
        } else if (a == "--tls-cert") {
            o.config.tlsCert = v;
            cert = true;
        } else if (a == "--tls-key") {
            o.config.tlsKey = v;
            key = true;
        } else if (a == "--threads") {
            if (!ParseNumber(v, 1, maxThreads, n) || n != static_cast<int>(n))
                o.error = "--threads needs a whole number from 1 to 1024";
            o.config.threads = static_cast<int>(n);
        } else if (a == "--rate-address") {
            if (!ParseNumber(v, 0, 1e9, n)) o.error = "--rate-address needs a number of requests a second";
            o.config.api.addressPerSecond = n;
            o.config.api.addressBurst = 2 * n;
        } else if (a == "--rate-player") {
            if (!ParseNumber(v, 0, 1e9, n)) o.error = "--rate-player needs a number of requests a second";
            o.config.api.playerPerSecond = n;
            o.config.api.playerBurst = 4 * n;
        }
    }
    if (o.error.empty() && cert != key) o.error = "--tls-cert and --tls-key go together";
    return o;
}

} // namespace sl::server
