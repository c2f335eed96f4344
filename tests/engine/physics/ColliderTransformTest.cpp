/*
 * Checks that colliders follow the world transform: first by touching scaled and turned shapes
 * with a small probe, then through world bounds, and last by comparing poses to the bit. The probe
 * cases come from one table and are asked both of the physics world after a step and of an overlap
 * query. The pose tests build chains of parents and compare ComputeWorldPose with a plain walk up
 * the parents, then compare two long-lived PoseChain objects with ComputeWorldPose after each of a
 * series of changes. Those changes build on one another, so their order matters.
 */
#include "PhysicsTestSupport.h"

#include <algorithm>
#include <cstring>
#include <functional>

using namespace chiefdom;
using namespace chiefdom::physics_test;

namespace {

// A probe sphere of radius 0.25 at `probe` against one collider built by `build`.
struct TransformCase {
    const char* name;
    // Creates the collider in the fixture's world and returns it by reference, so the world must
    // own it.
    std::function<Collider&(PhysicsFixture&)> build;
    Vector3 probe;
    bool touching;
};

class ColliderTransformTest : public PhysicsFixture, public testing::WithParamInterface<TransformCase> {};

TEST_P(ColliderTransformTest, ShapesFollowTheWorldTransformAndScale) {
    const TransformCase& c = GetParam();
    Collider& target = c.build(*this);
    target.isTrigger = true;
    GameObject& probe = Object("Probe", c.probe);
    Sphere(probe, 0.25f);
    // AreTouching is asked after a step, with both colliders in place.
    Step();
    EXPECT_EQ(world.GetSystem<PhysicsWorld>().AreTouching(target, *probe.GetComponent<Collider>()), c.touching);
    // The queries see the same shape.
    auto found = Physics::OverlapSphere(c.probe, 0.25f);
    // The probe stands at the same spot and may be in the list too, so the target is looked up by
    // its address and the list's size is not checked.
    EXPECT_EQ(std::find(found.begin(), found.end(), &target) != found.end(), c.touching);
}

// Keeps the box itself at one unit and puts the size into the transform, so the test depends on
// scale being applied. The angles are in degrees.
Collider& ScaledBox(PhysicsFixture& f, const Vector3& scale, const Vector3& euler) {
    GameObject& g = f.Object("Box", {0, 0, 0});
    g.transform().SetLocalScale(scale);
    g.transform().SetEulerAngles(euler);
    return f.Box(g, {1, 1, 1});
}

INSTANTIATE_TEST_SUITE_P(
    Colliders, ColliderTransformTest,
    testing::Values(
        // A unit box stretched to 4 along x reaches x = 2.
        TransformCase{"StretchedBoxReaches", [](PhysicsFixture& f) -> Collider& { return ScaledBox(f, {4, 1, 1}, {}); },
                      {2.2f, 0, 0}, true},
        TransformCase{"StretchedBoxEnds", [](PhysicsFixture& f) -> Collider& { return ScaledBox(f, {4, 1, 1}, {}); },
                      {2.3f, 0, 0}, false},
        // Turned a quarter about y, the long side lies along z.
        TransformCase{"TurnedStretchedBoxAlongZ",
                      [](PhysicsFixture& f) -> Collider& { return ScaledBox(f, {4, 1, 1}, {0, 90, 0}); },
                      {0, 0, 2.2f}, true},
        TransformCase{"TurnedStretchedBoxNarrowInX",
                      [](PhysicsFixture& f) -> Collider& { return ScaledBox(f, {4, 1, 1}, {0, 90, 0}); },
                      {0.8f, 0, 0}, false},
        // Turned 45 degrees, the corner of a unit box reaches x = 0.707.
        TransformCase{"BoxCornerAt45",
                      [](PhysicsFixture& f) -> Collider& { return ScaledBox(f, {1, 1, 1}, {0, 45, 0}); },
                      {0.9f, 0, 0}, true},
        TransformCase{"BoxFaceAt45",
                      [](PhysicsFixture& f) -> Collider& { return ScaledBox(f, {1, 1, 1}, {0, 45, 0}); },
                      {0.6f, 0, 0.6f}, false},
        // Offset centre is in the object's space: turned and scaled with it.
        TransformCase{"OffsetCentreTurnsAndScales",
                      [](PhysicsFixture& f) -> Collider& {
                          // The box ends up centred at x = 2 with half a size of 0.5, so it
                          // reaches 2.5 and the probe comes in to 2.35. With the offset turned but
                          // not scaled it would reach only 1.5.
                          GameObject& g = f.Object("Box", {0, 0, 0});
                          g.transform().SetLocalScale({2, 2, 2});
                          g.transform().SetEulerAngles({0, 90, 0});
                          auto& b = f.Box(g, {0.5f, 0.5f, 0.5f});
                          b.center = {0, 0, 1}; // forward 1, scaled to 2, turned to +x
                          return b;
                      },
                      {2.6f, 0, 0}, true},
        // A sphere scales by its largest axis.
        TransformCase{"SphereScalesByLargestAxis",
                      [](PhysicsFixture& f) -> Collider& {
                          GameObject& g = f.Object("Ball", {0, 0, 0});
                          // The probe lies along x, where the scale is only 1, and comes in to
                          // 1.35. It touches only because the y scale of 3 makes the radius 1.5 in
                          // every direction.
                          g.transform().SetLocalScale({1, 3, 0.5f});
                          return f.Sphere(g, 0.5f);
                      },
                      {1.6f, 0, 0}, true},
        // A capsule's height scales along its own axis, its radius by the larger other axis.
        TransformCase{"CapsuleAlongXScaled",
                      [](PhysicsFixture& f) -> Collider& {
                          GameObject& g = f.Object("Log", {0, 0, 0});
                          // The length becomes 2 * 2 = 4, ends included, and the probe comes in to
                          // 1.95.
                          g.transform().SetLocalScale({2, 1, 1});
                          auto& c = g.AddComponent<CapsuleCollider>();
                          c.direction = 0;
                          c.radius = 0.5f;
                          c.height = 2.0f;
                          return c; // ends at x = +-2, radius 0.5
                      },
                      {2.2f, 0, 0}, true},
        TransformCase{"CapsuleAlongXIsThin",
                      [](PhysicsFixture& f) -> Collider& {
                          GameObject& g = f.Object("Log", {0, 0, 0});
                          // The x scale of 2 must not widen the capsule: its default radius stays
                          // 0.5 and the probe comes down to 0.55. Scaled by x, the radius would be
                          // 1 and they would touch.
                          g.transform().SetLocalScale({2, 1, 1});
                          auto& c = g.AddComponent<CapsuleCollider>();
                          c.direction = 0;
                          return c;
                      },
                      {0, 0.8f, 0}, false},
        // Scale and turn come from the parents too.
        TransformCase{"ChildOfScaledTurnedParent",
                      [](PhysicsFixture& f) -> Collider& {
                          GameObject& parent = f.Object("Parent", {10, 0, 0});
                          // The child's offset of 1 becomes 3 and turns to +x, so the sphere spans
                          // up to 13 + 1.5 = 14.5 and the probe comes in to 14.35.
                          parent.transform().SetLocalScale({3, 3, 3});
                          parent.transform().SetEulerAngles({0, 90, 0});
                          GameObject& child = f.world.CreateGameObject("Child", &parent.transform());
                          child.transform().SetLocalPosition({0, 0, 1}); // world (13, 0, 0)
                          return f.Sphere(child, 0.5f);                 // world radius 1.5
                      },
                      {14.6f, 0, 0}, true}),
    [](const testing::TestParamInfo<TransformCase>& info) { return std::string(info.param.name); });

using ColliderBoundsTest = PhysicsFixture;

TEST_F(ColliderBoundsTest, WorldBoundsFollowTheTransform) {
    GameObject& g = Object("Wall", {5, 1, 0});
    // The quarter turn swaps the extents: the 0.5 thickness now lies along x, giving 5 - 0.25 and
    // 5 + 0.25, and the length of 4 along z.
    g.transform().SetEulerAngles({0, 90, 0});
    auto& box = Box(g, {4, 2, 0.5f});
    Bounds b = box.WorldBounds();
    EXPECT_NEAR(b.min.x, 4.75f, 1e-4f);
    EXPECT_NEAR(b.max.x, 5.25f, 1e-4f);
    EXPECT_NEAR(b.min.z, -2.0f, 1e-4f);
    EXPECT_NEAR(b.max.y, 2.0f, 1e-4f);
    // The point lies outside on the -x side, so the closest point is on the near face.
    EXPECT_NEAR(box.ClosestPoint({0, 1, 0}).x, 4.75f, 1e-4f);
}

// Levels that neither turn nor scale only add their position; the pose must be the one the full step gives
// at every level, to the bit, so that contacts do not depend on how the hierarchy is grouped.
TEST_F(ColliderBoundsTest, UnturnedUnscaledLevelsGiveTheFullStepsPose) {
    // Stage, Area and Group only add a position, Marker turns, Body scales unevenly and Zone turns
    // again, so plain levels lie both above and between the others. Most of the numbers have no
    // exact float, so a different order of additions is likely to show in the last bits.
    GameObject& stage = Object("Stage", {0.3f, -0.7f, 12.25f});
    GameObject& area = world.CreateGameObject("Area", &stage.transform());
    area.transform().SetLocalPosition({-3.1f, 0, 41.7f});
    GameObject& marker = world.CreateGameObject("Marker", &area.transform());
    marker.transform().SetLocalPosition({7.77f, 0.01f, -2.5f});
    marker.transform().SetLocalEulerAngles({0, 33.3f, 0});
    GameObject& body = world.CreateGameObject("Body", &marker.transform());
    body.transform().SetLocalScale({1.3f, 0.9f, 1.1f});
    GameObject& group = world.CreateGameObject("Group", &body.transform());
    group.transform().SetLocalPosition({0.1f, 0.45f, -0.2f});
    GameObject& zone = world.CreateGameObject("Zone", &group.transform());
    zone.transform().SetLocalPosition({0, 0.6f, 0.35f});
    zone.transform().SetLocalEulerAngles({12, -70, 5});

    const Vector3 local{0.25f, -0.5f, 1.75f};
    WorldPose full;
    full.point = local;
    // The reference walk starts at the object itself and ends at the root, applying scale, then
    // rotation, then position at every level, even where a level leaves the pose unchanged.
    for (const Transform* at = &zone.transform(); at; at = at->parent()) {
        full.point = at->localRotation() * (at->localScale() * full.point) + at->localPosition();
        full.rotation = at->localRotation() * full.rotation;
        // Scales are multiplied axis by axis and ignore the turns between levels, so this is not
        // the exact shape of a turned object under an uneven scale.
        full.scale = at->localScale() * full.scale;
    }
    // Normalised once after the whole walk; doing it at each level could round differently and
    // break the exact match.
    full.rotation = glm::normalize(full.rotation);
    const WorldPose pose = ComputeWorldPose(zone.transform(), local);
    for (int i = 0; i < 3; ++i) {
        // Exact on purpose: a tolerance would hide a shortcut that rounds differently from the
        // full step.
        EXPECT_EQ(pose.point[i], full.point[i]) << i;
        EXPECT_EQ(pose.scale[i], full.scale[i]) << i;
    }
    for (int i = 0; i < 4; ++i) EXPECT_EQ(pose.rotation[i], full.rotation[i]) << i;
    const Vector3 matrix = zone.transform().TransformPoint(local);
    // TransformPoint is a separate check on the position and may round differently, so it gets a
    // tolerance.
    EXPECT_NEAR(glm::distance(pose.point, matrix), 0.0f, 1e-4f);
    // A sphere, which needs no rotation, stands at the same point with the same scale.
    auto& ball = Sphere(zone, 0.4f);
    ball.center = local;
    const ColliderShape shape = ball.WorldShape();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(shape.center[i], full.point[i]) << i;
    // Only Body scales here, so the largest factor is 1.3 and the radius comes to 0.52. The
    // absolute values keep a mirrored axis from giving a negative radius.
    EXPECT_EQ(shape.radius, 0.4f * std::max({std::fabs(full.scale.x), std::fabs(full.scale.y), std::fabs(full.scale.z)}));
    EXPECT_EQ(ball.WorldRadius(), shape.radius);
}

} // namespace

