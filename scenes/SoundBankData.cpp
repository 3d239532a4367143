#include "scenes/SoundBankData.h"

namespace sl {

// Every clip is normalised to the same peak, so the volumes below are the mix: the music sits well
// under the voices, the voices are on top, frequent effects (gems, clicks) stay light, and the loud
// square-wave alarm is pulled down. "turning" starts at its released-turn level; the game switches it
// between 0.32 and 0.06 while carving.
const std::vector<SoundSpec>& GameSoundBank() {
    static const std::vector<SoundSpec> bank = {
        // music and interface
        {"theme", "theme", 0.4f, 1.0f, true, true},
        {"uiClick", "uiClick", 0.5f, 1.0f, false, false},
        {"score", "score", 0.6f, 1.0f, false, false},
        // the run
        {"turning", "turning", 0.06f, 1.0f, true, false},
        {"start_landing", "start_landing", 0.55f, 1.0f, false, false},
        {"swish", "swish", 0.6f, 1.0f, false, false},
        {"alert_positive", "alert_positive", 0.45f, 1.0f, false, false},
        {"pickup", "pickup", 0.45f, 1.0f, false, false},
        {"gameOver", "gameOver", 0.6f, 1.0f, false, false},
        {"respawn", "respawn", 0.5f, 1.0f, false, false},
        {"childHappy", "childHappy", 0.85f, 1.0f, false, false},
        // the skier's voice
        {"start_voice_2", "start_voice_2", 0.85f, 1.0f, false, false},
        {"start_voice_3", "start_voice_3", 0.85f, 1.0f, false, false},
        {"crash_voice_1", "crash_voice_1", 0.85f, 1.0f, false, false},
        {"start_voice_4", "start_voice_4", 0.85f, 1.0f, false, false},
        {"help_voice", "help_voice", 0.85f, 1.0f, false, false},
        // hazards
        {"alert_danger", "alert_danger", 0.3f, 1.0f, false, false},
        {"cracks", "cracks", 0.7f, 1.0f, false, false},
        {"avalache", "avalache", 0.75f, 1.0f, false, false},
        {"grunt", "grunt", 0.85f, 1.0f, false, false},
        // the intro dialogue
        {"childTalk", "childTalk", 0.9f, 1.0f, false, false},
        {"adultTalk", "adultTalk", 0.9f, 1.0f, false, false},
    };
    return bank;
}

} // namespace sl
