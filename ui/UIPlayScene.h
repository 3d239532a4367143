#pragma once
// The play-scene interface as the skier drives it: floating messages, the new-best badge, the gem
// counter's pop and the gem reward.
#include "engine/core/Component.h"

#include <string>

namespace sl {

class Player;

class UIPlayScene : public Component {
  public:
    static constexpr int kRewardGems = 100; // gems granted by the rewarded gem advert

    Player* playerController = nullptr; // scene

    void gamePlayMessages(const std::string& message);
    void setNewBest();
    void scaleCurrency();
    // The rewarded gem advert completed: adds the reward to the stored total and to the total the skier
    // shows, without counting the run's gems (already stored at the run's end) a second time.
    void rewardGems();
    int newBestCount() const { return newBestCount_; }

  private:
    int newBestCount_ = 0;
};

} // namespace sl
