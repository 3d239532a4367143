#pragma once
// Vibrating the device: records and traces each request; the desktop plays it as controller rumble.
#include <functional>

namespace sl {

class Haptics {
  public:
    void Vibrate(int milliseconds);
    int lastMs() const { return lastMs_; }
    int count() const { return count_; }
    std::function<void(int)> device; // set by the platform when it has a rumble device

  private:
    int lastMs_ = 0;
    int count_ = 0;
};

} // namespace sl
