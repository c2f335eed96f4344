/*
 * Builds small scenes of colliders, steps the world and compares the messages the recorders
 * logged, line by line and in order, with the expected list. A step finds the touching pairs, and
 * only changes since the step before are reported: trigger pairs enter and exit, solid pairs send
 * one collision when they first touch. TakeContacts empties the log it returns, so each check sees
 * only what came after the previous one. Objects without a recorder take part in contacts but log
 * nothing, which keeps some expected lists one-sided.
 */
#include "PhysicsTestSupport.h"

#include "engine/physics/Rigidbody.h"
#include "engine/platform/Log.h"

#include <cmath>

using namespace chiefdom;
using namespace chiefdom::physics_test;

namespace {

using ContactTest = PhysicsFixture;

TEST_F(ContactTest, TriggerEnterAndExitReachBothObjectsTriggerFirst) {
    GameObject& range = Object("Range", {0, 0, 0});
    Box(range, {2, 2, 2}, true);
    Recorder(range);
    GameObject& chief = Object("Chief", {5, 0, 0});
    Sphere(chief, 0.5f);
    Recorder(chief);
    Step();
    EXPECT_TRUE(TakeContacts().empty());

    chief.transform().SetPosition({1.4f, 0, 0}); // sphere reaches x = 0.9, inside the box's x = 1
    Step();
    EXPECT_EQ(TakeContacts(), (Lines{"Range.Enter(Chief)", "Chief.Enter(Range)"}));
    Step();
    // A move inside the box is still the same touch: the sphere now reaches x = 0.7, and neither
    // this step nor the one before may log anything.
    chief.transform().SetPosition({1.2f, 0, 0});
    Step();
    EXPECT_TRUE(TakeContacts().empty()) << "staying inside sends nothing more";

    // The near side of the sphere is now at 1.6 - 0.5 = 1.1, past the box face at 1, so the pair
    // ends.
    chief.transform().SetPosition({1.6f, 0, 0});
    Step();
    EXPECT_EQ(TakeContacts(), (Lines{"Range.Exit(Chief)", "Chief.Exit(Range)"}));
}

TEST_F(ContactTest, TwoTriggersOfStaticObjectsStillTouch) {
    GameObject& a = Object("A", {0, 0, 0});
    Sphere(a, 1.0f, true);
    Recorder(a);
    GameObject& b = Object("B", {1.5f, 0, 0});
    Sphere(b, 1.0f, true);
    Recorder(b);
    // The radii add up to 2 and the centres are 1.5 apart. Neither object has a body or moves, so
    // this fails if the pass skips pairs of triggers or pairs without a Rigidbody.
    Step();
    EXPECT_EQ(TakeContacts(), (Lines{"A.Enter(B)", "B.Enter(A)"}));
}

TEST_F(ContactTest, SolidPairGetsOneCollisionEnterPerTouch) {
    GameObject& rock = Object("Rock", {0, 0, 0});
    Box(rock, {1, 1, 1});
    auto& rockRec = Recorder(rock);
    GameObject& ball = Object("Ball", {0.9f, 0, 0});
    Sphere(ball, 0.5f);
    Recorder(ball);
    // The ball reaches x = 0.4 and the rock's face is at 0.5, an overlap of 0.1 that lasts through
    // all four steps. Only the first may send a message.
    for (int i = 0; i < 4; ++i) Step();
    EXPECT_EQ(TakeContacts(), (Lines{"Rock.Collision(Ball)", "Ball.Collision(Rock)"}));
    ASSERT_EQ(rockRec.collisions.size(), 1u);
    // This refers to an entry of the recorder's own list, so it is read here, before the second
    // touch below adds another entry.
    const Collision& c = rockRec.collisions[0];
    EXPECT_EQ(c.gameObject, &ball);
    EXPECT_EQ(c.collider, ball.GetComponent<SphereCollider>());
    EXPECT_NEAR(c.normal.x, -1.0f, 1e-4f) << "points from the ball towards the rock";
    // The contact point lies on the rock's face, half of its size of 1 from the centre.
    EXPECT_NEAR(c.point.x, 0.5f, 1e-4f);

    ball.transform().SetPosition({3, 0, 0});
    Step();
    EXPECT_TRUE(TakeContacts().empty()) << "solid pairs part without a message";
    ball.transform().SetPosition({0.9f, 0, 0});
    Step();
    EXPECT_EQ(TakeContacts(), (Lines{"Rock.Collision(Ball)", "Ball.Collision(Rock)"}));
}

TEST_F(ContactTest, DisabledComponentsOfAnActiveObjectStillHearContacts) {
    GameObject& range = Object("Range", {0, 0, 0});
    Box(range, {2, 2, 2}, true);
    // Only the recorder component is switched off; its object stays active, and that is what
    // decides whether the message arrives. The chief has no recorder, so a single line is
    // expected.
    Recorder(range).SetEnabled(false);
    GameObject& chief = Object("Chief", {0, 0, 0});
    Sphere(chief, 0.5f);
    Step();
    EXPECT_EQ(TakeContacts(), (Lines{"Range.Enter(Chief)"}));
}

// One way for a collider to stop taking part in contacts without moving away, and the way back if
// there is one.
struct LeaveCase {
    const char* name;
    std::function<void(World&, GameObject&)> leave;
    std::function<void(World&, GameObject&)> comeBack; // empty when the collider cannot come back
};

// The fixture is not itself a parameterised test, so the parameter comes in through
// WithParamInterface.
class LeavingTest : public PhysicsFixture, public testing::WithParamInterface<LeaveCase> {};

TEST_P(LeavingTest, LeavesWithoutExitAndComesBackWithANewEnter) {
    GameObject& range = Object("Range", {0, 0, 0});
    Box(range, {2, 2, 2}, true);
    Recorder(range);
    GameObject& item = Object("Item", {0.5f, 0, 0});
    Sphere(item, 0.5f);
    Recorder(item);
    Step();
    ASSERT_EQ(TakeContacts(), (Lines{"Range.Enter(Item)", "Item.Enter(Range)"}));

    GetParam().leave(world, item);
    // Two steps, so that an exit sent one step late would be caught as well.
    Step();
    Step();
    EXPECT_TRUE(TakeContacts().empty()) << "no exit for a collider that stops taking part";
    // The pair must be forgotten, not just kept silent. A remembered pair would count as already
    // touching when the collider returns, and no new enter would be sent.
    EXPECT_EQ(world.GetSystem<PhysicsWorld>().contactCount(), 0u);

    // A std::function made from nullptr is empty and tests false. For those cases the test must
    // end here, because the item or its collider has been destroyed.
    if (!GetParam().comeBack) return;
    GetParam().comeBack(world, item);
    Step();
    EXPECT_EQ(TakeContacts(), (Lines{"Range.Enter(Item)", "Item.Enter(Range)"}));
}

// The last argument turns each case name into part of the test name, so the names must be unique
// and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Colliders, LeavingTest,
    testing::Values(
        LeaveCase{"Disabled", [](World&, GameObject& g) { g.GetComponent<Collider>()->SetEnabled(false); },
                  [](World&, GameObject& g) { g.GetComponent<Collider>()->SetEnabled(true); }},
        LeaveCase{"Deactivated", [](World&, GameObject& g) { g.SetActive(false); },
                  [](World&, GameObject& g) { g.SetActive(true); }},
        LeaveCase{"ParentDeactivated",
                  [](World& w, GameObject& g) {
                      // The item's own active flag is left alone; it goes inactive only through
                      // its parent. The lambdas share no state, so the way back finds the holder
                      // again by its path.
                      GameObject& holder = w.CreateGameObject("Holder");
                      g.transform().SetParent(&holder.transform());
                      holder.SetActive(false);
                  },
                  [](World& w, GameObject&) { w.FindByPath("Holder")->SetActive(true); }},
        LeaveCase{"ObjectDestroyed", [](World& w, GameObject& g) { w.Destroy(g); }, nullptr},
        LeaveCase{"ColliderDestroyedAtOnce",
                  [](World& w, GameObject& g) { w.DestroyImmediate(*g.GetComponent<Collider>()); }, nullptr}),
    [](const testing::TestParamInfo<LeaveCase>& info) { return std::string(info.param.name); });

