/*
 * Checks how far a CharacterController gets when it is moved against walls, ledges, triggers and
 * ignored layers, and which flags and contact messages come of it. The fixture lays ground with
 * its top at y = 0 and builds a chief whose origin is at his feet. Some tests let a Walker
 * component move him while the world runs; others call Move directly, with no physics step in
 * between. Most expected positions are the obstacle's near face less the capsule's radius. The
 * last group changes a wall between two moves to show that each move meets the world as it then
 * stands.
 */
#include "PhysicsTestSupport.h"

#include "engine/platform/Log.h"

using namespace chiefdom;
using namespace chiefdom::physics_test;

namespace {

// Walks the controller by a fixed velocity every frame, as the chief's controller does.
class Walker : public Component {
public:
    Vector3 velocity{0.0f};
    // Gathers the flags of every move, so a touch early in the run is still seen at the end.
    CollisionFlags seen = CollisionFlags::None;
    void Update() override {
        if (auto* cc = GetComponent<CharacterController>()) seen |= cc->Move(velocity * Time::deltaTime);
    }
};

struct ControllerTest : PhysicsFixture {
    void SetUp() override {
        PhysicsFixture::SetUp();
        GameObject& ground = Object("Ground", {0, -0.5f, 0});
        ground.layer = Layers::Ground;
        Box(ground, {100, 1, 100});
        // Records the ground's contacts, so a collision message involving the chief would turn up
        // in TakeContacts.
        Recorder(ground);
    }
    // The capsule is 2 high around a centre at height 1, so it reaches from the object's origin up
    // to y = 2 and the transform's y is the height of his feet.
    GameObject& Chief(const Vector3& at = {0, 0, 0}) {
        GameObject& g = Object("Chief", at);
        g.tag = "Player";
        g.layer = Layers::Player;
        auto& cc = g.AddComponent<CharacterController>();
        cc.center = {0, 1, 0};
        cc.radius = 0.5f;
        cc.height = 2.0f;
        return g;
    }
    // `at` is the middle of the box, so a wall standing on the ground needs half its height as y.
    GameObject& Wall(const Vector3& at, const Vector3& size, const std::string& name = "Wall") {
        GameObject& g = Object(name, at);
        g.layer = Layers::Obstacle;
        Box(g, size);
        return g;
    }
    Walker& Walk(GameObject& g, const Vector3& velocity) {
        auto& w = g.AddComponent<Walker>();
        w.velocity = velocity;
        return w;
    }
};

TEST_F(ControllerTest, SlidesAlongAWallItWalksInto) {
    // The near face is at 2 - 0.05 = 1.95, so a capsule of radius 0.5 stops with its centre at
    // 1.45. The wall runs from z = -20 to 20, far past the 7.07 he covers along it.
    Wall({2, 1.5f, 0}, {0.1f, 3, 40});
    GameObject& chief = Chief();
    // Five units a second on the diagonal is 3.54 along each axis. The wall takes the x part and
    // leaves the z part, which gives 7.07 after two seconds.
    Walker& w = Walk(chief, glm::normalize(Vector3(1, 0, 1)) * 5.0f);
    world.Run(2.0f);
    Vector3 p = chief.transform().position();
    EXPECT_LE(p.x, 1.95f - 0.5f + 1e-3f) << "stays on its side of the wall";
    EXPECT_GT(p.x, 1.4f) << "reached the wall";
    EXPECT_NEAR(p.z, 5.0f * std::sqrt(0.5f) * 2.0f, 0.1f) << "keeps the speed along the wall";
    EXPECT_NEAR(p.y, 0.0f, 1e-3f) << "the ground under him does not lift him";
    EXPECT_TRUE(Any(w.seen & CollisionFlags::Sides));
    for (const std::string& line : TakeContacts())
        EXPECT_EQ(line.find("Chief"), std::string::npos) << "a controller sends no collision messages: " << line;
}

class ThinWallTest : public ControllerTest, public testing::WithParamInterface<float> {};

TEST_P(ThinWallTest, DoesNotPassThroughAThinWall) {
    Wall({2, 1.5f, 0}, {0.1f, 3, 10});
    GameObject& chief = Chief();
    // At 60 units a second a single move is longer than the wall's 0.1 thickness on any frame
    // above 1/600 s, so checking only the end position could miss the wall.
    Walk(chief, {GetParam(), 0, 0});
    world.Run(2.0f);
    float x = chief.transform().position().x;
    EXPECT_LE(x, 1.95f - 0.5f + 1e-3f);
    // Staying short of the wall is not enough: he must also have come up to it.
    EXPECT_GT(x, 1.4f);
}

INSTANTIATE_TEST_SUITE_P(Speeds, ThinWallTest, testing::Values(5.0f, 20.0f, 60.0f),
                         [](const testing::TestParamInfo<float>& info) {
                             // googletest allows only letters, digits and underscores in these
                             // names, so the speed is cast to int to lose its decimal point.
                             return std::to_string(static_cast<int>(info.param)) + "UnitsPerSecond";
                         });

struct LedgeCase {
    float height;
    bool climbs;
};

class LedgeTest : public ControllerTest, public testing::WithParamInterface<LedgeCase> {};

TEST_P(LedgeTest, StepsOntoLowLedgesOnly) {
    const LedgeCase& c = GetParam();
    // Centred at half its height, the ledge stands on the ground with its top at c.height. It
    // spans x = 2 to 4, and z = -2 to 2.
    Wall({3, c.height * 0.5f, 0}, {2, c.height, 4}, "Ledge");
    GameObject& chief = Chief();
    // Four units in one second would end at x = 4 with nothing in the way, so a chief who climbs
    // is still on top of the ledge at the end, and one who cannot is held at 2 - 0.5 = 1.5.
    Walk(chief, {4, 0, 0});
    world.Run(1.0f);
    Vector3 p = chief.transform().position();
    if (c.climbs) {
        EXPECT_GT(p.x, 2.5f);
        EXPECT_NEAR(p.y, c.height, 0.02f);
    } else {
        EXPECT_LE(p.x, 2.0f - 0.5f + 1e-3f);
        EXPECT_NEAR(p.y, 0.0f, 1e-3f);
    }
}

// The two heights lie on either side of the controller's step height, which Chief leaves at its
// default; changing that default can break these cases.
INSTANTIATE_TEST_SUITE_P(Heights, LedgeTest, testing::Values(LedgeCase{0.2f, true}, LedgeCase{0.5f, false}),
                         [](const testing::TestParamInfo<LedgeCase>& info) {
                             return std::string(info.param.climbs ? "Low" : "High") + "Ledge";
                         });

TEST_F(ControllerTest, LandingOnTheGroundIsGrounded) {
    GameObject& chief = Chief({0, 0.3f, 0});
    auto* cc = chief.GetComponent<CharacterController>();
    EXPECT_FALSE(cc->isGrounded());
    // Thirty moves of 0.05 ask for 1.5 down with only 0.3 to fall. The later ones press against
    // the ground, so the last move is one that reports it.
    for (int i = 0; i < 30; ++i) cc->Move({0, -0.05f, 0});
    EXPECT_NEAR(chief.transform().position().y, 0.0f, 1e-3f);
    EXPECT_TRUE(cc->isGrounded());
    EXPECT_EQ(cc->collisionFlags(), CollisionFlags::Below);
}

TEST_F(ControllerTest, PassesTriggersItsOwnPartsAndIgnoredLayers) {
    GameObject& range = Object("Range", {2, 1, 0});
    Box(range, {1, 2, 1}, true);
    GameObject& chief = Chief();
    // The sphere covers x = 0.3 to 0.9 and so sticks out of the front of his capsule; it would
    // stop him at once if his own children counted.
    GameObject& carried = Object("Meat", {0.6f, 1, 0}, &chief.transform());
    Sphere(carried, 0.3f);
    GameObject& crew = Object("Crew", {4, 0, 0});
    crew.layer = Layers::Crew;
    auto& capsule = crew.AddComponent<CapsuleCollider>();
    capsule.center = {0, 1, 0};
    Physics::IgnoreLayerCollision(Layers::Player, Layers::Crew);
    auto* cc = chief.GetComponent<CharacterController>();
    // One move leads through the trigger at 1.5 to 2.5 and the crew capsule around x = 4, with the
    // carried sphere along.
    cc->Move({6, 0, 0});
    EXPECT_NEAR(chief.transform().position().x, 6.0f, 1e-4f);

    Physics::IgnoreLayerCollision(Layers::Player, Layers::Crew, false);
    // Coming back from x = 6 he stops at 4 + 0.5 + 0.5 = 5, the two radii away from the crew
    // member.
    cc->Move({-6, 0, 0});
    EXPECT_NEAR(chief.transform().position().x, 5.0f, 1e-3f) << "the crew capsule blocks once the layers collide";
}

TEST_F(ControllerTest, WalksIntoTriggersAsASolidCapsule) {
    GameObject& site = Object("BuildRange", {3, 1, 0}); // clear of the ground
    Box(site, {2, 1, 2}, true);
    Collider* heard = nullptr;
    Recorder(site).onEnter = [&](Collider& other) { heard = &other; };
    GameObject& chief = Chief();
    Recorder(chief);
    // He covers 2.5 units and stays inside the trigger, which spans x = 2 to 4, so there are enter
    // messages but no exit.
    Walk(chief, {5, 0, 0});
    world.Run(0.5f);
    EXPECT_EQ(TakeContacts(), (Lines{"BuildRange.Enter(Chief)", "Chief.Enter(BuildRange)"}));
    ASSERT_NE(heard, nullptr);
    // The other collider handed to the trigger is the controller itself, not some helper shape, so
    // its tag can be checked directly.
    EXPECT_EQ(heard, chief.GetComponent<CharacterController>());
    EXPECT_TRUE(heard->CompareTag("Player"));
    EXPECT_GT(chief.transform().position().x, 2.0f) << "the trigger does not stop him";
}

TEST_F(ControllerTest, AnInactiveControllerDoesNotMoveAndSaysSoOnce) {
    GameObject& chief = Chief();
    auto* cc = chief.GetComponent<CharacterController>();
    cc->SetEnabled(false);
    // Opened before the first refused move, since that is the one expected to log.
    LogCapture log;
    EXPECT_EQ(cc->Move({1, 0, 0}), CollisionFlags::None);
    cc->Move({1, 0, 0});
    EXPECT_EQ(chief.transform().position(), Vector3(0.0f));
    EXPECT_EQ(log.Count("CharacterController.Move on 'Chief'"), 1u);
}

TEST_F(ControllerTest, ScaledControllerKeepsItsWiderRadiusFromWalls) {
    Wall({3, 1.5f, 0}, {0.1f, 3, 10});
    GameObject& chief = Chief();
    chief.transform().SetLocalScale({2, 1, 1});
    auto* cc = chief.GetComponent<CharacterController>();
    // Twenty moves ask for 5 units in all. The radius becomes 0.5 * 2 = 1, so he stops at 2.95 - 1
    // = 1.95.
    for (int i = 0; i < 20; ++i) cc->Move({0.25f, 0, 0});
    EXPECT_NEAR(chief.transform().position().x, 2.95f - 1.0f, 1e-3f) << "radius 0.5 scaled by the wider of x and z";
}

} // namespace

