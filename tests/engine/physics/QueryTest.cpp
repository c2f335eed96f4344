/*
 * Builds a small row of colliders along the x axis and checks what rays, spheres and boxes find
 * there under different layer masks and trigger settings. The ray used most starts at (0, 1, 0)
 * and runs along +x, so the order of hits follows from the x positions set up in the fixture.
 * Further tests without that scene cover gravity, layer names and masks, and the layer matrix.
 * Settings and names changed on the way are global and have to be put back.
 */
#include "PhysicsTestSupport.h"

#include "engine/platform/Log.h"

using namespace chiefdom;
using namespace chiefdom::physics_test;

namespace {

struct QueryTest : PhysicsFixture {
    void SetUp() override {
        PhysicsFixture::SetUp();
        // Along +x from the origin: a trigger, a warrior, a wall, the ground below everything.
        GameObject& ground = Object("Ground", {0, -0.5f, 0});
        ground.layer = Layers::Ground;
        // The top of the ground is at y = 0, so the rays at y = 1 run above it.
        Box(ground, {100, 1, 100});
        GameObject& range = Object("Range", {2, 1, 0});
        range.layer = Layers::Trigger;
        Sphere(range, 0.5f, true);
        GameObject& enemy = Object("Enemy", {4, 0, 0});
        enemy.layer = Layers::Enemy;
        auto& body = enemy.AddComponent<CapsuleCollider>();
        body.center = {0, 1, 0};
        GameObject& wall = Object("Wall", {6, 1, 0});
        wall.layer = Layers::Obstacle;
        // The wall is 0.2 thick, so its near face is at x = 5.9, and it reaches from z = -2 to 2.
        Box(wall, {0.2f, 2, 4});
        GameObject& hidden = Object("Marker", {1, 1, 0});
        hidden.layer = Layers::IgnoreRaycast;
        // The marker is the nearest thing on the ray, at x = 0.8, so it comes first whenever the
        // mask includes its layer.
        Sphere(hidden, 0.2f);
    }
    // Names the first object hit along the row, or "none". The trigger rule follows the global
    // setting unless the caller passes one.
    std::string FirstHit(int mask, QueryTriggerInteraction q = QueryTriggerInteraction::UseGlobal) {
        RaycastHit hit;
        if (!Physics::Raycast({0, 1, 0}, {1, 0, 0}, 100.0f, mask, &hit, q)) return "none";
        return hit.gameObject()->name;
    }
};

TEST_F(QueryTest, RaycastFindsTheNearestColliderOnTheMaskedLayers) {
    EXPECT_EQ(FirstHit(LayerMask::DefaultRaycastLayers), "Range") << "triggers are hit unless told otherwise";
    EXPECT_EQ(FirstHit(LayerMask::Everything), "Marker") << "only the default mask leaves out Ignore Raycast";
    EXPECT_EQ(FirstHit(LayerMask::DefaultRaycastLayers, QueryTriggerInteraction::Ignore), "Enemy");
    EXPECT_EQ(FirstHit(LayerMask::GetMask("Obstacle", "Ground")), "Wall");
    EXPECT_EQ(FirstHit(LayerMask::GetMask("Crew")), "none");
    // Global, and put back by the fixture's TearDown. The next two checks show it applying by
    // default and giving way to an explicit Collide.
    Physics::queriesHitTriggers = false;
    EXPECT_EQ(FirstHit(LayerMask::DefaultRaycastLayers), "Enemy");
    EXPECT_EQ(FirstHit(LayerMask::DefaultRaycastLayers, QueryTriggerInteraction::Collide), "Range");

    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 1, 0}, {3, 0, 0}, hit, 100.0f, LayerMask::GetMask("Obstacle")));
    // The direction has length 3, yet the distance is in world units: 6 less half the thickness of
    // 0.2 gives 5.9, not a third of it.
    EXPECT_NEAR(hit.distance, 5.9f, 1e-4f) << "the direction need not be unit length";
    EXPECT_NEAR(hit.point.x, 5.9f, 1e-4f);
    EXPECT_NEAR(hit.normal.x, -1.0f, 1e-4f);
    EXPECT_EQ(hit.collider, world.Find("Wall")->GetComponent<BoxCollider>());
    // The same wall at 5.9 lies beyond a reach of 5.
    EXPECT_FALSE(Physics::Raycast({0, 1, 0}, {1, 0, 0}, 5.0f, LayerMask::GetMask("Obstacle"), nullptr));
    EXPECT_FALSE(Physics::Raycast({0, 1, 0}, {0, 0, 0}, 100.0f)) << "no direction, no hit";
}

TEST_F(QueryTest, RaycastDownFindsTheGroundAndSkipsWhatItStartsIn) {
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({4, 5, 0}, {0, -1, 0}, hit, 100.0f, LayerMask::GetMask("Ground")));
    EXPECT_NEAR(hit.point.y, 0.0f, 1e-4f);
    EXPECT_NEAR(hit.normal.y, 1.0f, 1e-4f);
    // From inside the warrior, the first thing met is the ground.
    ASSERT_TRUE(Physics::Raycast({4, 1, 0}, {0, -1, 0}, hit));
    EXPECT_EQ(hit.gameObject()->name, "Ground");
}

TEST_F(QueryTest, RaycastAllListsEveryHitNearestFirst) {
    // The default mask leaves out the marker, and the ray passes above the ground, so three hits
    // remain.
    auto hits = Physics::RaycastAll({0, 1, 0}, {1, 0, 0});
    std::vector<std::string> names;
    for (const auto& h : hits) names.push_back(h.gameObject()->name);
    EXPECT_EQ(names, (std::vector<std::string>{"Range", "Enemy", "Wall"}));
}

