/*
 * Checks the shape functions without a world: overlap, raycast and bounds are called on spheres,
 * capsules and boxes, and the results are compared with values worked out by hand. Tables of named
 * cases drive the overlap and ray tests. A sweep over many placements then checks that overlap
 * gives the same answer with and without the penetration details and in either argument order.
 */
#include "engine/physics/Geometry.h"

#include <gtest/gtest.h>

#include <string>

using namespace chiefdom;
using geometry::Penetration;

namespace {

ColliderShape Sphere(Vector3 c, float r) { return ColliderShape::Sphere(c, r); }
ColliderShape Capsule(Vector3 a, Vector3 b, float r) { return ColliderShape::Capsule(a, b, r); }
// The box size is given as half extents and the rotation as angles in degrees, so {1, 1, 1} is a
// box two units wide.
ColliderShape Box(Vector3 c, Vector3 half, Vector3 euler = Vector3(0.0f)) {
    return ColliderShape::Box(c, Quat::Euler(euler), half);
}

struct OverlapCase {
    const char* name;
    ColliderShape a, b;
    bool overlap;
};

class OverlapTest : public testing::TestWithParam<OverlapCase> {};

// The answer may depend neither on the order of the shapes nor on whether a Penetration is asked
// for. The depth and normal are checked by using them, so a case needs no expected values for
// them.
TEST_P(OverlapTest, MatchesTheExactAnswerBothWaysRound) {
    const OverlapCase& c = GetParam();
    Penetration pa, pb;
    EXPECT_EQ(geometry::Overlap(c.a, c.b, &pa), c.overlap);
    EXPECT_EQ(geometry::Overlap(c.b, c.a, &pb), c.overlap);
    EXPECT_EQ(geometry::Overlap(c.a, c.b), c.overlap);
    if (!c.overlap) return;
    EXPECT_GE(pa.depth, 0.0f);
    EXPECT_NEAR(glm::length(pa.normal), 1.0f, 1e-4f);
    // Pushing a out of b along the normal by the depth separates them.
    ColliderShape moved = c.a;
    // The normal points from b towards a. For SpheresCrossing the centres are 1.581 apart and the
    // radii add up to 2, so the depth is about 0.419. The extra 0.001 keeps rounding from leaving
    // the shapes in touch.
    Vector3 push = pa.normal * (pa.depth + 1e-3f);
    // All three points move together, so the shape stays whole whichever of them its kind uses.
    moved.center += push;
    moved.p0 += push;
    moved.p1 += push;
    EXPECT_FALSE(geometry::Overlap(moved, c.b)) << "normal " << pa.normal.x << "," << pa.normal.y << "," << pa.normal.z
                                                << " depth " << pa.depth;
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, OverlapTest,
    testing::Values(
        OverlapCase{"SpheresApart", Sphere({0, 0, 0}, 1), Sphere({2.1f, 0, 0}, 1), false},
        OverlapCase{"SpheresCrossing", Sphere({0, 0, 0}, 1), Sphere({1.5f, 0.5f, 0}, 1), true},
        OverlapCase{"SphereAtBoxFace", Sphere({1.4f, 0, 0}, 0.5f), Box({0, 0, 0}, {1, 1, 1}), true},
        OverlapCase{"SphereOffBoxCorner", Sphere({1.4f, 1.4f, 1.4f}, 0.6f), Box({0, 0, 0}, {1, 1, 1}), false},
        OverlapCase{"SphereAtTurnedBoxCorner", Sphere({1.6f, 0, 0}, 0.3f), Box({0, 0, 0}, {1, 1, 1}, {0, 45, 0}),
                    true},
        OverlapCase{"SphereInsideBox", Sphere({0.2f, 0, 0}, 0.1f), Box({0, 0, 0}, {1, 1, 1}), true},
        OverlapCase{"CapsulesCrossed", Capsule({-1, 0, 0}, {1, 0, 0}, 0.2f), Capsule({0, -1, 0.3f}, {0, 1, 0.3f}, 0.2f),
                    true},
        OverlapCase{"CapsulesParallelApart", Capsule({0, 0, 0}, {0, 2, 0}, 0.5f),
                    Capsule({1.1f, 0, 0}, {1.1f, 2, 0}, 0.5f), false},
        OverlapCase{"CapsuleThroughBox", Capsule({0, -3, 0}, {0, 3, 0}, 0.5f), Box({0, 0, 0}, {1, 0.1f, 1}), true},
        OverlapCase{"CapsuleBesideThinWall", Capsule({1.6f, 0.5f, 0}, {1.6f, 1.5f, 0}, 0.5f),
                    Box({2.0f, 1, 0}, {0.05f, 1, 5}), true},
        OverlapCase{"CapsuleShortOfThinWall", Capsule({1.4f, 0.5f, 0}, {1.4f, 1.5f, 0}, 0.5f),
                    Box({2.0f, 1, 0}, {0.05f, 1, 5}), false},
        OverlapCase{"CapsuleAboveBoxEdge", Capsule({1.3f, 1.3f, -2}, {1.3f, 1.3f, 2}, 0.4f), Box({0, 0, 0}, {1, 1, 1}),
                    false},
        OverlapCase{"BoxesFaceToFace", Box({0, 0, 0}, {1, 1, 1}), Box({1.9f, 0, 0}, {1, 1, 1}), true},
        OverlapCase{"TurnedBoxesBoundsMeetShapesDoNot", Box({0, 0, 0}, {1, 1, 1}, {0, 45, 0}),
                    Box({2.2f, 0, 2.2f}, {1, 1, 1}, {0, 45, 0}), false},
        OverlapCase{"TurnedBoxCornerIntoBox", Box({0, 0, 0}, {1, 1, 1}), Box({2.3f, 0, 0}, {1, 1, 1}, {0, 45, 0}),
                    true},
        // Only the axis across the lower box's top edge and the upper box's bottom edge separates these.
        OverlapCase{"EdgeAcrossEdgeApart", Box({0, 0, 0}, {1, 1, 1}, {45, 0, 0}),
                    Box({0, 3.0f, 0}, {1, 1, 1}, {0, 0, 45}), false}),
    [](const testing::TestParamInfo<OverlapCase>& info) { return std::string(info.param.name); });

// One ray against one shape. The distance and normal are read only when a hit is expected, so the
// misses fill them with placeholders.
struct RayCase {
    const char* name;
    ColliderShape shape;
    Vector3 origin, dir;
    bool hit;
    float distance;
    Vector3 normal;
};

class RayTest : public testing::TestWithParam<RayCase> {};

TEST_P(RayTest, FindsTheEntryPointAndNormal) {
    const RayCase& c = GetParam();
    float t = -1;
    Vector3 n(0.0f);
    // The direction is normalised first, so the distance found is in world units and can be
    // compared with the table.
    ASSERT_EQ(geometry::Raycast(c.shape, c.origin, glm::normalize(c.dir), 100.0f, t, n), c.hit);
    if (!c.hit) return;
    EXPECT_NEAR(t, c.distance, 1e-4f);
    EXPECT_NEAR(n.x, c.normal.x, 1e-4f);
    EXPECT_NEAR(n.y, c.normal.y, 1e-4f);
    EXPECT_NEAR(n.z, c.normal.z, 1e-4f);
    // The same ray cut 0.01 short of the surface must miss, which shows that the length limit is
    // respected. This call may overwrite t and n, so it comes after the checks on them.
    EXPECT_FALSE(geometry::Raycast(c.shape, c.origin, glm::normalize(c.dir), c.distance - 0.01f, t, n))
        << "out of reach when the distance is shorter";
}

// A ray that starts inside a shape counts as a miss. In TurnedBoxFace the nearest corner is at x =
// 5 - 1.414 = 3.586, and the face recedes one unit in x for each unit in z, so at z = 0.3 the ray
// travels 3.886.
INSTANTIATE_TEST_SUITE_P(
    Shapes, RayTest,
    testing::Values(RayCase{"Sphere", Sphere({0, 0, 5}, 1), {0, 0, 0}, {0, 0, 1}, true, 4, {0, 0, -1}},
                    RayCase{"SphereMissed", Sphere({0, 2, 5}, 1), {0, 0, 0}, {0, 0, 1}, false, 0, {}},
                    RayCase{"StartsInsideSphere", Sphere({0, 0, 0}, 1), {0, 0, 0}, {0, 0, 1}, false, 0, {}},
                    RayCase{"BoxFace", Box({5, 0, 0}, {1, 1, 1}), {0, 0, 0}, {1, 0, 0}, true, 4, {-1, 0, 0}},
                    RayCase{"BoxFromAbove", Box({0, -0.5f, 0}, {10, 0.5f, 10}), {1, 10, 1}, {0, -1, 0}, true, 10,
                            {0, 1, 0}},
                    RayCase{"TurnedBoxFace", Box({5, 0, 0}, {1, 1, 1}, {0, 45, 0}), {0, 0, 0.3f}, {1, 0, 0}, true,
                            5 - std::sqrt(2.0f) + 0.3f, {-0.70710678f, 0, 0.70710678f}},
                    RayCase{"StartsInsideBox", Box({0, 0, 0}, {1, 1, 1}), {0, 0, 0}, {1, 0, 0}, false, 0, {}},
                    RayCase{"CapsuleSide", Capsule({3, -1, 0}, {3, 1, 0}, 0.5f), {0, 0.5f, 0}, {1, 0, 0}, true, 2.5f,
                            {-1, 0, 0}},
                    RayCase{"CapsuleEnd", Capsule({0, 2, 0}, {0, 4, 0}, 0.5f), {0, 0, 0}, {0, 1, 0}, true, 1.5f,
                            {0, -1, 0}}),
    [](const testing::TestParamInfo<RayCase>& info) { return std::string(info.param.name); });

// Whether two shapes meet does not depend on asking where they touch: the pass asks without for pairs it
// already knows, and with for new contacts. Placements on a binary lattice touch exactly now and then.
TEST(OverlapAnswers, TheSameWithAndWithoutTheTouchingPoint) {
    const ColliderShape boxes[] = {Box({0.5f, 0.25f, -1}, {2, 0.5f, 1.5f}), Box({0, 0, 0}, {100, 0.5f, 100}),
                                   Box({0.5f, 0.25f, -1}, {2, 0.5f, 1.5f}, {0, 30, 0}),
                                   Box({0, 1, 0}, {1, 1, 1}, {20, 45, 10}),
                                   ColliderShape::Box({1, 0, 0}, Quaternion(-1, 0, 0, 0), {1, 1, 1})};
    int touching = 0, apart = 0;
    for (const ColliderShape& box : boxes)
        for (int i = -12; i <= 12; ++i)
            for (int j = -6; j <= 6; ++j)
                for (int k = -12; k <= 12; k += 3) {
                    // Steps of 0.25 in x and y and 0.75 in z are exact in binary, so some
                    // placements touch with no gap and no rounding. The 0.5 sphere at y = 1.25,
                    // for example, just rests on the first box, whose top is at 0.75.
                    const Vector3 at(0.125f * static_cast<float>(i) * 2.0f, 0.125f * static_cast<float>(j) * 2.0f,
                                     0.125f * static_cast<float>(k) * 2.0f);
                    const ColliderShape round[] = {Sphere(at, 0.5f), Sphere(at, 0.25f),
                                                   Capsule(at, at + Vector3(0.75f, 1.5f, 0), 0.25f),
                                                   Capsule(at, at + Vector3(0, 0, 2), 0.5f)};
                    for (const ColliderShape& r : round)
                        for (float tolerance : {0.0f, 0.125f}) {
                            Penetration pen;
                            // The detailed answer is the reference; the two calls below leave out
                            // the details, and the second also swaps the shapes.
                            const bool detailed = geometry::Overlap(r, box, &pen, tolerance);
                            ASSERT_EQ(geometry::Overlap(r, box, nullptr, tolerance), detailed)
                                << "at " << at.x << ", " << at.y << ", " << at.z << " tolerance " << tolerance;
                            ASSERT_EQ(geometry::Overlap(box, r, nullptr, tolerance), detailed);
                            (detailed ? touching : apart) += 1;
                        }
                }
    // Guards the sweep itself: if nearly all placements gave the same answer, the comparisons
    // would prove little.
    EXPECT_GT(touching, 1000);
    EXPECT_GT(apart, 1000);
}

TEST(ShapeBounds, TurnedBoxBoundsCoverItsCorners) {
    Bounds b = Box({1, 0, 0}, {1, 0.5f, 1}, {0, 45, 0}).bounds();
    // Turned by 45 degrees, the half extents of 1 in x and z reach sqrt(2) from the centre at x =
    // 1. The turn is about y, so the height stays 0.5.
    EXPECT_NEAR(b.max.x, 1 + std::sqrt(2.0f), 1e-4f);
    EXPECT_NEAR(b.min.z, -std::sqrt(2.0f), 1e-4f);
    EXPECT_NEAR(b.max.y, 0.5f, 1e-4f);
    Bounds c = Capsule({0, 0, 0}, {0, 2, 0}, 0.5f).bounds();
    // The bounds are the two end points widened by the radius, here from 0 - 0.5 up to 2 + 0.5 in
    // y. These values are exact in floats, so no tolerance is needed.
    EXPECT_EQ(c.min, Vector3(-0.5f, -0.5f, -0.5f));
    EXPECT_EQ(c.max, Vector3(0.5f, 2.5f, 0.5f));
}

} // namespace
