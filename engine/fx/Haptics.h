#pragma once
// Vibrating the device: records and traces each request; the desktop plays it as controller rumble.
// With the player's vibration setting off, requests do nothing at all.
#include <functional>

namespace sl {

class Haptics {
  public:
    void Vibrate(int milliseconds);
    int lastMs() const { return lastMs_; }
    int count() const { return count_; }
    bool enabled() const { return enabled_; }
    void SetEnabled(bool on) { enabled_ = on; }
    std::function<void(int)> device; // set by the platform when it has a rumble device

  private:
    int lastMs_ = 0;
    int count_ = 0;
    bool enabled_ = true;
};

} // namespace sl
