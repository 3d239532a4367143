#include "render/XvfbDisplay.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace sl::test {

namespace {
constexpr int kFirstDisplay = 140; // away from the displays people and CI tools usually take
constexpr int kDisplaysTried = 40;
constexpr auto kStartTimeout = std::chrono::seconds(10);

pid_t gServer = -1;

void StopServer() {
    if (gServer > 0) {
        kill(gServer, SIGTERM);
        waitpid(gServer, nullptr, 0);
        gServer = -1;
    }
}

bool Exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}
} // namespace

bool XvfbDisplay::XvfbInstalled() {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string candidate = dirs.substr(start, end - start) + "/Xvfb";
        if (access(candidate.c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

bool XvfbDisplay::Ensure(std::string& why) {
    if (const char* d = std::getenv("DISPLAY"); d && *d) return true;
    if (!XvfbInstalled()) {
        why = "no DISPLAY and no Xvfb installed";
        return false;
    }
    for (int n = kFirstDisplay; n < kFirstDisplay + kDisplaysTried; ++n) {
        std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
        std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
        if (Exists(lock) || Exists(socket)) continue;
        pid_t pid = fork();
        if (pid < 0) break;
        if (pid == 0) {
            int null = open("/dev/null", O_WRONLY);
            if (null >= 0) {
                dup2(null, 1);
                dup2(null, 2);
            }
            std::string display = ":" + std::to_string(n);
            execlp("Xvfb", "Xvfb", display.c_str(), "-screen", "0", "1280x2000x24", "-nolisten", "tcp",
                   nullptr);
            _exit(127);
        }
        auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
        bool up = false;
        while (std::chrono::steady_clock::now() < deadline) {
            if (Exists(socket)) {
                up = true;
                break;
            }
            if (waitpid(pid, nullptr, WNOHANG) == pid) break; // it died: the display was taken
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (!up) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
            continue;
        }
        gServer = pid;
        std::atexit(StopServer);
        setenv("DISPLAY", (":" + std::to_string(n)).c_str(), 1);
        return true;
    }
    why = "could not start Xvfb";
    return false;
}

} // namespace sl::test