TEST_F(ContactTest, ACallbackMayDestroyTheOtherObjectBeforeItHears) {
    // Two traps overlap the chief; the first one to hear of him removes him at once.
    GameObject& trap1 = Object("Trap1", {0, 0, 0});
    Sphere(trap1, 1.0f, true);
    GameObject& trap2 = Object("Trap2", {0.5f, 0, 0});
    Sphere(trap2, 1.0f, true);
    Recorder(trap2);
    GameObject& chief = Object("Chief", {0.2f, 0, 0});
    Sphere(chief, 0.3f);
    Recorder(chief);
    // The reference tests false once its object is destroyed, so it can be checked after the step,
    // when the plain reference to the chief is no longer valid.
    Ref<GameObject> chiefRef(&chief);
    // Trap1 hears of Trap2 first, so the handler has to pick out the chief by name or it would
    // destroy the other trap.
    Recorder(trap1).onEnter = [&](Collider& other) {
        if (other.name() == "Chief") world.DestroyImmediate(other.gameObject());
    };
    // Pairs are reported in the order Trap1-Trap2, Trap1-Chief, Trap2-Chief. The chief goes during
    // the second one, so his own half of that pair and the whole third pair must be dropped.
    Step();
    EXPECT_FALSE(chiefRef);
    // The two traps still meet each other; nothing reaches the removed chief.
    EXPECT_EQ(TakeContacts(), (Lines{"Trap1.Enter(Trap2)", "Trap2.Enter(Trap1)", "Trap1.Enter(Chief)"}));
    // The removed chief must not cause exits on the traps in the following step either.
    Step();
    EXPECT_TRUE(TakeContacts().empty());
}

