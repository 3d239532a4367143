/*
 * Finds, starts and stops Xvfb processes for tests that need a display. Ensure keeps a DISPLAY
 * that is already set, and otherwise starts one server for the whole process and stops it at exit,
 * while XvfbServer ties a server to an object's lifetime. Both go through StartXvfb, which returns
 * only once the server has reported its display number, failed or run out of time.
 */
#include "support/XvfbDisplay.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace sl::test {

bool XvfbDisplay::XvfbInstalled() {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string candidate = dirs.substr(start, end - start) + "/Xvfb";
        if (access(candidate.c_str(), X_OK) == 0) return true;
        // Stepping past the separator also ends the loop: for "/usr/bin:/bin", 13 characters long,
        // start goes 0, 9, then 14.
        start = end + 1;
    }
    return false;
}

namespace {
constexpr auto kStartTimeout = std::chrono::seconds(10);
// The shared display's screen: tall enough for a 1080×1920 window at half size and more.
const char* const kScreen = "1280x2000x24";

pid_t gServer = -1;

// Starts Xvfb with one screen; the server picks a free display itself and names it on a pipe once it
// accepts clients, so test binaries running side by side never share (or kill) each other's server.
bool StartXvfb(const std::string& screen, pid_t& pid, std::string& display, std::string& why) {
    pid = -1;
    if (!XvfbDisplay::XvfbInstalled()) {
        why = "no Xvfb installed";
        return false;
    }
    int fds[2];
    if (pipe(fds) != 0) {
        why = "cannot make a pipe for Xvfb";
        return false;
    }
    pid_t child = fork();
    if (child < 0) {
        close(fds[0]);
        close(fds[1]);
        why = "cannot start Xvfb";
        return false;
    }
    if (child == 0) {
        close(fds[0]);
        int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, 1);
            dup2(null, 2);
        }
        // The pipe's write end stays open across exec, so Xvfb can be given its number as text.
        std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
               nullptr);
        // Reached only if exec fails; _exit skips the atexit handlers and stdio buffers copied
        // from the parent.
        _exit(127);
    }
    // While the parent held this end open, read could never report end of file after the server
    // closed its own.
    close(fds[1]);
    std::string number;
    auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
    // Without this, read would block and the deadline would not be checked.
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    while (std::chrono::steady_clock::now() < deadline) {
        char buf[16];
        ssize_t n = read(fds[0], buf, sizeof(buf));
        if (n > 0) number.append(buf, size_t(n));
        // The number may arrive in pieces; the newline marks it complete.
        if (!number.empty() && number.back() == '\n') break;
        if (n == 0 || waitpid(child, nullptr, WNOHANG) == child) break; // it closed the pipe or died
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    close(fds[0]);
    while (!number.empty() && (number.back() == '\n' || number.back() == ' '))
        number.pop_back();
    if (number.empty()) {
        kill(child, SIGTERM);
        waitpid(child, nullptr, 0);
        why = "Xvfb did not start";
        return false;
    }
    pid = child;
    display = ":" + number;
    return true;
}

void Stop(pid_t& pid) {
    // The guard matters because kill with pid -1 signals every process it may reach; resetting pid
    // makes a second call harmless.
    if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }
}

void StopServer() {
    Stop(gServer);
}

} // namespace

XvfbServer::XvfbServer(const std::string& screen) {
    StartXvfb(screen, pid_, display_, why_);
}

XvfbServer::~XvfbServer() {
    Stop(pid_);
}

bool XvfbDisplay::Ensure(std::string& why) {
    if (const char* d = std::getenv("DISPLAY"); d && *d) return true;
    if (!XvfbInstalled()) {
        why = "no DISPLAY and no Xvfb installed";
        return false;
    }
    std::string display;
    if (!StartXvfb(kScreen, gServer, display, why)) return false;
    std::atexit(StopServer);
    // Later Ensure calls find this value and return early, so gServer is started only once.
    setenv("DISPLAY", display.c_str(), 1);
    return true;
}

} // namespace sl::test
