#pragma once
// A display for the tests that open a window: the one the run already has, or a private Xvfb
// server started for this test binary and stopped when it exits. Tests skip when neither exists.
#include <string>

namespace sl::test {

class XvfbDisplay {
  public:
    // Makes sure DISPLAY names a usable display; false (with the reason) when none can be had.
    static bool Ensure(std::string& why);
    // Whether an Xvfb binary is on the PATH.
    static bool XvfbInstalled();
};

} // namespace sl::test
