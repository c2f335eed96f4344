/*
 * Moves a gauge value in frame-time steps, one per frame, until the time budget has dropped below
 * zero.
 */
#include "game/ui/GaugeFill.h"

#include "engine/time/Time.h"

#include <cmath>

namespace chiefdom {

float GaugeMovedValue(float start, float end, float distance) {
    if (start == end || std::fabs(end - start) < distance) return end;
    return start + (end > start ? distance : -distance);
}

Routine FillGauge(float seconds, std::function<void(float)> show, std::function<void()> full) {
    float progress = 0.0f;
    float budget = seconds;
    while (true) {
        co_await NextFrame{};
        const float dt = Time::deltaTime;
        // A duration of 0 or less would break the division, so the gauge fills in one step.
        progress = GaugeMovedValue(progress, 1.0f, seconds > 0.0f ? dt / seconds : 1.0f);
        if (show) show(progress);
        // Tested before this frame's subtraction: with 1 second and frames of 0.4 it reads 1, 0.6,
        // 0.2 and -0.2, so the fourth frame ends it.
        if (budget < 0.0f) {
            if (show) show(0.0f);
            if (full) full();
            co_return;
        }
        budget -= dt;
    }
}

} // namespace chiefdom
