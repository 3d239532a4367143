#pragma once
// Opening the store's SQLite file: it is checked and its rows read into memory. A file that is not a
// database, is damaged or empty is moved aside with its journal (kept, never deleted, under the first
// free `<path>.corrupt-<n>`) and a fresh one takes its place; one bad value only falls back for its own
// key. Nothing here logs: the lines are gathered for the caller, which keeps the trace in frame order.
#include "engine/store/Prefs.h"

#include <string>
#include <utility>
#include <vector>

struct sqlite3;

namespace sl {

class StoreRecovery {
  public:
    enum class OpenResult { Ok, ReadOnly, Damaged, Unavailable };

    // Log lines gathered where they cannot be written at once (the store's thread, before the store
    // exists).
    struct Lines {
        std::vector<std::pair<bool, std::string>> items; // warning?, text
        void Add(bool warn, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
    };

    // Opens the store, moving a damaged file aside (its new name in `movedAside`) and starting a fresh
    // one in its place. On Ok `db` is the open store; otherwise the caller closes it, `why` says what
    // went wrong (empty once said in `lines`) and `rc` is SQLite's code for it.
    static OpenResult Open(const std::string& path, const Prefs::Config& config, int waitMs, sqlite3*& db,
                           Prefs::Values& values, std::string& why, int& rc, std::string& movedAside,
                           Lines& lines);
    // Renames the file (and its journal) to the first free `<path>.corrupt-<n>`; returns that name, or
    // empty with the reason in `error`.
    static std::string MoveAside(const std::string& path, std::string& error, Lines& lines);
    // Reads every row into `values`; a value the game cannot use falls back for its own key, logged.
    // Returns SQLITE_DONE when the whole table was read.
    static int ReadRows(sqlite3* db, const Prefs::Config& config, const std::string& path,
                        Prefs::Values& values, Lines& lines);

    // Another program holds the file: worth waiting for, and never a reason to give up on it.
    static bool HeldElsewhere(int rc);
    static std::string ErrorText(sqlite3* db, int rc);
    static void Close(sqlite3*& db);
};

} // namespace sl
