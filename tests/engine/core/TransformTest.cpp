/*
 * Checks how a transform hierarchy turns local position, rotation and scale into world values and
 * back. Small scenes are compared with answers worked out by hand, within a tolerance. Other tests
 * compare bit for bit with a plain reference: products of glm angle-axis turns for Euler
 * rotations, and the Fresh functions, which walk the parent chain from local values, for the poses
 * a transform keeps. The last test mixes random changes and reads from a fixed seed, so a kept
 * value that outlives a change shows up as a mismatch.
 */
#include "engine/core/World.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace chiefdom;

namespace {

// The checks are non-fatal, so a failure lists every axis that is off and the calling test carries
// on.
void ExpectNear(const Vector3& a, const Vector3& b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

TEST(TransformTest, YawTurnsForwardTowardsRight) {
    World w;
    Transform& t = w.CreateGameObject("T").transform();
    t.SetEulerAngles({0, 90, 0});
    // A quarter turn about up takes +Z to +X and +X to -Z. This pins the sign of a yaw, which the
    // other expected positions here rely on.
    ExpectNear(t.forward(), {1, 0, 0});
    ExpectNear(t.right(), {0, 0, -1});
    ExpectNear(t.up(), {0, 1, 0});
}

TEST(TransformTest, EulerAnglesRoundTrip) {
    const Vector3 cases[] = {{0, 0, 0}, {10, 20, 30}, {350, 45, 5}, {0, 270, 0}, {45, 0, 90}, {80, 190, 10}};
    for (const Vector3& e : cases) {
        Quaternion q = Quat::Euler(e);
        // Different angle triples can describe one rotation, so the angles are turned back into a
        // quaternion and the rotations compared instead.
        Quaternion back = Quat::Euler(Quat::EulerAngles(q));
        // q and -q are the same rotation, hence the absolute value: a dot product of 1 or -1 both
        // mean a match.
        EXPECT_NEAR(std::fabs(glm::dot(q, back)), 1.0f, 1e-4f) << e.x << "," << e.y << "," << e.z;
    }
    // With a pitch this far from 90 degrees the angles themselves should come back. They are in
    // degrees, so the tolerance is wider than for unit vectors.
    ExpectNear(Quat::EulerAngles(Quat::Euler(10, 20, 30)), {10, 20, 30}, 1e-3f);
}

// Saved poses and the fixed-seed runs depend on every bit of a rotation, signed zeros included: the
// turns that skip the sine of a zero angle must give what glm's angle-axis turns give. (Which NaN an
// angle that is not a number gives depends on how the compiler orders operands; it stays not a number.)
TEST(TransformTest, EulerRotationIsGlmsAngleAxisTurnsBitForBit) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Used for x and y, with four values for z: 16 * 16 * 4 = 1024 combinations. They cover both
    // zeros, denormals, whole turns, a very large angle and values that have no sine.
    const float angles[] = {0.0f, -0.0f, 1e-45f, -1e-45f, 1e-30f, 0.5f, -12.5f, 90.0f, 180.0f, -270.0f, 359.99f,
                            720.0f, 1e7f, inf, -inf, nan};
    // Integers are compared because float equality is too lax and too strict at once: it takes -0
    // and 0 as equal (their bits are 0x80000000 and 0) and never finds a NaN equal to itself.
    // Mapping NaNs to one pattern leaves only their presence to be compared.
    const auto bits = [](const Quaternion& q) {
        std::array<std::uint32_t, 4> out{};
        for (int i = 0; i < 4; ++i)
            out[static_cast<size_t>(i)] = std::isnan(q[i]) ? 0x7fc00000u : std::bit_cast<std::uint32_t>(q[i]);
        return out;
    };
    for (float x : angles)
        for (float y : angles)
            for (float z : {0.0f, -0.0f, 33.0f, nan}) {
                // The rightmost factor acts first: roll about forward, then pitch about right,
                // then yaw about up. Floating-point products also depend on grouping, so changing
                // the order or the brackets here would change the expected bits.
                const Quaternion expected = glm::angleAxis(y * Mathf::Deg2Rad, Vec3::up) *
                                            glm::angleAxis(x * Mathf::Deg2Rad, Vec3::right) *
                                            glm::angleAxis(z * Mathf::Deg2Rad, Vec3::forward);
                EXPECT_EQ(bits(Quat::Euler(x, y, z)), bits(expected)) << x << "," << y << "," << z;
                EXPECT_EQ(bits(Quat::Euler(Vector3(x, y, z))), bits(expected)) << x << "," << y << "," << z;
            }
}

// A turn about one axis alone is built from its sine and cosine without multiplying the other two turns
// in; it must still be the product of the three, bit for bit, over the whole range of angles.
TEST(TransformTest, ATurnAboutOneAxisIsTheProductOfTheThreeTurnsBitForBit) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> angles = {1e-45f, -1e-45f, 1e-38f, -1e-38f, 1e-20f, 1e-7f, 90.0f, -90.0f, 180.0f, -180.0f,
                                 360.0f, 540.0f, 1e7f, -1e7f, 3.4e38f, -3.4e38f, inf, -inf, nan};
    // Three turns either way in steps of 0.37, which is no exact float, so the running sum lands
    // on several thousand uneven values rather than on round angles.
    for (float a = -1080.0f; a <= 1080.0f; a += 0.37f) angles.push_back(a);
    // Steps through bit patterns upwards from 1.0f. The last is 3999 * 977 = 3907023 steps up out
    // of the 8388608 between 1 and 2, so these angles run from 1 to about 1.47 degrees with widely
    // varied low bits.
    for (int i = 0; i < 4000; ++i) angles.push_back(std::bit_cast<float>(0x3f800000u + 977u * static_cast<std::uint32_t>(i)));
    const auto bits = [](const Quaternion& q) {
        std::array<std::uint32_t, 4> out{};
        for (int i = 0; i < 4; ++i)
            out[static_cast<size_t>(i)] = std::isnan(q[i]) ? 0x7fc00000u : std::bit_cast<std::uint32_t>(q[i]);
        return out;
    };
    // The lambdas below capture nothing, which is what lets them convert to a plain function
    // pointer.
    struct Axis {
        const char* name;
        Vector3 (*euler)(float);
    };
    // The last two rows put -0 in an unused angle. The sine of -0 is -0, so such an angle can
    // change the sign of zeros in the product even though it turns nothing.
    const Axis axes[] = {{"x", [](float a) { return Vector3(a, 0.0f, 0.0f); }},
                         {"y", [](float a) { return Vector3(0.0f, a, 0.0f); }},
                         {"z", [](float a) { return Vector3(0.0f, 0.0f, a); }},
                         {"x with -0", [](float a) { return Vector3(a, -0.0f, 0.0f); }},
                         {"z with -0", [](float a) { return Vector3(-0.0f, 0.0f, a); }}};
    for (const Axis& axis : axes) {
        SCOPED_TRACE(axis.name);
        for (float a : angles) {
            const Vector3 e = axis.euler(a);
            const Quaternion expected = glm::angleAxis(e.y * Mathf::Deg2Rad, Vec3::up) *
                                        glm::angleAxis(e.x * Mathf::Deg2Rad, Vec3::right) *
                                        glm::angleAxis(e.z * Mathf::Deg2Rad, Vec3::forward);
            // Fatal on purpose of volume: with thousands of angles per axis, the first mismatch
            // ends the test instead of filling the log.
            ASSERT_EQ(bits(Quat::Euler(e)), bits(expected)) << a;
        }
    }
}

