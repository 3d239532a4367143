// The protocol's request handling on any bytes: every answer is a known status with a JSON object
// body, never a crash. Input: a route byte, a flags byte, then board, count, authorization and body
// separated by NUL bytes; flag 1 sends a valid token instead of the input's authorization.
#include "server/LeaderboardApi.h"
#include "server/Secrets.h"
#include "server/ServerLog.h"
#include "server/SqliteStore.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace sl::server;

struct World {
    std::unique_ptr<SqliteStore> store;
    std::unique_ptr<LeaderboardApi> api;
    std::string token;
    int64_t now = 1800000000000;
};

World& TheWorld() {
    static World w = [] {
        ServerLog::SetQuiet(true);
        World w;
        // libFuzzer ends without running exit handlers, so each run sweeps the folders of runs gone.
        namespace fs = std::filesystem;
        const std::string prefix = "snowline-fuzz-board-";
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(fs::temp_directory_path(), ec)) {
            std::string name = e.path().filename().string();
            if (name.rfind(prefix, 0) == 0 && !fs::exists("/proc/" + name.substr(prefix.size())))
                fs::remove_all(e.path(), ec);
        }
        const fs::path dir = fs::temp_directory_path() / (prefix + std::to_string(getpid()));
        fs::create_directories(dir, ec);
        w.store = std::make_unique<SqliteStore>((dir / "board.db").string());
        ApiConfig config;
        config.addressPerSecond = 0;
        config.playerPerSecond = 0;
        config.clock = [] { return TheWorld().now; };
        w.api = std::make_unique<LeaderboardApi>(*w.store, config);
        return w;
    }();
    return w;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    World& w = TheWorld();
    if (w.token.empty()) {
        ApiRequest start;
        start.route = Route::Session;
        start.body = R"({"deviceSecret":"fuzz-device-0123456789"})";
        w.token = nlohmann::json::parse(w.api->Handle(start).body).value("token", "");
    }
    if (size < 2) return 0;
    std::vector<std::string> fields(4);
    size_t f = 0;
    for (size_t i = 2; i < size; ++i) {
        if (data[i] == 0 && f < fields.size() - 1)
            ++f;
        else
            fields[f].push_back(static_cast<char>(data[i]));
    }
    std::string auth = (data[1] & 1) ? "Bearer " + w.token : fields[2];
    ApiRequest r;
    r.route = static_cast<Route>(data[0] % 6);
    r.board = fields[0];
    if (data[1] & 2) r.count = fields[1];
    r.authorization = auth;
    r.body = fields[3];
    r.address = "127.0.0.1";
    w.now += 1000;

    ApiResponse a = w.api->Handle(r);
    static const int known[] = {200, 400, 401, 404, 422, 429};
    bool statusKnown = false;
    for (int k : known)
        statusKnown = statusKnown || a.status == k;
    nlohmann::json body = nlohmann::json::parse(a.body, nullptr, false);
    if (!statusKnown || !body.is_object()) std::abort();
    if (a.status != 200 && !body["error"].is_string()) std::abort();
    return 0;
}