TEST_F(ContactTest, ACallbackMayDeactivateItselfAndAddColliders) {
    GameObject& pickup = Object("Pickup", {0, 0, 0});
    Sphere(pickup, 1.0f, true);
    GameObject& chief = Object("Chief", {0.5f, 0, 0});
    Sphere(chief, 0.5f);
    Recorder(chief);
    GameObject& later = Object("Later", {-0.3f, 0, 0});
    Recorder(later);
    // The handler runs once: the pickup is inactive afterwards, so the sphere on the later object
    // is added only one time.
    Recorder(pickup).onEnter = [&](Collider&) {
        pickup.SetActive(false);         // the chief must not hear of a pickup that is gone
        Sphere(later, 0.5f, true);       // joins at the next step
    };
    Step();
    EXPECT_EQ(TakeContacts(), (Lines{"Pickup.Enter(Chief)"}));
    Step();
    // Centres 0.8 apart with radii of 0.5 each, so the new sphere touches the chief. It is named
    // first because it is the trigger, although the chief's collider is older.
    EXPECT_EQ(TakeContacts(), (Lines{"Later.Enter(Chief)", "Chief.Enter(Later)"}));
}

TEST_F(ContactTest, CollidersOfOneBodyOrOneObjectNeverTouch) {
    // A crew member: a body with a solid capsule and a trigger range as a child.
    GameObject& crew = Object("Crew", {0, 0, 0});
    crew.AddComponent<CapsuleCollider>();
    // The child range has no body of its own and therefore belongs to this one, which keeps it
    // from touching the capsule it surrounds.
    crew.AddComponent<Rigidbody>().isKinematic = true;
    Recorder(crew);
    GameObject& range = Object("CrewRange", {0, 0, 0}, &crew.transform());
    Sphere(range, 2.0f, true);
    Recorder(range);
    // Two colliders on one object without a body.
    GameObject& post = Object("Post", {10, 0, 0});
    Box(post, {1, 1, 1});
    Sphere(post, 1.0f, true);
    Recorder(post);
    Step();
    EXPECT_TRUE(TakeContacts().empty());

    // Without the body the child range is its own thing and meets the capsule.
    world.DestroyImmediate(*crew.GetComponent<Rigidbody>());
    // Nothing has moved, yet the pair is new now that no body joins the two colliders. The post
    // stays silent, since its colliders still share one object.
    Step();
    EXPECT_EQ(TakeContacts(), (Lines{"CrewRange.Enter(Crew)", "Crew.Enter(CrewRange)"}));
}

TEST_F(ContactTest, IgnoredLayerPairsDoNotTouch) {
    GameObject& loot = Object("Loot", {0, 0, 0});
    loot.layer = Layers::Item;
    Sphere(loot, 1.0f, true);
    Recorder(loot);
    GameObject& enemy = Object("Enemy", {0.5f, 0, 0});
    enemy.layer = Layers::Enemy;
    Sphere(enemy, 0.5f);
    Physics::IgnoreLayerCollision(Layers::Item, Layers::Enemy);
    // Set as Item and Enemy but read the other way round: the setting has to hold for both orders.
    EXPECT_TRUE(Physics::GetIgnoreLayerCollision(Layers::Enemy, Layers::Item));
    EXPECT_FALSE(LayerMask(Physics::GetLayerCollisionMask(Layers::Item)).Contains(Layers::Enemy));
    Step();
    EXPECT_TRUE(TakeContacts().empty());

    // Passing false lets the pair meet again. The shapes overlapped all along, so the next step
    // reports an ordinary enter.
    Physics::IgnoreLayerCollision(Layers::Item, Layers::Enemy, false);
    Step();
    EXPECT_EQ(TakeContacts(), (Lines{"Loot.Enter(Enemy)"}));
}

