#pragma once
// Camera shake as a service: records each request (and traces it); the camera reads the current offset.
#include <glm/glm.hpp>

namespace sl {

class CameraShake {
  public:
    struct Request {
        float position = 0, rotation = 0, frequency = 0;
        int bounces = 0;
    };
    // A short 2D shake with the given strengths, frequency and number of bounces.
    void Shake(float positionStrength, float rotationStrength, float frequency, int bounces);
    const Request& last() const { return last_; }
    int count() const { return count_; }
    // The current offset of a shaking camera, decaying over the bounces; zero when calm.
    glm::vec3 Offset(double now) const;

  private:
    Request last_;
    int count_ = 0;
    double startTime_ = -1;
};

} // namespace sl
