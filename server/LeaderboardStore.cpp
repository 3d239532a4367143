#include "server/LeaderboardStore.h"

#include "server/PostgresStore.h"
#include "server/SqliteStore.h"

namespace sl::server {

std::unique_ptr<LeaderboardStore> LeaderboardStore::Open(const std::string& db,
                                                         const StoreSettings& settings) {
    if (db.rfind("postgresql://", 0) == 0 || db.rfind("postgres://", 0) == 0)
        return std::make_unique<PostgresStore>(db, settings);
    return std::make_unique<SqliteStore>(db, settings);
}

void LeaderboardStore::Ping() {
    // An indexed look-up of a board nobody can name: it touches the tables and finds nothing.
    StandingOf(std::string(), 0);
}

} // namespace sl::server
