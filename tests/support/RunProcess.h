#pragma once
// Runs a shell command and collects its exit code and combined output, for tests of the game binary.
#include <string>

namespace sl::test {

struct ProcessResult {
    int code;
    std::string output;
};

ProcessResult RunCommand(const std::string& command);

} // namespace sl::test
