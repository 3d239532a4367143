/*
 * Reads a shell command's output to its end, then takes the exit status; -1 means the pipe failed
 * to open or the shell did not exit normally.
 */
#include "support/RunProcess.h"

#include <array>
#include <cstdio>
#include <sys/wait.h>

namespace sl::test {

ProcessResult RunCommand(const std::string& command) {
    std::string cmd = command + " 2>&1";
    ProcessResult r{-1, {}};
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    std::array<char, 512> buf;
    while (size_t n = fread(buf.data(), 1, buf.size(), p))
        r.output.append(buf.data(), n);
    int status = pclose(p);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

} // namespace sl::test