namespace {

// What a Move finds in its way is the world as it is at that moment, whatever an earlier Move saw of it:
// a wall changed between two moves (with no physics step between) blocks where it is now, or not at all.
struct ChangedWallCase {
    const char* what;
    void (*change)(GameObject& wall, GameObject& holder);
    bool blocks;
};

class ChangedWallTest : public ControllerTest, public testing::WithParamInterface<ChangedWallCase> {};

TEST_P(ChangedWallTest, BlocksWhereTheWallIsAtTheMove) {
    GameObject& holder = Object("Holder", {0, 0, 0});
    GameObject& wall = Object("Wall", {0, 0, 0}, &holder.transform());
    // Far beyond the 4 units he will walk, so without the change nothing would stop him.
    wall.transform().SetLocalPosition({30, 1.5f, 0});
    wall.layer = Layers::Obstacle;
    Box(wall, {0.1f, 3, 10});
    GameObject& chief = Chief();
    auto* cc = chief.GetComponent<CharacterController>();
    cc->Move({0, 0, 0.5f}); // looks at the wall far away
    cc->Move({0, 0, -0.5f});
    // He must be back at the start, or the x checked below would not be the result of the last
    // move alone.
    ASSERT_NEAR(chief.transform().position().z, 0.0f, 1e-5f);

    GetParam().change(wall, holder);
    cc->Move({4, 0, 0});
    const float x = chief.transform().position().x;
    if (GetParam().blocks) EXPECT_NEAR(x, 1.95f - 0.5f, 1e-3f);
    else EXPECT_NEAR(x, 4.0f, 1e-4f);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ChangedWallTest,
    testing::Values(
        ChangedWallCase{"Moved", [](GameObject& w, GameObject&) { w.transform().SetLocalPosition({2, 1.5f, 0}); }, true},
        ChangedWallCase{"ParentMoved", [](GameObject&, GameObject& h) { h.transform().SetPosition({-28, 0, 0}); }, true},
        ChangedWallCase{"Widened",
                        [](GameObject& w, GameObject&) {
                            w.transform().SetLocalPosition({30, 1.5f, 0});
                            // The wall stays at 30 but its near face comes to 30 - 28.05 = 1.95,
                            // the same face the moved walls have, so one expected value serves
                            // every blocking case.
                            w.GetComponent<BoxCollider>()->size.x = 56.1f;
                        },
                        true},
        ChangedWallCase{"MovedAndMadeATrigger",
                        [](GameObject& w, GameObject&) {
                            w.transform().SetLocalPosition({2, 1.5f, 0});
                            w.GetComponent<BoxCollider>()->isTrigger = true;
                        },
                        false},
        ChangedWallCase{"MovedOntoAnIgnoredLayer",
                        [](GameObject& w, GameObject&) {
                            w.transform().SetLocalPosition({2, 1.5f, 0});
                            w.layer = Layers::Crew;
                            Physics::IgnoreLayerCollision(Layers::Player, Layers::Crew);
                        },
                        false}),
    [](const testing::TestParamInfo<ChangedWallCase>& info) { return std::string(info.param.what); });

} // namespace
