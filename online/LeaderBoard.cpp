#include "online/LeaderBoard.h"

#include "engine/core/Engine.h"

namespace sl {

Routine LeaderBoard::SubmitScoreRoutine(int32_t scoreToUpload) {
    ++submissions_;
    // No service is connected yet: the submission is answered at once.
    Engine& e = Engine::Get();
    if (e.trace.on())
        e.trace.Begin("leaderboard").Str("op", "submit").Bool("ok", true).Int("score", scoreToUpload).End();
    co_return;
}

} // namespace sl