TEST(TransformTest, ChildFollowsParentPose) {
    World w;
    Transform& p = w.CreateGameObject("P").transform();
    Transform& c = w.CreateGameObject("C", &p).transform();
    p.SetPosition({10, 0, 0});
    p.SetEulerAngles({0, 90, 0});
    p.SetLocalScale({2, 2, 2});
    c.SetLocalPosition({0, 0, 1});
    // Scale first, then rotation, then position: (0, 0, 1) doubles to (0, 0, 2), the yaw turns it
    // to (2, 0, 0), and the parent's position makes it (12, 0, 0).
    ExpectNear(c.position(), {12, 0, 0});
    ExpectNear(p.InverseTransformPoint(c.position()), {0, 0, 1});
    c.SetPosition({10, 0, 4});
    // The way back: (10, 0, 4) less the parent's position is (0, 0, 4), undoing the yaw gives (-4,
    // 0, 0), and dividing by the scale of 2 gives (-2, 0, 0).
    ExpectNear(c.localPosition(), {-2, 0, 0});
}

TEST(TransformTest, SetParentKeepsWorldPoseOrLocalValues) {
    World w;
    Transform& p = w.CreateGameObject("P").transform();
    p.SetPosition({5, 0, 5});
    p.SetEulerAngles({0, 180, 0});
    Transform& a = w.CreateGameObject("A").transform();
    Transform& b = w.CreateGameObject("B").transform();
    a.SetPosition({1, 2, 3});
    b.SetPosition({1, 2, 3});

    a.SetParent(&p); // world pose stays
    ExpectNear(a.position(), {1, 2, 3});
    // The parent faces backwards, so keeping this direction means the child's local rotation had
    // to take up the opposite half turn.
    ExpectNear(a.forward(), {0, 0, 1});
    b.SetParent(&p, false); // local values stay
    ExpectNear(b.localPosition(), {1, 2, 3});
    // The half turn maps (1, 2, 3) to (-1, 2, -3), and the parent's position (5, 0, 5) brings it
    // to (4, 2, 2).
    ExpectNear(b.position(), {4, 2, 2});

    EXPECT_EQ(p.childCount(), 2);
    // Children stand in the order they were attached until one is moved among its siblings.
    EXPECT_EQ(p.GetChild(0), &a);
    b.SetAsFirstSibling();
    EXPECT_EQ(p.GetChild(0), &b);
    // Attached objects leave the world's root list, so only the parent remains; detaching one
    // below puts it back and makes two.
    EXPECT_EQ(w.roots().size(), 1u);
    a.SetParent(nullptr);
    EXPECT_EQ(w.roots().size(), 2u);
    ExpectNear(a.position(), {1, 2, 3});
}

