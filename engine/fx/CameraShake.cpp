/*
 * Stores the latest shake request with its start time and computes the offset from these alone, so
 * a new request replaces a running shake.
 */
#include "engine/fx/CameraShake.h"

#include "engine/core/Engine.h"

#include <cmath>

namespace sl {

void CameraShake::Shake(float positionStrength, float rotationStrength, float frequency, int bounces) {
    last_ = {positionStrength, rotationStrength, frequency, bounces};
    ++count_;
    Engine* e = Engine::Current();
    startTime_ = e ? e->time.time : 0;
    if (e && e->trace.on())
        e->trace.Begin("shake")
            .Num("pos", positionStrength)
            .Num("rot", rotationStrength)
            .Num("freq", frequency)
            .Int("bounces", bounces)
            .End();
}

glm::vec3 CameraShake::Offset(double now) const {
    if (startTime_ < 0 || last_.frequency <= 0 || last_.bounces <= 0) return glm::vec3(0);
    double t = now - startTime_;
    // Each bounce is half a period; the shake fades linearly over all of them.
    double length = last_.bounces / (2.0 * last_.frequency) * 10.0;
    if (t < 0 || t > length) return glm::vec3(0);
    // With frequency 10 and 4 bounces, length is 4 / 20 * 10 = 2 seconds and one swing takes 1
    // second; halfway, at t = 1, the fade is 0.5.
    double fade = 1.0 - t / length;
    double w = 2.0 * 3.14159265358979 * last_.frequency * 0.1;
    // The factor 1.3 keeps the two axes out of step.
    return glm::vec3(float(std::sin(w * t) * fade * last_.position),
                     float(std::cos(w * t * 1.3) * fade * last_.position), 0);
}

} // namespace sl
