/*
 * Ensure keeps a DISPLAY that is already set and not empty. Otherwise it forks an Xvfb, reads the
 * display number the server picked from a pipe and exports it as DISPLAY, which this process and
 * the children it starts later then see. The server's pid goes into gServer, where the exit
 * handler finds it. A second call returns at the first check, so one server serves the whole
 * process.
 */
#include "render/XvfbDisplay.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace sl::test {

namespace {
constexpr auto kStartTimeout = std::chrono::seconds(10);

pid_t gServer = -1;

void StopServer() {
    if (gServer > 0) {
        kill(gServer, SIGTERM);
        waitpid(gServer, nullptr, 0);
        gServer = -1;
    }
}

} // namespace

bool XvfbDisplay::XvfbInstalled() {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    // With <=, an empty PATH or one ending in a colon still gives a last empty entry, tried as
    // /Xvfb.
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
    // The server picks a free display itself and names it on a pipe once it accepts clients, so
    // test binaries running side by side never share (or kill) each other's server.
    int fds[2];
    if (pipe(fds) != 0) {
        why = "cannot make a pipe for Xvfb";
        return false;
    }
    pid_t pid = fork();
    if (pid < 0) {
        why = "cannot start Xvfb";
        return false;
    }
    if (pid == 0) {
        close(fds[0]);
        int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, 1);
            dup2(null, 2);
        }
        std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x2000x24", "-nolisten", "tcp",
               nullptr);
        // Reached only if execlp failed; _exit skips the exit handlers copied from the parent.
        _exit(127);
    }
    // While this copy of the write end stays open, read could not report end of file after the
    // server closes its own.
    close(fds[1]);
    std::string number;
    auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
    // A blocking read could outlast the deadline; now an empty pipe gives -1 and the loop sleeps
    // and retries.
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    while (std::chrono::steady_clock::now() < deadline) {
        char buf[16];
        ssize_t n = read(fds[0], buf, sizeof(buf));
        if (n > 0) number.append(buf, size_t(n));
        // The number may arrive in pieces, so only the newline ends it: "99\n" becomes ":99".
        if (!number.empty() && number.back() == '\n') break;
        if (n == 0 || waitpid(pid, nullptr, WNOHANG) == pid) break; // it closed the pipe or died
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    close(fds[0]);
    while (!number.empty() && (number.back() == '\n' || number.back() == ' '))
        number.pop_back();
    if (number.empty()) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        why = "Xvfb did not start";
        return false;
    }
    gServer = pid;
    std::atexit(StopServer);
    setenv("DISPLAY", (":" + number).c_str(), 1);
    return true;
}

} // namespace sl::test
