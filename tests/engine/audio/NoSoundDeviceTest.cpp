// The windowed game on a machine where no sound device opens: the terminal gets the game's one line
// about it, not the sound libraries' own messages, unless the player asked for those.
#if SNOWLINE_HAS_WINDOW
#include "support/XvfbDisplay.h"
#include "support/RunProcess.h"
#include "support/TraceLog.h"

#include <gtest/gtest.h>
#include <sstream>
#include <string>

namespace sl {
namespace {

struct Case {
    const char* name;
    const char* env;  // how the device is kept from opening, and what the player set
    bool libraryLogs; // whether the libraries' messages are to show
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class NoSoundDevice : public ::testing::TestWithParam<Case> {};

TEST_P(NoSoundDevice, TheTerminalGetsTheGamesOneLineAboutIt) {
    const Case& c = GetParam();
    std::string why;
    if (!test::XvfbDisplay::Ensure(why)) GTEST_SKIP() << why;
    test::TempDir dir;
    std::string extra = c.env;
    if (size_t at = extra.find("{empty}"); at != std::string::npos)
        extra.replace(at, 7, dir.File("alsa.conf", ""));
    // Only OpenAL's ALSA output is tried, with the player's own sound settings out of the way.
    test::ProcessResult r = test::RunCommand(
        "env -u ALSOFT_LOGLEVEL -u ALSOFT_LOGFILE HOME=" + dir.str() + " ALSOFT_DRIVERS=alsa " + extra + " " +
        SNOWLINE_BINARY + " --scene PlayScene --width 270 --height 480 --frames 3 --data-dir " + dir.str() +
        "/data");
    ASSERT_EQ(r.code, 0) << r.output;
    if (r.output.find("audio: playing on") != std::string::npos)
        GTEST_SKIP() << "this machine's ALSA setup opened a device anyway:\n" << r.output;
    int soundLines = 0, libraryLines = 0;
    std::istringstream lines(r.output);
    for (std::string line; std::getline(lines, line);) {
        bool ours = line.rfind("[info] ", 0) == 0 || line.rfind("[warn] ", 0) == 0;
        if (!ours) ++libraryLines;
        if (ours && line.find("audio") != std::string::npos) {
            ++soundLines;
            EXPECT_NE(line.find("no sound output device"), std::string::npos) << line;
            EXPECT_NE(line.find("plays silently"), std::string::npos) << line;
        }
    }
    EXPECT_EQ(soundLines, 1) << r.output;
    if (c.libraryLogs) {
        EXPECT_NE(r.output.find("(EE)"), std::string::npos) << "the asked-for log is missing:\n" << r.output;
    } else {
        EXPECT_EQ(libraryLines, 0) << r.output;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Alsa, NoSoundDevice,
    ::testing::Values(
        // The default device names a card that is not there: ALSA's long chain of messages.
        Case{"NoSoundCard", "ALSA_CARD=99", false},
        // No ALSA configuration at all: no default device.
        Case{"NoAlsaConfig", "ALSA_CONFIG_PATH={empty}", false},
        // The player asked OpenAL for its errors: they show, the game's line too.
        Case{"LogAskedFor", "ALSA_CARD=99 ALSOFT_LOGLEVEL=1", true}),
    [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

} // namespace
} // namespace sl
#endif
