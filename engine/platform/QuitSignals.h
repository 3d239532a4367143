#pragma once
// The signals that ask the game to end (SIGTERM, SIGINT, SIGHUP: a logout, a service stop, Ctrl-C, a
// closed terminal) are taken as the player closing the window: the handler only notes the signal, and
// the frame loop, seeing it, quits the way a window close does, so the run in progress is saved. A
// second signal while the game is still saving ends it at once.
namespace sl {

class QuitSignals {
  public:
    static void Install();
    // The signal that asked the game to quit, or 0.
    static int Received();
    // After the game has saved and closed everything: ends the process by the signal that asked it to
    // quit, so whoever started it sees how it ended. Returns when there was none.
    static void EndByIt();
};

} // namespace sl
