#include "engine/platform/QuitSignals.h"

#include <csignal>

namespace sl {

namespace {
volatile std::sig_atomic_t gReceived = 0;

#ifndef __EMSCRIPTEN__
constexpr int kQuitSignals[] = {SIGTERM, SIGINT, SIGHUP};

void OnQuitSignal(int sig) {
    if (gReceived != 0) {
        // Asked again while saving: the default action, at once.
        std::signal(sig, SIG_DFL);
        std::raise(sig);
        return;
    }
    gReceived = sig;
}
#endif
} // namespace

void QuitSignals::Install() {
#ifndef __EMSCRIPTEN__
    struct sigaction action {};
    action.sa_handler = OnQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    // Installed before the window library starts, which then leaves these signals to the game.
    for (int sig : kQuitSignals)
        sigaction(sig, &action, nullptr);
#endif
}

int QuitSignals::Received() {
    return gReceived;
}

void QuitSignals::EndByIt() {
    const int sig = gReceived;
    if (sig == 0) return;
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

} // namespace sl
