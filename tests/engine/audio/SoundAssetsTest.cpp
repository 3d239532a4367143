// The committed sound files and the bank that names them: every entry has a clip that decodes, none
// clips or is silent, and the looping ones join their end to their start without a click.
#include "engine/audio/ClipFiles.h"
#include "engine/core/Log.h"
#include "scenes/SoundBankData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

namespace sl {
namespace {

constexpr float kMaxPeak = 0.891f; // -1 dBFS
constexpr float kMinRms = 0.01f;   // -40 dBFS: anything quieter is as good as silent
constexpr double kMinThemeSeconds = 30;

std::optional<AudioData> LoadClip(const std::string& clip) {
    Log::SetQuiet(true);
    return ClipFiles(SNOWLINE_ASSET_DIR).Load(clip);
}

TEST(SoundBankDataTest, EveryNameTheGamePlaysIsInTheBankOnce) {
    const std::set<std::string> names = {
        "theme",         "uiClick",  "turning",      "start_landing", "alert_positive", "swish",
        "help_voice",    "gameOver", "respawn",      "start_voice_2", "start_voice_3",  "start_voice_4",
        "crash_voice_1", "pickup",   "alert_danger", "cracks",        "avalache",       "grunt",
        "childHappy",    "score",    "childTalk",    "adultTalk"};
    std::set<std::string> seen;
    for (const SoundSpec& s : GameSoundBank()) {
        EXPECT_TRUE(names.count(s.name)) << s.name << " is not a name the game plays";
        EXPECT_TRUE(seen.insert(s.name).second) << s.name << " twice: only the first would ever play";
        EXPECT_GT(s.volume, 0.0f) << s.name;
        EXPECT_LE(s.volume, 1.0f) << s.name;
        EXPECT_GT(s.pitch, 0.0f) << s.name;
        bool loops = std::string(s.name) == "theme" || std::string(s.name) == "turning";
        EXPECT_EQ(s.loop, loops) << s.name;
        EXPECT_EQ(s.music, std::string(s.name) == "theme") << s.name;
    }
    EXPECT_EQ(seen, names);
}

TEST(SoundAssetsTest, EveryBankClipDecodesWithoutClippingOrSilence) {
    for (const SoundSpec& s : GameSoundBank()) {
        std::optional<AudioData> d = LoadClip(s.clip);
        ASSERT_TRUE(d) << s.clip;
        EXPECT_TRUE(d->rate == 22050 || d->rate == 44100) << s.clip;
        EXPECT_EQ(d->channels, s.music ? 2 : 1) << s.clip;
        float peak = 0;
        for (float v : d->samples)
            peak = std::max(peak, std::fabs(v));
        EXPECT_LT(peak, kMaxPeak) << s.clip;
        EXPECT_GT(d->Rms(0, d->seconds()), kMinRms) << s.clip;
    }
}

// At the loop point the step from the last frame to the first is no bigger than steps inside the clip.
TEST(SoundAssetsTest, LoopingClipsJoinWithoutAClick) {
    for (const SoundSpec& s : GameSoundBank()) {
        if (!s.loop) continue;
        std::optional<AudioData> d = LoadClip(s.clip);
        ASSERT_TRUE(d) << s.clip;
        if (s.music) {
            EXPECT_GE(d->seconds(), kMinThemeSeconds) << s.clip;
        }
        size_t n = d->frames(), ch = size_t(d->channels);
        for (size_t c = 0; c < ch; ++c) {
            std::vector<float> steps;
            for (size_t i = 1; i < n; ++i)
                steps.push_back(std::fabs(d->samples[i * ch + c] - d->samples[(i - 1) * ch + c]));
            std::nth_element(steps.begin(), steps.begin() + steps.size() * 99 / 100, steps.end());
            float p99 = steps[steps.size() * 99 / 100];
            float seam = std::fabs(d->samples[c] - d->samples[(n - 1) * ch + c]);
            EXPECT_LE(seam, p99) << s.clip << " channel " << c;
        }
    }
}

} // namespace
} // namespace sl