TEST(TransformTest, ReparentingUnderAnInactiveParentDeactivates) {
    World w;
    GameObject& off = w.CreateGameObject("Off", nullptr, false);
    GameObject& g = w.CreateGameObject("G");
    // The object's own active flag is not touched by the move. It is inactive only through its
    // parent, which is why detaching it is enough to bring it back.
    g.transform().SetParent(&off.transform());
    EXPECT_FALSE(g.activeInHierarchy());
    g.transform().SetParent(nullptr);
    EXPECT_TRUE(g.activeInHierarchy());
}

TEST(TransformTest, LookAtAndFindByPath) {
    World w;
    Transform& t = w.CreateGameObject("T").transform();
    Transform& body = w.CreateGameObject("Body", &t).transform();
    Transform& hand = w.CreateGameObject("Hand", &body).transform();
    t.LookAt(Vector3(-3, 0, 0));
    ExpectNear(t.forward(), {-1, 0, 0});
    // The path starts at the children, so the searched transform's own name is not part of it. A
    // missing last step gives null, not the deepest match.
    EXPECT_EQ(t.Find("Body/Hand"), &hand);
    EXPECT_EQ(t.Find("Body/Foot"), nullptr);
    // The hand is a grandchild of this transform. Accepting it as parent would close a loop, and
    // any walk up the parents would never end.
    t.SetParent(&hand); // a cycle is refused
    EXPECT_EQ(t.parent(), nullptr);
}

// What a transform's reads give when nothing is kept: every level walked afresh, the full step at each.
Vector3 FreshTransformPoint(const Transform& t, const Vector3& p) {
    // Takes the full scale, turn and move even where a level does nothing, since skipping a step
    // may change the sign of a zero or hide a NaN. The result is in the parent's space, and the
    // recursion carries it on to the root.
    const Vector3 local = t.localRotation() * (t.localScale() * p) + t.localPosition();
    return t.parent() ? FreshTransformPoint(*t.parent(), local) : local;
}
Vector3 FreshInverseTransformPoint(const Transform& t, const Vector3& p) {
    // The recursion comes first here: the point has to be brought down from the root to the
    // parent's space before this level can be undone, in the reverse order of move, turn and
    // scale.
    const Vector3 inParent = t.parent() ? FreshInverseTransformPoint(*t.parent(), p) : p;
    const Vector3 unrotated = glm::inverse(t.localRotation()) * (inParent - t.localPosition());
    // An axis scaled to almost nothing cannot be undone, so it gives 0 instead of an infinity. The
    // transform's own inverse is held to the same rule.
    auto safeDiv = [](float a, float b) { return std::fabs(b) < 1e-9f ? 0.0f : a / b; };
    return {safeDiv(unrotated.x, t.localScale().x), safeDiv(unrotated.y, t.localScale().y),
            safeDiv(unrotated.z, t.localScale().z)};
}
Vector3 FreshPosition(const Transform& t) {
    // The object's own turn and scale are left out. Sending the origin through them would be wrong
    // for an infinite scale, where 0 * inf is NaN.
    return t.parent() ? FreshTransformPoint(*t.parent(), t.localPosition()) : t.localPosition();
}
Quaternion FreshRotation(const Transform& t) {
    // Normalizes at every level below the root, because a single normalization at the end would
    // round differently. A root's rotation is returned as stored.
    return t.parent() ? glm::normalize(FreshRotation(*t.parent()) * t.localRotation()) : t.localRotation();
}
std::uint64_t FreshChainStamp(const Transform& t) {
    std::uint64_t latest = 0;
    // A move of any ancestor moves this object too, so the newest stamp on the chain counts: with
    // 7 on the parent and 5 on the child, the answer is 7.
    for (const Transform* at = &t; at; at = at->parent()) latest = std::max(latest, at->changeStamp());
    return latest;
}

