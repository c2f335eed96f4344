/*
 * Checks that the random source repeats itself for a seed and that its ranges and shapes keep
 * their bounds. The generator is one shared state, so each test seeds it first and the order of
 * calls determines the numbers. Bounds are tested over thousands of draws from fixed seeds, which
 * makes a failure repeatable.
 */
#include "engine/platform/Random.h"

#include <gtest/gtest.h>

#include <limits>
#include <set>
#include <vector>

namespace chiefdom {
namespace {

// Mixes the kinds of draw in a fixed order, so a change in how much state one of them consumes
// shifts what follows.
std::vector<float> Draws(std::uint32_t seed) {
    Random::InitState(seed);
    std::vector<float> out;
    for (int i = 0; i < 50; ++i) {
        out.push_back(Random::Value());
        out.push_back(Random::Range(-3.0f, 9.0f));
        out.push_back(static_cast<float>(Random::Range(0, 1000)));
        out.push_back(Random::InsideUnitSphere().y);
        out.push_back(Random::InsideUnitCircle().x);
    }
    return out;
}

TEST(Random, SameSeedSameSequence) {
    const auto first = Draws(1234);
    EXPECT_EQ(Random::Seed(), 1234u);
    EXPECT_EQ(Draws(1234), first);
    EXPECT_NE(Draws(1235), first);
}

// The generator's output for a seed must not depend on the standard library in use.
TEST(Random, SequenceIsFixedForASeed) {
    Random::InitState(42);
    // These six numbers and the two floats after them continue one sequence. Adding, removing or
    // reordering a draw changes what comes later.
    for (int expected : {37, 79, 95, 18, 73, 77}) EXPECT_EQ(Random::Range(0, 100), expected);
    EXPECT_FLOAT_EQ(Random::Value(), 0.5986585f);
    EXPECT_FLOAT_EQ(Random::Range(-1.0f, 1.0f), 0.19370031f);
}

TEST(Random, IntRangeExcludesTop) {
    Random::InitState(7);
    std::set<int> seen;
    for (int i = 0; i < 2000; ++i) {
        const int v = Random::Range(-2, 3);
        ASSERT_GE(v, -2);
        ASSERT_LT(v, 3);
        seen.insert(v);
    }
    // With 2000 draws over five values, missing one by chance is practically impossible, so this
    // shows that both -2 and 2 are reachable.
    EXPECT_EQ(seen, (std::set<int>{-2, -1, 0, 1, 2}));

    struct Case {
        int min, max, expected;
    };
    // An empty or reversed range returns min, and {-1, 0} holds just the value -1.
    for (const Case c : {Case{5, 5, 5}, Case{5, 2, 5}, Case{-1, 0, -1}})
        EXPECT_EQ(Random::Range(c.min, c.max), c.expected);

    const int lowest = std::numeric_limits<int>::min();
    const int highest = std::numeric_limits<int>::max();
    // The width of this range, 2^32 - 1, doesn't fit in an int, so computing it in signed
    // arithmetic would overflow.
    for (int i = 0; i < 1000; ++i) ASSERT_LT(Random::Range(lowest, highest), highest);
}

TEST(Random, FloatRangeIncludesBothEnds) {
    Random::InitState(99);
    for (int i = 0; i < 5000; ++i) {
        const float v = Random::Range(0.1f, 0.3f);
        ASSERT_GE(v, 0.1f);
        ASSERT_LE(v, 0.3f);
        const float w = Random::Range(2.0f, -2.0f); // reversed bounds still stay between them
        ASSERT_GE(w, -2.0f);
        ASSERT_LE(w, 2.0f);
        const float u = Random::Value();
        ASSERT_GE(u, 0.0f);
        ASSERT_LE(u, 1.0f);
    }
    EXPECT_EQ(Random::Range(4.5f, 4.5f), 4.5f);
}

TEST(Random, InsideUnitShapes) {
    Random::InitState(3);
    float maxX = 0.0f;
    for (int i = 0; i < 2000; ++i) {
        const glm::vec3 p = Random::InsideUnitSphere();
        ASSERT_LE(glm::dot(p, p), 1.0f);
        const glm::vec2 q = Random::InsideUnitCircle();
        ASSERT_LE(glm::dot(q, q), 1.0f);
        maxX = std::max(maxX, q.x);
    }
    EXPECT_GT(maxX, 0.9f); // spread over the whole circle, not a corner of it
}

} // namespace
} // namespace chiefdom