TEST_F(ContactTest, AnEnemyRangeMeetsOnlyThePlayerAndCrewLayersByDefault) {
    for (int layer = 0; layer < Layers::Count; ++layer) {
        // The range layer is not in this list, so two enemy ranges ignore each other as well.
        const bool meets = layer == Layers::Player || layer == Layers::Crew;
        EXPECT_EQ(Physics::GetIgnoreLayerCollision(Layers::EnemyRange, layer), !meets) << "layer " << layer;
        EXPECT_EQ(Physics::GetIgnoreLayerCollision(layer, Layers::EnemyRange), !meets) << "layer " << layer;
        // Every pair without the range layer must still collide, so the default matrix has no
        // other exceptions.
        for (int other = 0; other < Layers::Count; ++other) {
            if (layer == Layers::EnemyRange || other == Layers::EnemyRange) continue;
            ASSERT_FALSE(Physics::GetIgnoreLayerCollision(layer, other)) << layer << " / " << other;
        }
    }
    EXPECT_EQ(LayerMask::NameToLayer("EnemyRange"), Layers::EnemyRange);

    // A range and, all touching it and each other, one collider on each kind of layer.
    const char* names[] = {"Range", "Chief", "Crew", "Pig", "Site", "Other", "Stone"};
    const int layers[] = {Layers::EnemyRange, Layers::Player,     Layers::Crew,   Layers::Animal,
                          Layers::Trigger,    Layers::EnemyRange, Layers::Default};
    for (int i = 0; i < 7; ++i) {
        GameObject& g = Object(names[i], i == 0 ? Vector3(0, 0, 0) : Vector3(1, 0, 0));
        g.layer = layers[i];
        Sphere(g, i == 0 ? 8.0f : 0.5f, true);
        Recorder(g);
    }
    // All seven are triggers, so the earlier object comes first within a pair, and the pairs
    // follow creation order. The nested loops build exactly that order.
    Lines expected;
    for (int a = 0; a < 7; ++a)
        for (int b = a + 1; b < 7; ++b) {
            const bool ranged = layers[a] == Layers::EnemyRange || layers[b] == Layers::EnemyRange;
            const int other = layers[a] == Layers::EnemyRange ? layers[b] : layers[a];
            if (ranged && other != Layers::Player && other != Layers::Crew) continue;
            expected.push_back(std::string(names[a]) + ".Enter(" + names[b] + ")");
            expected.push_back(std::string(names[b]) + ".Enter(" + names[a] + ")");
        }
    // Seven objects make 21 pairs. Eleven include Range or Other, and of those only the four with
    // Chief or Crew remain: 10 + 4 = 14 pairs with two lines each.
    ASSERT_EQ(expected.size(), 2u * 14u);
    Step();
    EXPECT_EQ(TakeContacts(), expected);

    // A game may still open the row; the reset goes back to the default.
    Physics::IgnoreLayerCollision(Layers::EnemyRange, Layers::Animal, false);
    Step();
    // Opening the row frees the pig for both objects on the range layer; the pairs that already
    // touched stay silent.
    EXPECT_EQ(TakeContacts(), (Lines{"Range.Enter(Pig)", "Pig.Enter(Range)", "Pig.Enter(Other)", "Other.Enter(Pig)"}));
    Physics::ResetLayerCollisionMatrix();
    EXPECT_TRUE(Physics::GetIgnoreLayerCollision(Layers::EnemyRange, Layers::Animal));
}

TEST_F(ContactTest, SwitchingTriggerToSolidWhileTouchingExitsTheTriggerPair) {
    GameObject& a = Object("A", {0, 0, 0});
    auto& shape = Sphere(a, 1.0f, true);
    Recorder(a);
    GameObject& b = Object("B", {1, 0, 0});
    Sphere(b, 0.5f);
    Recorder(b);
    Step();
    TakeContacts();
    // The shapes do not move; only the kind of the pair changes. The old trigger pair has to end
    // before the solid pair begins, or the objects would never hear an exit.
    shape.isTrigger = false;
    Step();
    EXPECT_EQ(TakeContacts(), (Lines{"A.Exit(B)", "B.Exit(A)", "A.Collision(B)", "B.Collision(A)"}));
}

