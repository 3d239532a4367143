#pragma once
// A display for the tests that open a window: the one the run already has, or a private Xvfb
// server started for this test binary and stopped when it exits. Tests skip when neither exists.
#include <string>
#include <sys/types.h>

namespace sl::test {

// A private Xvfb server of one screen size and nothing else on it (no window manager), for the tests
// that need a particular screen; stopped when it goes out of scope.
class XvfbServer {
  public:
    explicit XvfbServer(const std::string& screen); // "WIDTHxHEIGHTxDEPTH"
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;
    bool running() const { return pid_ > 0; }
    const std::string& display() const { return display_; } // ":N"
    const std::string& why() const { return why_; }         // why it did not start

  private:
    pid_t pid_ = -1;
    std::string display_, why_;
};

class XvfbDisplay {
  public:
    // Makes sure DISPLAY names a usable display; false (with the reason) when none can be had.
    static bool Ensure(std::string& why);
    // Whether an Xvfb binary is on the PATH.
    static bool XvfbInstalled();
};

} // namespace sl::test
