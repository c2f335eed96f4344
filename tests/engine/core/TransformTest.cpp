#include "engine/core/World.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

using namespace chiefdom;

namespace {

void ExpectNear(const Vector3& a, const Vector3& b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

TEST(TransformTest, YawTurnsForwardTowardsRight) {
    World w;
    Transform& t = w.CreateGameObject("T").transform();
    t.SetEulerAngles({0, 90, 0});
    ExpectNear(t.forward(), {1, 0, 0});
    ExpectNear(t.right(), {0, 0, -1});
    ExpectNear(t.up(), {0, 1, 0});
}

TEST(TransformTest, EulerAnglesRoundTrip) {
    const Vector3 cases[] = {{0, 0, 0}, {10, 20, 30}, {350, 45, 5}, {0, 270, 0}, {45, 0, 90}, {80, 190, 10}};
    for (const Vector3& e : cases) {
        Quaternion q = Quat::Euler(e);
        Quaternion back = Quat::Euler(Quat::EulerAngles(q));
        EXPECT_NEAR(std::fabs(glm::dot(q, back)), 1.0f, 1e-4f) << e.x << "," << e.y << "," << e.z;
    }
    ExpectNear(Quat::EulerAngles(Quat::Euler(10, 20, 30)), {10, 20, 30}, 1e-3f);
}

// Saved poses and the fixed-seed runs depend on every bit of a rotation, signed zeros included: the
// turns that skip the sine of a zero angle must give what glm's angle-axis turns give. (Which NaN an
// angle that is not a number gives depends on how the compiler orders operands; it stays not a number.)
TEST(TransformTest, EulerRotationIsGlmsAngleAxisTurnsBitForBit) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float angles[] = {0.0f, -0.0f, 1e-45f, -1e-45f, 1e-30f, 0.5f, -12.5f, 90.0f, 180.0f, -270.0f, 359.99f,
                            720.0f, 1e7f, inf, -inf, nan};
    const auto bits = [](const Quaternion& q) {
        std::array<std::uint32_t, 4> out{};
        for (int i = 0; i < 4; ++i)
            out[static_cast<size_t>(i)] = std::isnan(q[i]) ? 0x7fc00000u : std::bit_cast<std::uint32_t>(q[i]);
        return out;
    };
    for (float x : angles)
        for (float y : angles)
            for (float z : {0.0f, -0.0f, 33.0f, nan}) {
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
    for (float a = -1080.0f; a <= 1080.0f; a += 0.37f) angles.push_back(a);
    for (int i = 0; i < 4000; ++i) angles.push_back(std::bit_cast<float>(0x3f800000u + 977u * static_cast<std::uint32_t>(i)));
    const auto bits = [](const Quaternion& q) {
        std::array<std::uint32_t, 4> out{};
        for (int i = 0; i < 4; ++i)
            out[static_cast<size_t>(i)] = std::isnan(q[i]) ? 0x7fc00000u : std::bit_cast<std::uint32_t>(q[i]);
        return out;
    };
    struct Axis {
        const char* name;
        Vector3 (*euler)(float);
    };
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
    ExpectNear(c.position(), {12, 0, 0});
    ExpectNear(p.InverseTransformPoint(c.position()), {0, 0, 1});
    c.SetPosition({10, 0, 4});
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
    ExpectNear(a.forward(), {0, 0, 1});
    b.SetParent(&p, false); // local values stay
    ExpectNear(b.localPosition(), {1, 2, 3});
    ExpectNear(b.position(), {4, 2, 2});

    EXPECT_EQ(p.childCount(), 2);
    EXPECT_EQ(p.GetChild(0), &a);
    b.SetAsFirstSibling();
    EXPECT_EQ(p.GetChild(0), &b);
    EXPECT_EQ(w.roots().size(), 1u);
    a.SetParent(nullptr);
    EXPECT_EQ(w.roots().size(), 2u);
    ExpectNear(a.position(), {1, 2, 3});
}

TEST(TransformTest, ReparentingUnderAnInactiveParentDeactivates) {
    World w;
    GameObject& off = w.CreateGameObject("Off", nullptr, false);
    GameObject& g = w.CreateGameObject("G");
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
    EXPECT_EQ(t.Find("Body/Hand"), &hand);
    EXPECT_EQ(t.Find("Body/Foot"), nullptr);
    t.SetParent(&hand); // a cycle is refused
    EXPECT_EQ(t.parent(), nullptr);
}

} // namespace
