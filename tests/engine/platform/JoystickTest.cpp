/*
 * Drives a virtual stick by finger positions and by directions set from code, and checks that the
 * resulting direction stays within the unit circle. A press fixes the centre, a drag is measured
 * from it and divided by the radius, and a release returns the stick to zero. The last test works
 * on the one shared stick, so it releases it before and after use.
 */
#include "engine/platform/Joystick.h"

#include <gtest/gtest.h>

#include <limits>

namespace chiefdom {
namespace {

// Compares with a small tolerance, since dividing and normalising floats leaves rounding errors.
void ExpectVec(glm::vec2 actual, glm::vec2 expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-5f);
    EXPECT_NEAR(actual.y, expected.y, 1e-5f);
}

TEST(Joystick, FloatingStickFollowsTheFinger) {
    Joystick stick;
    stick.SetRadius(50.0f);
    EXPECT_FALSE(stick.IsTouched());

    stick.Drag({10.0f, 10.0f}); // no finger down: nothing happens
    ExpectVec(stick.Direction(), {0.0f, 0.0f});

    stick.Press({200.0f, 300.0f});
    EXPECT_TRUE(stick.IsTouched());
    ExpectVec(stick.Direction(), {0.0f, 0.0f});

    struct Case {
        glm::vec2 drag;
        glm::vec2 expected;
    };
    // Offsets are taken from the press at (200, 300) with radius 50. A drag to (225, 300) is 25 /
    // 50 = 0.5, and (170, 260) is (-30, -40), whose length is exactly 50. For (300, 400) the
    // offset is longer than the radius, so just its direction remains.
    const Case cases[] = {
        {{225.0f, 300.0f}, {0.5f, 0.0f}},    // half way right
        {{200.0f, 350.0f}, {0.0f, 1.0f}},    // full deflection up
        {{200.0f, 500.0f}, {0.0f, 1.0f}},    // past the rim: clamped
        {{300.0f, 400.0f}, {0.70710678f, 0.70710678f}},
        {{170.0f, 260.0f}, {-0.6f, -0.8f}},  // exactly on the rim
    };
    for (const Case& c : cases) {
        stick.Drag(c.drag);
        ExpectVec(stick.Direction(), c.expected);
        EXPECT_LE(glm::length(stick.Direction()), 1.0f + 1e-6f);
    }

    stick.Release();
    EXPECT_FALSE(stick.IsTouched());
    ExpectVec(stick.Direction(), {0.0f, 0.0f});
}

TEST(Joystick, ScriptedDirectionIsClamped) {
    Joystick stick;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        glm::vec2 set;
        glm::vec2 expected;
    };
    // Vectors longer than one are scaled down and keep their direction: (3, 4) has length 5 and
    // becomes (0.6, 0.8). Shorter ones pass unchanged, and a NaN component turns the whole
    // direction into zero.
    const Case cases[] = {
        {{0.3f, -0.4f}, {0.3f, -0.4f}},
        {{3.0f, 4.0f}, {0.6f, 0.8f}},
        {{0.0f, -10.0f}, {0.0f, -1.0f}},
        {{nan, 1.0f}, {0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        stick.SetDirection(c.set);
        ExpectVec(stick.Direction(), c.expected);
    }

    stick.SetDirection({0.0f, 1.0f});
    stick.SetTouched(true);
    EXPECT_TRUE(stick.IsTouched());
    // Up walks world +z, right walks +x.
    EXPECT_EQ(stick.WorldDirection(), glm::vec3(0.0f, 0.0f, 1.0f));
    stick.SetDirection({1.0f, 0.0f});
    EXPECT_EQ(stick.WorldDirection(), glm::vec3(1.0f, 0.0f, 0.0f));

    // Ending the touch also clears the direction, as Release does.
    stick.SetTouched(false);
    ExpectVec(stick.Direction(), {0.0f, 0.0f});
}

TEST(Joystick, RadiusMustBePositive) {
    Joystick stick;
    stick.SetRadius(80.0f);
    // Rejected values leave the last good radius in place, so the drag of 40 below gives 40 / 80 =
    // 0.5.
    for (float bad : {0.0f, -5.0f, std::numeric_limits<float>::infinity()}) stick.SetRadius(bad);
    EXPECT_EQ(stick.Radius(), 80.0f);
    stick.Press({0.0f, 0.0f});
    stick.Drag({40.0f, 0.0f});
    ExpectVec(stick.Direction(), {0.5f, 0.0f});
}

TEST(Joystick, MainJoystickIsShared) {
    MainJoystick().Release();
    MainJoystick().SetDirection({0.0f, 1.0f});
    MainJoystick().SetTouched(true);
    EXPECT_TRUE(MainJoystick().IsTouched());
    EXPECT_EQ(&MainJoystick(), &MainJoystick());
    MainJoystick().Release();
}

} // namespace
} // namespace chiefdom
