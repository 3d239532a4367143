#pragma once
// The online leaderboard as the skier uses it: one score submission per run end.
#include "engine/core/Component.h"

#include <cstdint>

namespace sl {

class LeaderBoard : public Component {
  public:
    // Submits the run's distance in whole meters; the routine ends when the service has answered.
    Routine SubmitScoreRoutine(int32_t scoreToUpload);
    int submissions() const { return submissions_; }

  private:
    int submissions_ = 0;
};

} // namespace sl
