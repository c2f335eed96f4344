// The contact pass keeps what did not change from one step to the next: shapes, the grid, the answers for
// pairs of colliders that did not move. Whatever changes between steps (a parent moves, a size or a layer
// is set, the grid's cell size, the layer matrix), the touching pairs must be those a full pass finds.
#include "PhysicsTestSupport.h"

#include "engine/physics/Geometry.h"
#include "engine/physics/Rigidbody.h"

#include <algorithm>
#include <functional>

namespace chiefdom::physics_test {
namespace {

// Whether two colliders touch by the rules of the contact pass, computed afresh from their shapes now.
bool FreshTouch(const Collider& a, const Collider& b) {
    // Two colliders on one object do not count as a contact, however much their shapes overlap.
    if (&a.gameObject() == &b.gameObject()) return false;
    if (Physics::GetIgnoreLayerCollision(a.gameObject().layer, b.gameObject().layer)) return false;
    const bool controllers = dynamic_cast<const CharacterController*>(&a) || dynamic_cast<const CharacterController*>(&b);
    // A controller's own isTrigger is left out here, so a pair with a controller in it counts only
    // when the other collider is a trigger, and two controllers never count.
    const bool trigger = (a.isTrigger && !dynamic_cast<const CharacterController*>(&a)) ||
                         (b.isTrigger && !dynamic_cast<const CharacterController*>(&b));
    if (controllers && !trigger) return false;
    const Rigidbody* ra = a.attachedRigidbody();
    // Colliders without a body both give null, and two nulls must not pass for a shared body,
    // hence the test of ra first.
    if (ra && ra == b.attachedRigidbody()) return false;
    return geometry::Overlap(a.WorldShape(), b.WorldShape());
}

// Works out the expected contacts from the shapes alone and compares the world's recorded contacts
// with them. The first two tests change something, step once and compare, over and over on one
// world.
struct IncrementalContactTest : PhysicsFixture {
    // Whether two colliders touch, tested directly on their shapes as they stand.
    static bool Touch(const Collider& a, const Collider& b) {
        if (&a.gameObject() == &b.gameObject()) return false;
        if (Physics::GetIgnoreLayerCollision(a.gameObject().layer, b.gameObject().layer)) return false;
        const Rigidbody* ra = a.attachedRigidbody();
        if (ra && ra == b.attachedRigidbody()) return false;
        const ColliderShape sa = a.WorldShape(), sb = b.WorldShape();
        // Centre distance against the sum of the radii is exact for spheres. A capsule would need
        // its axis as well, so the test with capsules and a controller passes FreshTouch instead.
        if (!sa.isBox() && !sb.isBox()) return glm::distance(sa.center, sb.center) <= sa.radius + sb.radius;
        // At most one of the two may be a box, or round would be a box as well. The list this is
        // used on holds a single box, the ground.
        const Collider& round = sa.isBox() ? b : a;
        const Collider& box = sa.isBox() ? a : b;
        const ColliderShape s = round.WorldShape();
        return glm::distance(box.ClosestPoint(s.center), s.center) <= s.radius;
    }

