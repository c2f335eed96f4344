/*
 * Draws all values from one process-wide Mersenne Twister engine and maps its 32-bit outputs to
 * floats, integers and points by its own arithmetic. Because the engine is shared, an added or
 * removed draw shifts every later result of the same seed.
 */
#include "engine/platform/Random.h"

#include <algorithm>
#include <cmath>

namespace chiefdom {

namespace {

struct RandomState {
    std::uint32_t seed;
    std::mt19937 engine;

    // `seed` must stay declared before `engine`, since members are initialised in that order and
    // the engine reads it.
    RandomState() : seed(std::random_device{}()), engine(seed) {}
};

RandomState& State() {
    static RandomState state;
    return state;
}

// Uniform in [-1, 1].
float Signed() { return Random::Value() * 2.0f - 1.0f; }

} // namespace

void Random::InitState(std::uint32_t seed) {
    State().seed = seed;
    State().engine.seed(seed);
}

std::uint32_t Random::Seed() { return State().seed; }

std::mt19937& Random::Engine() { return State().engine; }

float Random::Value() {
    const std::uint32_t bits = static_cast<std::uint32_t>(State().engine());
    return static_cast<float>(static_cast<double>(bits) / 4294967295.0);
}

float Random::Range(float min, float max) {
    // lerp gives exactly max at t = 1, which min + (max - min) * t may miss by a rounding step.
    const float v = std::lerp(min, max, Value());
    return std::clamp(v, std::min(min, max), std::max(min, max));
}

int Random::Range(int min, int max) {
    // An empty range returns without using up a draw.
    if (max <= min) return min;
    const auto span = static_cast<std::uint64_t>(static_cast<std::int64_t>(max) - min);
    const std::uint64_t bits = static_cast<std::uint32_t>(State().engine());
    // Scales 32 bits to the span: with span 6 and bits 2147483648 the offset is 3. The product
    // fits in 64 bits, and the offset stays below the span.
    const auto offset = static_cast<std::int64_t>((bits * span) >> 32);
    return static_cast<int>(min + offset);
}

glm::vec3 Random::InsideUnitSphere() {
    // Points in the corners of the cube are thrown away and redrawn, which keeps the rest uniform,
    // so the number of draws varies.
    for (;;) {
        const glm::vec3 p(Signed(), Signed(), Signed());
        if (glm::dot(p, p) <= 1.0f) return p;
    }
}

glm::vec2 Random::InsideUnitCircle() {
    for (;;) {
        const glm::vec2 p(Signed(), Signed());
        if (glm::dot(p, p) <= 1.0f) return p;
    }
}

} // namespace chiefdom
