#pragma once
// The whole numbers a reflected field may hold: v("gold", gold, Range{0}).
#include <limits>

namespace chiefdom {

// Both ends included.
struct Range {
    long long min = std::numeric_limits<long long>::min();
    long long max = std::numeric_limits<long long>::max();
};

} // namespace chiefdom
