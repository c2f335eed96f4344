#pragma once
// The round gauges over portals and crew houses fill the same way: from 0 towards 1 by the frame time over
// `seconds` of scaled time; once the time is used up (about one frame after the gauge is full) the gauge
// empties and `full` runs.
#include "engine/time/Routine.h"

#include <functional>

namespace chiefdom {

// `end` when `start` equals it or lies less than `distance` from it; otherwise `start` moved by `distance`
// towards `end`.
float GaugeMovedValue(float start, float end, float distance);

Routine FillGauge(float seconds, std::function<void(float)> show, std::function<void()> full);

} // namespace chiefdom