// Bits, with every NaN alike (which NaN comes out depends on how the compiler orders operands).
template <class V>
std::vector<std::uint32_t> Bits(const V& v) {
    std::vector<std::uint32_t> out;
    for (int i = 0; i < V::length(); ++i) out.push_back(std::isnan(v[i]) ? 0x7fc00000u : std::bit_cast<std::uint32_t>(v[i]));
    return out;
}

// Levels that neither turn nor scale carry a point up by adding their positions. Where that is not what
// the full steps give (a -0 the added zeros of no turn would flip, a sum that overflows, values that are
// not numbers), the full steps are taken; and so they are for chains longer than the sums kept.
TEST(TransformTest, PlainLevelsGiveTheFullStepsAnswerForEveryPoint) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The defaults are no turn (w comes first) and unit scale, so a level given only a position is
    // a plain one.
    struct Level {
        Vector3 position;
        Quaternion rotation{1, 0, 0, 0};
        Vector3 scale{1.0f};
    };
    struct Chain {
        const char* name;
        std::vector<Level> levels; // root first
    };
    const Quaternion yaw = Quat::Euler(0, 90, 0);
    // The huge offset shows why order matters. For x = -3e38 the steps give 0 and then 3e38, while
    // adding the two offsets first gives 6e38, which is beyond float range and becomes infinity.
    const Chain chains[] = {
        {"at the origin", {{{0, 0, 0}}, {{0, 0, 0}}, {{0, 0, 0}}}},
        {"a stage's groups", {{{0, 0, 0}}, {{0, 0, 20}}, {{0, 0, 0}}}},
        {"negative zeros", {{{-0.0f, -0.0f, -0.0f}}, {{-0.0f, 0, 5}}, {{0, -0.0f, 0}}}},
        {"more levels than are summed", {{{1, 0, 0}}, {{0, 2, 0}}, {{0, 0, 3}}, {{4, 0, 0}}, {{0, 5, 0}}, {{0.5f, 0.25f, 0}}}},
        {"plain over a turned level", {{{3, 0, 1}, yaw}, {{0, 0, 20}}, {{1, 0, 0}}}},
        {"a turned level over plain ones", {{{0, 0, 20}}, {{1, 0, 0}}, {{0, 2, 0}, yaw}, {{0, 0, 1}}}},
        {"a scaled level", {{{0, 0, 20}}, {{1, 2, 3}, {1, 0, 0, 0}, {2, 2, 2}}, {{0, 0, 1}}}},
        {"a huge offset", {{{3.0e38f, 0, -3.0e38f}}, {{3.0e38f, 1, -3.0e38f}}}},
        {"a turn by no turn with signed zeros", {{{0, 0, 20}, {1, -0.0f, 0, -0.0f}}, {{0, 0, 0}}}},
    };
    const Vector3 points[] = {{1, 2, 3},        {-0.0f, 1, 1},     {-0.0f, -1, -1},  {1, -0.0f, 2},
                              {-0.0f, -0.0f, -0.0f}, {0, 0, 0},   {3.0e38f, 0, 0}, {-3.0e38f, 1, 3.0e38f},
                              {inf, 0, 1},      {-inf, 1, 2},      {nan, 1, 2},      {1e-40f, -1e-40f, 0}};
    for (const Chain& chain : chains) {
        SCOPED_TRACE(chain.name);
        World w;
        Transform* parent = nullptr;
        for (const Level& level : chain.levels) {
            Transform& t = w.CreateGameObject("L", parent).transform();
            t.SetLocalPosition(level.position);
            t.SetLocalRotation(level.rotation);
            t.SetLocalScale(level.scale);
            // Levels are listed root first, so each hangs below the one before and the loop ends
            // with the deepest level in parent.
            parent = &t;
        }
        Transform& leaf = w.CreateGameObject("Leaf", parent).transform();
        for (const Vector3& p : points) {
            SCOPED_TRACE(testing::Message() << p.x << "," << p.y << "," << p.z);
            EXPECT_EQ(Bits(parent->TransformPoint(p)), Bits(FreshTransformPoint(*parent, p)));
            EXPECT_EQ(Bits(parent->InverseTransformPoint(p)), Bits(FreshInverseTransformPoint(*parent, p)));
            // The leaf reaches the same sums through position() and SetPosition instead of the
            // point functions. Its local position changes with every point, so a pose kept from
            // the previous one would be caught.
            leaf.SetLocalPosition(p);
            EXPECT_EQ(Bits(leaf.position()), Bits(FreshPosition(leaf)));
            leaf.SetPosition(p);
            EXPECT_EQ(Bits(leaf.localPosition()), Bits(FreshInverseTransformPoint(*parent, p)));
            // Compared with the fresh walk and not with p, because going down the chain and up
            // again need not return the same bits, for instance after an overflow.
            EXPECT_EQ(Bits(leaf.position()), Bits(FreshPosition(leaf)));
        }
    }
}