TEST_F(QueryTest, OverlapSphereAndBoxFindTouchingColliders) {
    auto names = [](const std::vector<Collider*>& cs) {
        std::vector<std::string> out;
        for (Collider* c : cs) out.push_back(c->name());
        return out;
    };
    // The sphere's lowest point is at y = 0.1, just clear of the ground. The range's centre is
    // about 1.005 away, within the two radii together (1.5).
    EXPECT_EQ(names(Physics::OverlapSphere({3, 1.1f, 0}, 1.0f)), (std::vector<std::string>{"Range", "Enemy"}));
    EXPECT_EQ(names(Physics::OverlapSphere({3, 1.1f, 0}, 1.0f, LayerMask::GetMask("Enemy"))),
              (std::vector<std::string>{"Enemy"}));
    EXPECT_EQ(names(Physics::OverlapSphere({3, 1.1f, 0}, 1.0f, LayerMask::Everything, QueryTriggerInteraction::Ignore)),
              (std::vector<std::string>{"Enemy"}));
    // Here the lowest point is at y = -0.1, below the ground's top, while the range and the enemy
    // are out of reach.
    EXPECT_EQ(names(Physics::OverlapSphere({3, 0.1f, 0}, 0.2f)), (std::vector<std::string>{"Ground"}));
    // The second argument is half the size: the box spans x = 3.95 to 6.05 and so reaches the
    // wall's face at 5.9. Read as the full size it would end at 5.525 and miss it.
    EXPECT_EQ(names(Physics::OverlapBox({5, 1, 0}, {1.05f, 0.2f, 0.2f})), (std::vector<std::string>{"Enemy", "Wall"}));
    EXPECT_TRUE(Physics::CheckSphere({6, 1, 1.9f}, 0.2f));
    // The wall ends at z = 2 and this sphere begins at 2.3; the one before is centred at 1.9,
    // within the wall.
    EXPECT_FALSE(Physics::CheckSphere({6, 1, 2.5f}, 0.2f));
}

TEST_F(QueryTest, QueriesSeeCollidersWhereTheyAreNow) {
    GameObject& wall = *world.Find("Wall");
    wall.transform().SetPosition({8, 1, 0});
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 1, 0}, {1, 0, 0}, hit, 100.0f, LayerMask::GetMask("Obstacle")));
    EXPECT_NEAR(hit.distance, 7.9f, 1e-4f) << "no physics step needed after a move";
    wall.SetActive(false);
    EXPECT_FALSE(Physics::Raycast({0, 1, 0}, {1, 0, 0}, 100.0f, LayerMask::GetMask("Obstacle")));
}

TEST(PhysicsWithoutWorld, QueriesFindNothingAndGravityIsTheDefault) {
    World world;
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {1, 0, 0}));
    EXPECT_TRUE(Physics::OverlapSphere({0, 0, 0}, 10.0f).empty());
    EXPECT_EQ(Physics::gravity(), Vector3(0.0f, -9.81f, 0.0f));
    Physics::SetGravity({0, -20, 0});
    // The system is fetched only after SetGravity, which shows that the value set through Physics
    // reached this world.
    EXPECT_EQ(world.GetSystem<PhysicsWorld>().gravity, Vector3(0, -20, 0));
}

TEST(LayerMaskTest, NamesNumbersAndMasks) {
    struct Row {
        const char* name;
        int layer;
    };
    for (Row r : {Row{"Default", 0}, Row{"Ignore Raycast", 2}, Row{"UI", 5}, Row{"Ground", 8}, Row{"Obstacle", 9},
                  Row{"Player", 10}, Row{"Crew", 11}, Row{"Enemy", 12}, Row{"Item", 15}}) {
        EXPECT_EQ(LayerMask::NameToLayer(r.name), r.layer) << r.name;
        EXPECT_EQ(LayerMask::LayerToName(r.layer), r.name);
    }
    EXPECT_EQ(LayerMask::NameToLayer("Nope"), -1);
    EXPECT_EQ(LayerMask::NameToLayer(""), -1);
    EXPECT_EQ(LayerMask::LayerToName(31), "");
    // A number outside the 32 layers gives the same empty name as a layer without one, such as 31.
    EXPECT_EQ(LayerMask::LayerToName(40), "");
    EXPECT_EQ(LayerMask::GetMask("Player", "Crew"), (1 << 10) | (1 << 11));
    EXPECT_EQ(LayerMask::GetMask("Player", "Nope"), 1 << 10) << "unknown names add nothing";
    EXPECT_TRUE(LayerMask(LayerMask::DefaultRaycastLayers).Contains(0));
    EXPECT_FALSE(LayerMask(LayerMask::DefaultRaycastLayers).Contains(2));

    ASSERT_TRUE(LayerMask::SetLayerName(20, "Boss"));
    EXPECT_EQ(LayerMask::NameToLayer("Boss"), 20);
    EXPECT_EQ(LayerMask::GetMask(std::string("Boss")), 1 << 20);
    EXPECT_FALSE(LayerMask::SetLayerName(32, "TooFar"));
    // Layer names are global, so the added one is removed again before other tests look names up.
    LayerMask::ResetLayerNames();
    EXPECT_EQ(LayerMask::NameToLayer("Boss"), -1);
}

TEST(LayerMatrixTest, BadLayersAreReportedAndIgnored) {
    LogCapture log;
    Physics::IgnoreLayerCollision(3, 40);
    EXPECT_TRUE(log.Contains("IgnoreLayerCollision: layers must be between 0 and 31"));
    // A pair with a bad layer is reported and then reads as not ignored.
    EXPECT_FALSE(Physics::GetIgnoreLayerCollision(3, 40));
}

} // namespace
