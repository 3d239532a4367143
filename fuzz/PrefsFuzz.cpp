// The store's open-and-read path on a file of any bytes: it is read, or moved aside, never a crash.
#include "engine/core/Log.h"
#include "engine/store/Prefs.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    sl::Log::SetQuiet(true);
    // Built once per process; the process id keeps fuzzers running side by side out of each
    // other's directory.
    static const fs::path dir =
        fs::temp_directory_path() / ("snowline-fuzz-prefs-" + std::to_string(getpid()));
    std::error_code ec;
    // The whole directory goes, not just the database, so no file left beside it by an earlier
    // input can change this run.
    fs::remove_all(dir, ec);
    fs::create_directories(dir, ec);
    {
        // The inner scope closes the stream, which flushes the bytes to disk before Open reads
        // them.
        std::ofstream f(dir / "snowline.db", std::ios::binary);
        f.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    sl::Prefs::Config config;
    config.integerKeys = {"inGameCurrency", "highScore"};
    config.openWaitMs = 0;
    {
        // This scope destroys the store before its directory is removed below.
        std::unique_ptr<sl::Prefs> prefs = sl::Prefs::Open(dir.string(), config);
        if (!prefs) std::abort();
        (void)prefs->GetInt("inGameCurrency");
        (void)prefs->GetInt("highScore");
        (void)prefs->GetString("playerName");
        (void)prefs->HasKey("music");
    }
    fs::remove_all(dir, ec);
    return 0;
}
