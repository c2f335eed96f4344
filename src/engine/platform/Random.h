#pragma once
// The process's one random generator. Seeded from the system at first use unless InitState
// chose a seed; the same seed gives the same sequence on every machine (no standard-library
// distributions, whose output differs between implementations).
#include <cstdint>
#include <random>

#include <glm/glm.hpp>

namespace chiefdom {

class Random {
public:
    static void InitState(std::uint32_t seed);
    // The seed of the current sequence (for logs that let a run be replayed).
    static std::uint32_t Seed();

    // Uniform in [min, max], both ends included; works with min > max too.
    static float Range(float min, float max);
    // Uniform in [min, max): the top is excluded; min when max <= min.
    static int Range(int min, int max);
    // Uniform in [0, 1], both ends included.
    static float Value();
    // Uniform points inside (or on) the unit sphere and the unit circle.
    static glm::vec3 InsideUnitSphere();
    static glm::vec2 InsideUnitCircle();

    // For algorithms that take a generator (shuffles).
    static std::mt19937& Engine();
};

} // namespace chiefdom