    void ExpectExact(const std::vector<Collider*>& all, const char* after,
                     bool (*touch)(const Collider&, const Collider&) = Touch) {
        SCOPED_TRACE(after);
        auto& physics = world.GetSystem<PhysicsWorld>();
        size_t touching = 0;
        for (size_t i = 0; i < all.size(); ++i)
            for (size_t j = i + 1; j < all.size(); ++j) {
                if (!all[i]->registered() || !all[j]->registered()) continue;
                const bool expected = touch(*all[i], *all[j]);
                EXPECT_EQ(physics.AreTouching(*all[i], *all[j]), expected) << all[i]->name() << " / " << all[j]->name();
                touching += expected;
            }
        // The loop skips unregistered colliders, so a contact left behind by a disabled one shows
        // up here, as a count that is too high. For this to work the list must hold the world's
        // registered colliders in full.
        EXPECT_EQ(physics.contactCount(), touching);
    }
};

TEST_F(IncrementalContactTest, EveryKindOfChangeBetweenStepsGivesTheFullAnswer) {
    GameObject& ground = Object("Ground", {0, -0.5f, 0});
    // Centred at y = -0.5 and 1 high, so its top lies at y = 0.
    std::vector<Collider*> all{&Box(ground, {400, 1, 400})};
    std::vector<GameObject*> groups;
    // The groups stand 6 apart, from x = -15 to 15, and get fifteen spheres each. Inside a group
    // the centres run from x = -6 to 7.2, so neighbouring groups reach into each other.
    for (int g = 0; g < 6; ++g) groups.push_back(&Object("Group" + std::to_string(g), {g * 6.0f - 15.0f, 0, 0}));
    std::vector<SphereCollider*> spheres;
    for (int i = 0; i < 90; ++i) {
        const float x = static_cast<float>((i * 37) % 23) * 0.6f - 6.0f;
        const float z = static_cast<float>((i * 53) % 29) * 0.8f - 11.0f;
        GameObject& o = Object("S" + std::to_string(i), {0, 0.3f * static_cast<float>(i % 4), 0},
                               &groups[static_cast<size_t>(i % 6)]->transform());
        // Object places things in world space; setting the local position afterwards lays the
        // sphere out around its group.
        o.transform().SetLocalPosition({x, 0.3f * static_cast<float>(i % 4), z});
        // Height and radius grow together: for i % 4 from 0 to 3 the centre is at 0, 0.3, 0.6, 0.9
        // and the radius is 0.3, 0.6, 0.9, 1.2, so at the start each sphere dips 0.3 into the
        // ground. Triggers fall on i % 3 == 0, which makes groups 0 and 3 all triggers and the
        // others all solid.
        spheres.push_back(&Sphere(o, 0.3f + 0.3f * static_cast<float>(i % 4), i % 3 == 0));
        all.push_back(spheres.back());
    }
    // Two that touch inside one group, and two far apart that a move brings together later.
    GameObject& twinA = Object("TwinA", {0, 0, 0}, &groups[1]->transform());
    GameObject& twinB = Object("TwinB", {0, 0, 0}, &groups[1]->transform());
    twinA.transform().SetLocalPosition({0, 3, 20});
    // Centres 0.5 apart with radii of 0.5 each, so the twins touch. At y = 3 and z = 20 they start
    // clear of the ground and of the ninety spheres.
    twinB.transform().SetLocalPosition({0.5f, 3, 20});
    all.push_back(&Sphere(twinA, 0.5f));
    all.push_back(&Sphere(twinB, 0.5f, true));
    GameObject& loner = Object("Loner", {-40, 3, -40});
    all.push_back(&Sphere(loner, 0.5f));
    GameObject& visitor = Object("Visitor", {40, 3, 40});
    all.push_back(&Sphere(visitor, 0.5f));
    auto& physics = world.GetSystem<PhysicsWorld>();
    Step();
    ExpectExact(all, "the first step");
    // The twins must touch now, or the later change that puts them under one body would have no
    // contact of theirs to take away.
    ASSERT_TRUE(physics.AreTouching(*twinA.GetComponent<Collider>(), *twinB.GetComponent<Collider>()));

    struct Change {
        const char* what;
        std::function<void()> apply;
    };
    // The entries run in this order on the same world and build on each other: the layer matrix
    // entry has an effect because the one before it put every fifth sphere on Item.
    const Change changes[] = {
        {"nothing", [] {}},
        {"a parent moves its twenty children", [&] { groups[2]->transform().Translate({1.7f, 0, -2.3f}, true); }},
        {"a parent turns", [&] { groups[3]->transform().SetEulerAngles({0, 35, 0}); }},
        {"a parent grows", [&] { groups[4]->transform().SetLocalScale({1.6f, 1.6f, 1.6f}); }},
        {"one collider moves far", [&] { spheres[7]->transform().SetPosition({60, 0, 60}); }},
        {"radii change", [&] { for (int i = 0; i < 90; i += 7) spheres[static_cast<size_t>(i)]->radius *= 1.8f; }},
        {"a centre moves", [&] { spheres[11]->center = {0, 2.5f, 0}; }},
        {"layers change", [&] { for (int i = 0; i < 90; i += 5) spheres[static_cast<size_t>(i)]->gameObject().layer = Layers::Item; }},
        {"the layer matrix changes", [&] { Physics::IgnoreLayerCollision(Layers::Item, Layers::Default); }},
        {"a body joins two groups' colliders",
         [&] {
             // The body sits on the twins' parent, so both now belong to it and their contact must
             // end although neither has moved. Group 5 then joins the same body, which rules out
             // contacts between the two groups too.
             groups[1]->AddComponent<Rigidbody>();
             groups[5]->transform().SetParent(&groups[1]->transform(), true);
         }},
        {"colliders are disabled and objects deactivated",
         [&] {
             // Sphere 20 belongs to group 2 (20 % 6), so this step covers a single disabled
             // collider and a whole inactive group side by side.
             spheres[20]->SetEnabled(false);
             groups[0]->SetActive(false);
         }},
        {"they come back", [&] {
             spheres[20]->SetEnabled(true);
             groups[0]->SetActive(true);
         }},
        {"the grid's cells change size and one collider meets one that stands still",
         [&] {
             physics.cellSize = 1.5f;
             // The visitor lands 0.6 from the loner, less than their radii together (1.0). The
             // pair must be found although the loner did not move and the cells changed in the
             // same step.
             visitor.transform().SetPosition({-40.6f, 3, -40});
         }},
        {"the ground moves", [&] { ground.transform().SetPosition({0, -0.9f, 0}); }},
        {"a collider is destroyed",
         [&] {
             // Taken out of the list first: after the destruction the pointer would dangle and the
             // next comparison would read through it.
             std::erase(all, spheres[33]);
             world.DestroyImmediate(*spheres[33]);
         }},
    };
    for (const Change& c : changes) {
        c.apply();
        Step();
        ExpectExact(all, c.what);
    }
    // The comparisons would also pass if each step computed everything again, so this checks that
    // answers were really reused.
    EXPECT_GT(physics.counters().kept, 0u) << "pairs of colliders that stayed kept their answer";
}

// A crowd of attack ranges that see only a few chiefs and crew members, among creatures and walls: the
// answers kept from step to step, whichever way the grid walks a layer group (its members directly while
// the group is small, its cells once it grew), are the ones a fresh pass gives.
TEST_F(IncrementalContactTest, ACrowdOfRangesKeepsTheFreshAnswerThroughEveryChange) {
    std::vector<Collider*> all;
    auto fresh = [&](const char* after) { ExpectExact(all, after, FreshTouch); };
    GameObject& ground = Object("Ground", {0, -0.5f, 0});
    ground.layer = Layers::Ground;
    all.push_back(&Box(ground, {300, 1, 300}));
    std::vector<GameObject*> creatures;
    for (int i = 0; i < 60; ++i) {
        GameObject& body = Object("Pig" + std::to_string(i), {static_cast<float>((i * 7) % 40) - 20.0f, 0,
                                                              static_cast<float>((i * 11) % 36) - 18.0f});
        body.layer = Layers::Animal;
        // The capsule and the range child share this body, so a creature's range is not in contact
        // with its own capsule, even when the matrix is opened between their two layers later on.
        body.AddComponent<Rigidbody>().isKinematic = true;
        auto& capsule = body.AddComponent<CapsuleCollider>();
        capsule.isTrigger = true;
        capsule.center = {0, 0.5f, 0};
        all.push_back(&capsule);
        GameObject& range = Object("Range" + std::to_string(i), {0, 0, 0}, &body.transform());
        // Object put the range at the world's origin; this brings it onto its creature.
        range.transform().SetLocalPosition({0, 0, 0});
        range.layer = Layers::EnemyRange;
        all.push_back(&Sphere(range, 5.0f, true));
        creatures.push_back(&body);
    }
    for (int i = 0; i < 6; ++i) {
        GameObject& wall = Object("Wall" + std::to_string(i), {static_cast<float>(i) * 6.0f - 15.0f, 1, 22});
        wall.layer = Layers::Obstacle;
        all.push_back(&Box(wall, {4, 2, 0.5f}));
    }
    GameObject& chief = Object("Chief", {0, 0, 0});
    chief.layer = Layers::Player;
    auto& controller = chief.AddComponent<CharacterController>();
    controller.center = {0, 1, 0};
    all.push_back(&controller);
    std::vector<GameObject*> crew;
    auto addCrew = [&](int count) {
        for (int i = 0; i < count; ++i) {
            // Names and places go on from the crew already there, nine to a row and 3 apart:
            // number 0 stands at x = -12, z = -9 and number 10 at x = -9, z = -6.
            const int n = static_cast<int>(crew.size());
            GameObject& c = Object("Crew" + std::to_string(n), {static_cast<float>(n % 9) * 3.0f - 12.0f, 0,
                                                                static_cast<float>(n / 9) * 3.0f - 9.0f});
            c.layer = Layers::Crew;
            auto& capsule = c.AddComponent<CapsuleCollider>();
            capsule.isTrigger = true;
            capsule.center = {0, 0.9f, 0};
            all.push_back(&capsule);
            crew.push_back(&c);
        }
    };
    addCrew(3);
    // A creature's range that notices someone may take a wall down at once (destroyed inside the step).
    GameObject* doomed = nullptr;
    // The handler is in place from the first step but does nothing until doomed is set. Clearing
    // doomed at the end keeps a further entry in the same step from destroying the wall twice.
    Recorder(creatures[5]->transform().GetChild(0)->gameObject()).onEnter = [&](Collider&) {
        if (!doomed) return;
        // The collider is looked up through the wall's object, so the list has to lose it while
        // that object still exists.
        std::erase(all, doomed->GetComponent<Collider>());
        world.DestroyImmediate(*doomed);
        doomed = nullptr;
    };
    Step();
    fresh("the first step");

    float t = 0.0f;
    // Moves every second creature by 1.5 in the direction t + i radians. On the first call t is
    // 0.7, so creature 0 goes about 1.15 along x and 0.97 along z. The table holds copies of this
    // lambda, but they share t by reference, so the second stroll takes other directions.
    auto stroll = [&] {
        t += 0.7f;
        for (size_t i = 0; i < creatures.size(); i += 2)
            creatures[i]->transform().Translate({std::cos(t + static_cast<float>(i)) * 1.5f, 0,
                                                 std::sin(t + static_cast<float>(i)) * 1.5f}, true);
    };
    struct Change {
        const char* what;
        std::function<void()> apply;
    };
    const Change changes[] = {
        {"half the creatures stroll", stroll},
        {"the chief walks through the crowd", [&] { chief.transform().SetPosition({-4, 0, 3}); }},
        {"a crew member moves far, one comes close", [&] {
             crew[0]->transform().SetPosition({80, 0, 80});
             crew[1]->transform().SetPosition(creatures[9]->transform().position() + Vector3(1, 0, 0));
         }},
        {"the crew grows past the grid's direct walk", [&] { addCrew(40); }},
        {"they all stroll again", stroll},
        {"a range widens and a capsule grows",
         [&] {
             creatures[3]->transform().GetChild(0)->GetComponent<SphereCollider>()->radius = 9.0f;
             creatures[4]->GetComponent<CapsuleCollider>()->height = 6.0f;
         }},
        {"a wall stretches", [&] {
             // The walls go from 4 to 9 wide while their centres stay 6 apart, so neighbours that
             // stood clear of each other now overlap.
             for (Collider* c : all)
                 if (auto* b = dynamic_cast<BoxCollider*>(c); b && b->gameObject().layer == Layers::Obstacle) b->size.x = 9.0f;
         }},
        {"a range is switched off and a creature hidden",
         [&] {
             creatures[7]->transform().GetChild(0)->GetComponent<Collider>()->SetEnabled(false);
             creatures[8]->SetActive(false);
         }},
        {"they come back", [&] {
             creatures[7]->transform().GetChild(0)->GetComponent<Collider>()->SetEnabled(true);
             creatures[8]->SetActive(true);
         }},
        {"a range becomes a plain trigger and a crew member joins the creatures",
         [&] {
             creatures[10]->transform().GetChild(0)->gameObject().layer = Layers::Trigger;
             crew[2]->layer = Layers::Animal;
         }},
        {"a creature noticing the chief destroys a wall in the middle of the step",
         [&] {
             // The list holds the ground at 0, then a capsule and a range for each of the 60
             // creatures at 1 to 120, so 121 is the first wall. This holds as long as nothing
             // before it has been erased, so it must run before creature 11 is destroyed.
             doomed = &all[1 + 2 * 60]->gameObject();
             // Creature 5 does not stroll and still stands at (15, 0, 1), about 19 from the chief
             // at (-4, 0, 3). The move therefore makes a new entry, which is what sets off the
             // handler.
             creatures[5]->transform().SetPosition(chief.transform().position() + Vector3(0.5f, 0, 0.5f));
         }},
        {"a creature is destroyed", [&] {
             // The creature and its child each have a collider in the list, and both must leave it
             // before the object is destroyed.
             std::erase(all, creatures[11]->GetComponent<Collider>());
             std::erase(all, creatures[11]->transform().GetChild(0)->GetComponent<Collider>());
             world.DestroyImmediate(*creatures[11]);
         }},
        {"the row of the ranges is opened", [&] { Physics::IgnoreLayerCollision(Layers::EnemyRange, Layers::Animal, false); }},
        {"and closed again", [&] { Physics::ResetLayerCollisionMatrix(); }},
        {"nothing", [] {}},
    };
    for (const Change& c : changes) {
        c.apply();
        Step();
        fresh(c.what);
    }
    // Without this the test could pass with no wall ever destroyed in the middle of a step.
    EXPECT_EQ(doomed, nullptr) << "the wall was destroyed from the range's callback";
    EXPECT_GT(world.GetSystem<PhysicsWorld>().counters().kept, 0u);
}

TEST_F(IncrementalContactTest, AStaticColliderMovedOnceEntersAndLeavesAsAMovingOneDoes) {
    GameObject& wall = Object("Wall", {10, 0, 0});
    // At x = 10 the near face lies at 9.5, far outside the range's radius of 2; moved to x = 1.5
    // it lies at 1.0, inside it.
    Box(wall, {1, 2, 1});
    Recorder(wall);
    GameObject& range = Object("Range", {0, 0, 0});
    Sphere(range, 2.0f, true);
    Recorder(range);
    // Several steps with nothing moving come first, so the wall has stood still for a while when
    // it is moved. Neither object has a Rigidbody.
    for (int i = 0; i < 3; ++i) Step();
    EXPECT_TRUE(TakeContacts().empty());

    wall.transform().SetPosition({1.5f, 0, 0}); // a fence raised inside the range
    Step();
    // TakeContacts empties the log, so this is what the one step sent, and the order of the two
    // lines is checked as well.
    EXPECT_EQ(TakeContacts(), (Lines{"Range.Enter(Wall)", "Wall.Enter(Range)"}));
    Step();
    EXPECT_TRUE(TakeContacts().empty()) << "a contact that stays costs no new message";

    wall.transform().SetPosition({10, 0, 0});
    Step();
    EXPECT_EQ(TakeContacts(), (Lines{"Range.Exit(Wall)", "Wall.Exit(Range)"}));
}

} // namespace
} // namespace chiefdom::physics_test