// The world pose a transform keeps (and the plain sums it keeps for levels that neither turn nor scale)
// must be what a fresh walk up the chain gives, bit for bit, whatever changed between two reads: moves of
// the object or of any level above, turns, scales, new parents, destroyed and deactivated levels, and
// values that stop the sums (-0, infinities, NaN, overflow).
TEST(TransformTest, EveryReadGivesWhatAFreshWalkUpTheChainGivesBitForBit) {
    World w;
    // The fixed seed makes a failing step repeatable in one build. The order in which constructor
    // arguments draw their numbers is left to the compiler, so another one may produce a different
    // run.
    std::mt19937 rng(11);
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // -0 is listed three times to make it come up more often. The draw below uses 12, the length
    // of this list, and must change with it.
    const float odd[] = {-0.0f, -0.0f, -0.0f, 1e-40f, -1e-40f, 3.0e38f, -3.0e38f, inf, -inf, nan, 1.0f, -1.0f};
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    auto number = [&]() -> float {
        if (pick(10) == 0) return odd[pick(12)];
        if (pick(3) == 0) return 0.0f; // stage groups mostly sit at the origin
        // Sixteenths from -125 to 125 plus a small decimal part, so that sums have to round: draws
        // of 2016 and 500 give 1 + 0.05 = 1.05.
        return static_cast<float>(pick(4001) - 2000) / 16.0f + static_cast<float>(pick(1000)) * 1e-4f;
    };
    auto vec = [&] { return Vector3(number(), number(), number()); };
    auto turn = [&]() -> Quaternion {
        switch (pick(6)) {
        case 0: return Quaternion(1.0f, -0.0f, 0.0f, -0.0f);
        // Four unrelated numbers, so usually not a unit quaternion and at times holding infinities
        // or NaN; the reads must agree with the fresh walk all the same.
        case 1: return Quaternion(number(), number(), number(), number());
        case 2: return Quat::Euler(0.0f, static_cast<float>(pick(360)), 0.0f);
        default: return Quat::Euler(static_cast<float>(pick(90)), static_cast<float>(pick(360)), 0.0f);
        }
    };
    auto scale = [&]() -> Vector3 {
        if (pick(3) != 0) return Vector3(1.0f);
        return pick(4) == 0 ? vec() : Vector3(static_cast<float>(1 + pick(3)));
    };

    std::vector<Ref<GameObject>> objects;
    // Entries of destroyed objects stay in the list and yield null, so they are filtered out here.
    // The raw pointers returned hold only until the next destroy, after which they must be
    // collected again.
    auto live = [&] {
        std::vector<Transform*> out;
        for (const auto& r : objects)
            if (GameObject* g = r.get()) out.push_back(&g->transform());
        return out;
    };
    auto any = [&](const std::vector<Transform*>& from) { return from[static_cast<size_t>(pick(static_cast<int>(from.size())))]; };
    auto create = [&](Transform* parent) {
        GameObject& g = w.CreateGameObject("O" + std::to_string(objects.size()), parent);
        // Most levels neither turn nor scale, as a stage's groups do.
        if (pick(4) == 0) g.transform().SetLocalRotation(turn());
        if (pick(5) == 0) g.transform().SetLocalScale(scale());
        g.transform().SetLocalPosition(pick(2) ? vec() : Vector3(0.0f, 0.0f, static_cast<float>(pick(200))));
        objects.emplace_back(&g);
    };
    for (int i = 0; i < 24; ++i) {
        const auto all = live();
        create(all.empty() || pick(6) == 0 ? nullptr : any(all));
    }

    for (int step = 0; step < 6000; ++step) {
        auto all = live();
        // Destroying can thin the world out, so below eight objects the step is spent on adding
        // one, as a root or under an existing object.
        if (all.size() < 8) {
            create(pick(2) ? any(all) : nullptr);
            continue;
        }
        Transform& t = *any(all);
        // Built before the change, since the step may destroy the object whose name it quotes.
        const std::string what = "step " + std::to_string(step) + ", " + t.gameObject().name;
        switch (pick(13)) {
        case 0: t.SetLocalPosition(vec()); break;
        case 1: {
            const Vector3 p = vec();
            // Worked out before the call from the levels above, which the call does not alter. A
            // root has nothing to undo and must store the point as given.
            const Vector3 expected = t.parent() ? FreshInverseTransformPoint(*t.parent(), p) : p;
            t.SetPosition(p);
            ASSERT_EQ(Bits(t.localPosition()), Bits(expected)) << what;
            break;
        }
        case 2: t.SetLocalRotation(turn()); break;
        case 3: {
            const Quaternion q = turn();
            const Quaternion expected =
                t.parent() ? glm::normalize(glm::inverse(FreshRotation(*t.parent())) * q) : glm::normalize(q);
            t.SetRotation(q);
            ASSERT_EQ(Bits(t.localRotation()), Bits(expected)) << what;
            break;
        }
        case 4: t.SetLocalScale(scale()); break;
        case 5: {
            // The pick may be a descendant of the object. SetParent refuses that, which keeps the
            // tree free of loops that the fresh walks could not leave.
            Transform* to = pick(5) == 0 ? nullptr : any(all);
            t.SetParent(to, pick(2) == 0);
            break;
        }
        // Relative moves and turns get no expected value here; the reads below check that the pose
        // still agrees with the local values they leave behind.
        case 6: t.Translate(vec(), pick(2) == 0); break;
        case 7: t.Rotate(Vector3(0.0f, static_cast<float>(pick(90)), 0.0f), pick(2) == 0); break;
        case 8:
            // Three times in four this adds a child instead, so chains keep growing deeper while
            // levels vanish now and then.
            if (pick(4) == 0) w.DestroyImmediate(t.gameObject());
            else create(&t);
            break;
        case 9: t.gameObject().SetActive(!t.gameObject().activeSelf()); break;
        default: break; // reads only
        }
        // Read some of the world (what is read is what gets kept), compared with a fresh walk.
        all = live();
        // From 0 to 11 reads. With none, several changes pile up before the next read, and with a
        // few, some levels hold kept values while others do not.
        for (int reads = pick(12); reads > 0; --reads) {
            const Transform& r = *any(all);
            const std::string at = what + ", read " + r.gameObject().name;
            switch (pick(6)) {
            case 0: ASSERT_EQ(Bits(r.position()), Bits(FreshPosition(r))) << at; break;
            case 1: ASSERT_EQ(Bits(r.rotation()), Bits(FreshRotation(r))) << at; break;
            case 2: {
                const Vector3 p = vec();
                ASSERT_EQ(Bits(r.TransformPoint(p)), Bits(FreshTransformPoint(r, p))) << at;
                break;
            }
            case 3: {
                const Vector3 p = vec();
                ASSERT_EQ(Bits(r.InverseTransformPoint(p)), Bits(FreshInverseTransformPoint(r, p))) << at;
                break;
            }
            case 4: ASSERT_EQ(r.ChainStamp(), FreshChainStamp(r)) << at; break;
            default: {
                // Picks a moment up to 39 ticks back so that both answers can occur. The
                // comparison is strict: with a newest stamp of 490, asking since 490 is false and
                // since 489 is true.
                const std::uint64_t before = Transform::PoseClock() - static_cast<std::uint64_t>(pick(40));
                ASSERT_EQ(r.ChangedSince(before), FreshChainStamp(r) > before) << at;
            }
            }
        }
    }
    // Everything still standing, once more.
    for (const Transform* r : live()) {
        EXPECT_EQ(Bits(r->position()), Bits(FreshPosition(*r))) << r->gameObject().name;
        EXPECT_EQ(Bits(r->rotation()), Bits(FreshRotation(*r))) << r->gameObject().name;
    }
}

} // namespace
