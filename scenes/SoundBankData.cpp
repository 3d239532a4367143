#include "scenes/SoundBankData.h"

namespace sl {

const std::vector<SoundSpec>& GameSoundBank() {
    static const std::vector<SoundSpec> bank = {
        {"theme", "theme", 0.45f, 1.0f, true, true},
        {"uiClick", "uiClick", 0.6f, 1.0f, false, false},
        {"turning", "turning", 0.06f, 1.0f, true, false},
        {"start_landing", "start_landing", 0.7f, 1.0f, false, false},
        {"alert_positive", "alert_positive", 0.7f, 1.0f, false, false},
        {"swish", "swish", 0.8f, 1.0f, false, false},
        {"help_voice", "help_voice", 0.9f, 1.0f, false, false},
        {"gameOver", "gameOver", 0.7f, 1.0f, false, false},
        {"respawn", "respawn", 0.7f, 1.0f, false, false},
        {"start_voice_2", "start_voice_2", 0.9f, 1.0f, false, false},
        {"start_voice_3", "start_voice_3", 0.9f, 1.0f, false, false},
        {"start_voice_4", "start_voice_4", 0.9f, 1.0f, false, false},
        {"crash_voice_1", "crash_voice_1", 0.9f, 1.0f, false, false},
        {"pickup", "pickup", 0.6f, 1.0f, false, false},
        {"alert_danger", "alert_danger", 0.8f, 1.0f, false, false},
        {"cracks", "cracks", 0.8f, 1.0f, false, false},
        {"avalache", "avalache", 0.9f, 1.0f, false, false},
        {"grunt", "grunt", 0.9f, 1.0f, false, false},
        {"childHappy", "childHappy", 0.9f, 1.0f, false, false},
        {"score", "score", 0.7f, 1.0f, false, false},
        {"childTalk", "childTalk", 1.0f, 1.0f, false, false},
        {"adultTalk", "adultTalk", 1.0f, 1.0f, false, false},
    };
    return bank;
}

} // namespace sl