namespace {

// Stricter than EXPECT_EQ, since it tells 0.0 from -0.0. It reads n floats starting at the given
// address, so callers passing the x component rely on the others following it in memory.
bool SameBits(const float* a, const float* b, size_t n) { return std::memcmp(a, b, n * sizeof(float)) == 0; }

// A pose kept level by level must be the pose walked afresh, to the bit, whatever changed in between:
// the collider's object, a level below or above it, a level that starts or stops turning, the point,
// the chain of parents itself.
TEST_F(ColliderBoundsTest, AKeptChainGivesTheFreshPoseBitForBitThroughEveryChange) {
    GameObject& stage = Object("Stage", {0.3f, -0.7f, 12.25f});
    GameObject& area = world.CreateGameObject("Area", &stage.transform());
    area.transform().SetLocalPosition({-3.1f, 0, 41.7f});
    GameObject& group = world.CreateGameObject("Creatures", &area.transform());
    // At the start this is the only level in the zone's chain that turns; those above and below it
    // only add positions.
    GameObject& creature = world.CreateGameObject("Pig", &group.transform());
    creature.transform().SetLocalPosition({7.77f, 0.01f, -2.5f});
    creature.transform().SetLocalEulerAngles({0, 33.3f, 0});
    GameObject& body = world.CreateGameObject("Body", &creature.transform());
    body.transform().SetLocalPosition({0, 0.45f, -0.2f});
    GameObject& zone = world.CreateGameObject("HitZone", &body.transform());
    zone.transform().SetLocalPosition({0.1f, 0.6f, 0.35f});
    // Stands outside the chain until the body is moved under it, and brings a scale the first
    // chain does not have.
    GameObject& elsewhere = Object("Elsewhere", {-20, 0, 5});
    elsewhere.transform().SetLocalScale({1.5f, 1.5f, 1.5f});

    Vector3 local{0.25f, -0.5f, 1.75f};
    // Both live through the whole test, so whatever they keep from one call meets the next change.
    // The first also works out the rotation; the second leaves it out, so only its point and scale
    // are compared.
    PoseChain turned, unturned;
    // Takes `local` and both chains by reference, so it sees a changed point and goes on with the
    // same kept state.
    auto expectFresh = [&](const char* after) {
        SCOPED_TRACE(after);
        for (int twice = 0; twice < 2; ++twice) { // asked again with nothing changed, it answers the same
            const WorldPose fresh = ComputeWorldPose(zone.transform(), local);
            const WorldPose kept = turned.Compute<true>(zone.transform(), local);
            EXPECT_TRUE(SameBits(&kept.point.x, &fresh.point.x, 3));
            EXPECT_TRUE(SameBits(&kept.rotation.x, &fresh.rotation.x, 4));
            EXPECT_TRUE(SameBits(&kept.scale.x, &fresh.scale.x, 3));
            const WorldPose point = unturned.Compute<false>(zone.transform(), local);
            EXPECT_TRUE(SameBits(&point.point.x, &fresh.point.x, 3));
            EXPECT_TRUE(SameBits(&point.scale.x, &fresh.scale.x, 3));
        }
    };
    expectFresh("the first call");
    struct Change {
        const char* what;
        std::function<void()> apply;
    };
    float t = 0.0f;
    // Applied in this order, each on top of what the earlier ones left. The body has to return to
    // the creature before the other parent is destroyed, and the group has to turn and scale
    // before it can stop doing so.
    const Change changes[] = {
        {"nothing", [] {}},
        {"the creature walks and turns",
         [&] {
             // The first time t is 0.37, which turns the creature to 33.3 + 14.8 = 48.1 degrees.
             t += 0.37f;
             creature.transform().SetLocalPosition({7.77f + std::cos(t), 0.01f, -2.5f + std::sin(t)});
             creature.transform().SetLocalEulerAngles({0, 33.3f + 40.0f * t, 0});
         }},
        {"and again", [&] { creature.transform().Translate({0.5f, 0, -0.25f}, true); }},
        {"the level below it moves", [&] { body.transform().SetLocalPosition({0, 0.5f, -0.1f}); }},
        {"the object itself moves", [&] { zone.transform().SetLocalPosition({-0.1f, 0.6f, 0.4f}); }},
        {"a still level above moves", [&] { area.transform().SetLocalPosition({-3.0f, 0.2f, 41.0f}); }},
        {"a still level above starts turning", [&] { group.transform().SetLocalEulerAngles({0, -12.5f, 0}); }},
        {"and scaling", [&] { group.transform().SetLocalScale({1.25f, 0.8f, 1.25f}); }},
        {"and stops both", [&] {
             // The quaternion's w comes first, so this is the identity: the level is back to
             // adding only its position.
             group.transform().SetLocalRotation(Quaternion(1, 0, 0, 0));
             group.transform().SetLocalScale({1, 1, 1});
         }},
        {"the creature stops turning", [&] { creature.transform().SetLocalRotation(Quaternion(1, 0, 0, 0)); }},
        {"the point moves", [&] { local = {0.25f, 0.5f, 1.75f}; }},
        {"the point's zero changes sign", [&] { local = {-0.0f, 0.5f, 1.75f}; }},
        {"the creature walks again", [&] { creature.transform().Translate({-1.5f, 0, 0.75f}, true); }},
        {"the body is moved under another parent", [&] { body.transform().SetParent(&elsewhere.transform(), false); }},
        {"the new parent moves", [&] { elsewhere.transform().SetPosition({-21, 0.5f, 5}); }},
        {"the body comes back", [&] { body.transform().SetParent(&creature.transform(), true); }},
        {"the old parent is gone", [&] { world.DestroyImmediate(elsewhere); }},
        {"the stage moves", [&] { stage.transform().SetPosition({1, -0.5f, 12}); }},
    };
    for (const Change& c : changes) {
        c.apply();
        // Checked after every single change, so a stale level is reported under the change that
        // caused it and cannot be covered up by a later one.
        expectFresh(c.what);
    }
}

} // namespace