TEST_F(ContactTest, ExitsComeBeforeEntersInOneStep) {
    // Walking from one site's range straight into the next one's.
    GameObject& site1 = Object("Site1", {0, 0, 0});
    Box(site1, {2, 2, 2}, true);
    GameObject& site2 = Object("Site2", {3, 0, 0});
    Box(site2, {2, 2, 2}, true);
    GameObject& chief = Object("Chief", {0, 0, 0});
    Sphere(chief, 0.2f);
    Recorder(chief);
    Step();
    TakeContacts();
    // The ranges cover x from -1 to 1 and from 2 to 4, so this single move leaves one and enters
    // the other within the same step.
    chief.transform().SetPosition({3, 0, 0});
    Step();
    EXPECT_EQ(TakeContacts(), (Lines{"Chief.Exit(Site1)", "Chief.Enter(Site2)"}));
}

TEST_F(ContactTest, FarAwayAndBrokenCollidersAreHandled) {
    // Beyond the grid's range colliders share border cells and still meet exactly.
    GameObject& a = Object("FarA", {5e6f, 0, -5e6f});
    Sphere(a, 1.0f, true);
    Recorder(a);
    GameObject& b = Object("FarB", {5e6f + 1.5f, 0, -5e6f});
    Sphere(b, 1.0f);
    GameObject& c = Object("FarC", {5e6f + 30.0f, 0, -5e6f});
    Sphere(c, 1.0f);
    // A position that is not a number takes no part, with one warning.
    GameObject& broken = Object("Broken", {std::nanf(""), 0, 0});
    Sphere(broken, 1.0f, true);
    Recorder(broken);
    // The capture must exist before the first step, which is when the warning is written. The
    // second step shows that it is not repeated.
    LogCapture log;
    Step();
    Step();
    EXPECT_EQ(TakeContacts(), (Lines{"FarA.Enter(FarB)"}));
    EXPECT_EQ(log.Count("SphereCollider on 'Broken': its position, rotation or size is not a finite number"), 1u);
}

TEST_F(ContactTest, ManyMovingCollidersAcrossCellsMatchTheExactAnswer) {
    // Broad phase against brute force: spheres of several sizes scattered over many cells, plus a
    // ground box too large for the grid.
    GameObject& ground = Object("Ground", {0, -0.5f, 0});
    Box(ground, {400, 1, 400});
    std::vector<SphereCollider*> spheres;
    for (int i = 0; i < 120; ++i) {
        // The multipliers and remainders scatter the spheres in a fixed pattern, the same on every
        // run. Sphere 7 gets x = 19 * 0.7 - 20 = -6.7, height 0.9 and radius 1.1, so it reaches
        // below the ground's top at y = 0; sphere 15, with height 0.9 and radius 0.3, stays above
        // it.
        float x = static_cast<float>((i * 37) % 60) * 0.7f - 20.0f;
        float z = static_cast<float>((i * 53) % 50) * 0.9f - 20.0f;
        GameObject& g = Object("S" + std::to_string(i), {x, 0.3f * static_cast<float>(i % 4), z});
        spheres.push_back(&Sphere(g, 0.3f + 0.4f * static_cast<float>(i % 5), i % 3 == 0));
    }
    auto& physics = world.GetSystem<PhysicsWorld>();
    physics.Simulate();
    size_t expected = 0;
    std::vector<Collider*> all(spheres.begin(), spheres.end());
    all.push_back(ground.GetComponent<Collider>());
    for (size_t i = 0; i < all.size(); ++i)
        for (size_t j = i + 1; j < all.size(); ++j) {
            ColliderShape a = all[i]->WorldShape(), b = all[j]->WorldShape();
            float gap = 0;
            // The ground is the only box, so a pair is either two spheres, measured between
            // centres less both radii, or a sphere and the box.
            if (!a.isBox() && !b.isBox()) gap = glm::distance(a.center, b.center) - a.radius - b.radius;
            else {
                const ColliderShape& s = a.isBox() ? b : a;
                // Measures from the sphere's centre to the nearest point of the box; the index
                // picks whichever collider of the pair is the box.
                gap = glm::distance(all[a.isBox() ? i : j]->ClosestPoint(s.center), s.center) - s.radius;
            }
            bool touching = gap <= 0.0f;
            EXPECT_EQ(physics.AreTouching(*all[i], *all[j]), touching) << all[i]->name() << " / " << all[j]->name();
            if (touching) ++expected;
        }
    // The loop asks about each pair by itself; the total also catches a pair that was stored
    // twice.
    EXPECT_EQ(physics.contactCount(), expected);
    EXPECT_GT(expected, 120u) << "the scene should have plenty of contacts";
}

} // namespace
