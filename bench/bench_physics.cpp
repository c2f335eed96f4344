// The contact pass and the queries on a busy stage: moving characters and loot, trigger ranges,
// static walls and a ground too large for the grid.
#include "engine/core/World.h"
#include "engine/physics/CharacterController.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

using namespace chiefdom;

// A world built without random numbers, so equal arguments give an equal layout. movers and homes
// run in parallel: entry i of one belongs to entry i of the other.
struct Stage {
    World world;
    // Borrowed from objects that the world owns; they stay valid because nothing here destroys a
    // mover.
    std::vector<Transform*> movers;
    // The centre of each mover's circle. Positions are computed from it afresh each step, so
    // rounding errors do not add up to a drift.
    std::vector<Vector3> homes;
    float phase = 0.0f;

    Stage(int moving, int triggers) {
        GameObject& ground = world.CreateGameObject("Ground");
        // The box is 1 thick and centred half a unit down, so its top lies at y = 0, the height of
        // the movers' origins.
        ground.transform().SetPosition({0, -0.5f, 0});
        ground.layer = Layers::Ground;
        ground.AddComponent<BoxCollider>().size = {200, 1, 200};
        // Walls alternate between the rows z = -30 and z = 30 while x runs from -90 to 85.5.
        // Within a row they are 9 apart and 3 wide, leaving gaps of 6.
        for (int i = 0; i < 40; ++i) {
            GameObject& wall = world.CreateGameObject("Wall");
            wall.layer = Layers::Obstacle;
            wall.transform().SetPosition({-90.0f + 4.5f * static_cast<float>(i), 1.0f, (i % 2) ? 30.0f : -30.0f});
            wall.AddComponent<BoxCollider>().size = {3, 2, 0.3f};
        }
        for (int i = 0; i < moving; ++i) {
            GameObject& g = world.CreateGameObject("Mover");
            // A 25 x 20 lattice over 100 x 100 units; neighbours' circles overlap now and then.
            Vector3 home(static_cast<float>(i % 25) * 4.0f - 50.0f, 0.0f, static_cast<float>(i / 25) * 5.0f - 50.0f);
            g.transform().SetPosition(home);
            // The index deals out three shapes in turn, so one step mixes capsules, spheres and
            // boxes on different layers. Of 500 movers, 167 are capsules, 167 spheres and 166
            // boxes.
            switch (i % 3) {
            case 0: {
                auto& c = g.AddComponent<CapsuleCollider>();
                c.center = {0, 1, 0};
                // MoveAll sets the positions itself, so the body is kinematic and not driven by
                // forces.
                g.AddComponent<Rigidbody>().isKinematic = true;
                g.layer = Layers::Enemy;
                break;
            }
            case 1:
                g.AddComponent<SphereCollider>().radius = 0.4f;
                g.layer = Layers::Item;
                break;
            default:
                g.AddComponent<BoxCollider>().size = {0.6f, 0.6f, 0.6f};
                g.layer = Layers::Projectile;
                break;
            }
            movers.push_back(&g.transform());
            homes.push_back(home);
        }
        for (int i = 0; i < triggers; ++i) {
            GameObject& g = world.CreateGameObject("Range");
            g.layer = Layers::Trigger;
            // 13 and 29 share no factor with 90, so neither coordinate repeats within the first 90
            // triggers. Trigger 1 lands at x = -32, z = -16.
            g.transform().SetPosition({static_cast<float>((i * 13) % 90) - 45.0f, 0.5f,
                                       static_cast<float>((i * 29) % 90) - 45.0f});
            if (i % 2) {
                auto& s = g.AddComponent<SphereCollider>();
                s.radius = 3.0f;
                s.isTrigger = true;
            } else {
                auto& b = g.AddComponent<BoxCollider>();
                b.size = {5, 2, 5};
                b.isTrigger = true;
            }
        }
    }

    // Each call turns every mover by 0.04 radians on a circle of radius 3, about 0.12 units of
    // travel. Adding the index to the angle keeps neighbours out of step, so overlaps come and go.
    void MoveAll() {
        phase += 0.02f;
        for (size_t i = 0; i < movers.size(); ++i) {
            float a = phase * 2.0f + static_cast<float>(i);
            movers[i]->SetPosition(homes[i] + Vector3(std::cos(a) * 3.0f, 0.0f, std::sin(a) * 3.0f));
        }
    }
};

// Steps the world after each `move`, once before the timing starts.
template <class Move>
void StepAfter(benchmark::State& state, PhysicsWorld& physics, Move move) {
    // This first step stays outside the timing because every collider is new to the physics then;
    // the loop measures the steady state. The callable is taken by value, but the lambdas passed
    // here capture by reference and so still advance the caller's own phase.
    move();
    physics.Simulate();
    for (auto _ : state) {
        move();
        physics.Simulate();
    }
    state.counters["contacts"] = static_cast<double>(physics.contactCount());
}

// A creature's parts: a trigger capsule on its object, trigger spheres on new children.
CapsuleCollider& TriggerCapsule(GameObject& g, float centerHeight) {
    // The capsule goes on the object itself and takes its layer, which the caller has to set. The
    // returned reference lets the caller adjust the shape further.
    auto& capsule = g.AddComponent<CapsuleCollider>();
    capsule.isTrigger = true;
    capsule.center = {0, centerHeight, 0};
    return capsule;
}
// The sphere gets a child object because a layer belongs to the whole object: this way a range can
// be on another layer than the body it follows. It starts at the parent's origin, and callers move
// it through the returned reference if needed.
SphereCollider& TriggerSphere(World& world, const char* name, Transform& parent, int layer, float radius) {
    GameObject& g = world.CreateGameObject(name, &parent);
    g.layer = layer;
    auto& sphere = g.AddComponent<SphereCollider>();
    sphere.isTrigger = true;
    sphere.radius = radius;
    return sphere;
}

void BM_PhysicsStep(benchmark::State& state) {
    Stage stage(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    auto& physics = stage.world.GetSystem<PhysicsWorld>();
    stage.MoveAll();
    physics.Simulate();
    for (auto _ : state) {
        stage.MoveAll();
        physics.Simulate();
    }
    state.counters["contacts"] = static_cast<double>(physics.contactCount());
    // Counting colliders as items makes the reported rate a cost per collider. With 500 movers and
    // 50 triggers there are 591: those plus 40 walls and the ground.
    state.SetItemsProcessed(state.iterations() * static_cast<long>(physics.colliderCount()));
}
BENCHMARK(BM_PhysicsStep)->Args({500, 50})->Unit(benchmark::kMicrosecond);

// A step where few colliders moved: the stage above with `moving` of its movers walking and the rest
// standing still (static walls, parked loot, idle ranges).
void BM_PhysicsStepFewMoving(benchmark::State& state) {
    Stage stage(500, 50);
    auto& physics = stage.world.GetSystem<PhysicsWorld>();
    // All movers go out onto their circles once, untimed. Those not walked in the loop then rest
    // there.
    stage.MoveAll();
    physics.Simulate();
    // Used directly as an index limit into movers, so the argument must not exceed the 500 created
    // above.
    const auto moving = static_cast<size_t>(state.range(0));
    for (auto _ : state) {
        // The same advance and formula as MoveAll, so a walking mover covers the same distance per
        // step and only the number of movers differs. With argument 0 no position is written at
        // all, which shows the cost of a step at rest.
        stage.phase += 0.02f;
        for (size_t i = 0; i < moving; ++i) {
            const float a = stage.phase * 2.0f + static_cast<float>(i);
            stage.movers[i]->SetPosition(stage.homes[i] + Vector3(std::cos(a) * 3.0f, 0.0f, std::sin(a) * 3.0f));
        }
        physics.Simulate();
    }
    state.counters["contacts"] = static_cast<double>(physics.contactCount());
    state.counters["moved"] = static_cast<double>(physics.counters().moved);
    state.counters["pairsTested"] = static_cast<double>(physics.counters().pairsTested);
}
BENCHMARK(BM_PhysicsStepFewMoving)->Arg(0)->Arg(20)->Unit(benchmark::kMicrosecond);

// A thousand creatures strolling, each with a body and an 8 m attack range that only sees the chief and
// his crew (the EnemyRange layer), around the chief and ten crew members.
void BM_PhysicsCrowdOfRanges(benchmark::State& state) {
    World world;
    GameObject& ground = world.CreateGameObject("Ground");
    ground.transform().SetPosition({0, -0.5f, 0});
    ground.layer = Layers::Ground;
    ground.AddComponent<BoxCollider>().size = {300, 1, 300};
    std::vector<Transform*> bodies;
    std::vector<Vector3> homes;
    const int count = static_cast<int>(state.range(0));
    for (int i = 0; i < count; ++i) {
        GameObject& body = world.CreateGameObject("Creature");
        body.layer = Layers::Animal;
        // Forty to a row and 3 apart: a thousand make 25 rows, with x from -60 to 57 and z from
        // -40 to 32. At that spacing the 8 m ranges overlap many neighbours, which is what loads
        // the pair search.
        Vector3 home(static_cast<float>(i % 40) * 3.0f - 60.0f, 0.0f, static_cast<float>(i / 40) * 3.0f - 40.0f);
        body.transform().SetPosition(home);
        body.AddComponent<Rigidbody>().isKinematic = true;
        // With its centre at 0.5 and a height of 1, the capsule reaches from the ground to y = 1.
        TriggerCapsule(body, 0.5f).height = 1.0f;
        TriggerSphere(world, "AttackRange", body.transform(), Layers::EnemyRange, 8.0f);
        bodies.push_back(&body.transform());
        homes.push_back(home);
    }
    // The chief and crew stand still in a line from x = -7.5 to 7.5, inside the herd, so contacts
    // change only because the creatures move.
    for (int i = 0; i < 11; ++i) {
        GameObject& g = world.CreateGameObject(i == 0 ? "Chief" : "Crew");
        g.layer = i == 0 ? Layers::Player : Layers::Crew;
        g.transform().SetPosition({static_cast<float>(i) * 1.5f - 7.5f, 0.0f, 0.0f});
        TriggerCapsule(g, 0.9f);
    }
    auto& physics = world.GetSystem<PhysicsWorld>();
    float phase = 0.0f;
    // Each step moves a creature about 0.03 units (0.02 radians at radius 1.5). Only the body is
    // written; its range follows as a child.
    auto stroll = [&] {
        phase += 0.02f;
        for (size_t i = 0; i < bodies.size(); ++i) {
            const float a = phase + static_cast<float>(i);
            bodies[i]->SetPosition(homes[i] + Vector3(std::cos(a) * 1.5f, 0.0f, std::sin(a) * 1.5f));
        }
    };
    StepAfter(state, physics, stroll);
    state.counters["pairsTested"] = static_cast<double>(physics.counters().pairsTested);
}
BENCHMARK(BM_PhysicsCrowdOfRanges)->Arg(1000)->Unit(benchmark::kMicrosecond);

// The shipped stage's shape of things: creatures under the stage's area groups, each turning as it walks,
// with a trigger capsule on itself, a hit zone under its body and an attack range as children; still walls
// and props under the same groups. Every creature's colliders move each step, four to seven levels deep.
void BM_PhysicsCreaturesUnderAStage(benchmark::State& state) {
    World world;
    GameObject& stage = world.CreateGameObject("Stage");
    GameObject& ground = world.CreateGameObject("Ground", &stage.transform());
    ground.transform().SetLocalPosition({0, -0.5f, 0});
    ground.layer = Layers::Ground;
    ground.AddComponent<BoxCollider>().size = {300, 1, 300};
    std::vector<Transform*> creatures;
    std::vector<Vector3> homes;
    const int count = static_cast<int>(state.range(0));
    // Four areas 60 apart, centred at x = -90, -30, 30 and 90, each with its own 30 walls and its
    // share of the creatures.
    for (int a = 0; a < 4; ++a) {
        GameObject& area = world.CreateGameObject("Area", &stage.transform());
        area.transform().SetLocalPosition({static_cast<float>(a) * 60.0f - 90.0f, 0.0f, 10.0f});
        GameObject& props = world.CreateGameObject("Props", &area.transform());
        for (int i = 0; i < 30; ++i) {
            GameObject& wall = world.CreateGameObject("Wall", &props.transform());
            wall.layer = Layers::Obstacle;
            wall.transform().SetLocalPosition({static_cast<float>(i % 6) * 8.0f - 20.0f, 1.0f,
                                               static_cast<float>(i / 6) * 8.0f - 20.0f});
            wall.AddComponent<BoxCollider>().size = {3, 2, 0.3f};
        }
        GameObject& group = world.CreateGameObject("Creatures", &area.transform());
        // Creatures are dealt to the areas in turn, and i / 4 is the place within the group.
        // Creature 37 goes to area 1 as number 9, so column 1, row 1, at local (-15, -15). A count
        // of 200 gives 50 to each area.
        for (int i = a; i < count; i += 4) {
            GameObject& body = world.CreateGameObject("Creature", &group.transform());
            body.layer = Layers::Animal;
            const Vector3 home(static_cast<float>((i / 4) % 8) * 5.0f - 20.0f, 0.0f,
                               static_cast<float>((i / 4) / 8) * 5.0f - 20.0f);
            body.transform().SetLocalPosition(home);
            body.AddComponent<Rigidbody>().isKinematic = true;
            TriggerCapsule(body, 0.5f);
            // An extra level between the creature and its hit zone, so the zone's world position
            // has to pass through one more transform. The offsets add up to 0.6 above the
            // creature's origin.
            GameObject& model = world.CreateGameObject("Body", &body.transform());
            model.transform().SetLocalPosition({0, 0.2f, 0});
            TriggerSphere(world, "HitZone", model.transform(), Layers::Animal, 0.6f)
                .transform()
                .SetLocalPosition({0, 0.4f, 0.3f});
            TriggerSphere(world, "AttackRange", body.transform(), Layers::EnemyRange, 4.0f);
            creatures.push_back(&body.transform());
            homes.push_back(home);
        }
    }
    GameObject& chief = world.CreateGameObject("Chief");
    chief.layer = Layers::Player;
    chief.AddComponent<CharacterController>().center = {0, 1, 0};
    auto& physics = world.GetSystem<PhysicsWorld>();
    float phase = 0.0f;
    auto walk = [&] {
        phase += 0.02f;
        for (size_t i = 0; i < creatures.size(); ++i) {
            const float a = phase + static_cast<float>(i);
            // homes holds positions relative to the group, so the local setter is needed; world
            // positions would pile the four areas onto one another.
            creatures[i]->SetLocalPosition(homes[i] + Vector3(std::cos(a) * 1.5f, 0.0f, std::sin(a) * 1.5f));
            // 57.3 turns radians into degrees. The hit zone sits 0.3 off the axis, so turning
            // alone already moves it.
            creatures[i]->SetLocalEulerAngles({0.0f, a * 57.3f, 0.0f});
        }
    };
    StepAfter(state, physics, walk);
    state.counters["moved"] = static_cast<double>(physics.counters().moved);
}
BENCHMARK(BM_PhysicsCreaturesUnderAStage)->Arg(24)->Arg(200)->Unit(benchmark::kMicrosecond);

// Times Move by itself, without a physics step in the loop. Each move is 5 / 60 units, a frame's
// walk at 5 units a second, and the direction turns by 0.05 radians. Unblocked, the path is a
// circle of about 1.7 units radius, so the chief stays in the same surroundings.
void BM_CharacterControllerMove(benchmark::State& state) {
    Stage stage(500, 50);
    GameObject& chief = stage.world.CreateGameObject("Chief");
    chief.layer = Layers::Player;
    auto& cc = chief.AddComponent<CharacterController>();
    cc.center = {0, 1, 0};
    float t = 0.0f;
    for (auto _ : state) {
        t += 0.05f;
        cc.Move(Vector3(std::cos(t), 0.0f, std::sin(t)) * (5.0f / 60.0f));
    }
}
BENCHMARK(BM_CharacterControllerMove)->Unit(benchmark::kMicrosecond);

// Casts from one point at y = 1, the mid-height of the walls, and turns by 0.1 radians each time,
// so about 63 casts sweep a full circle and mix hits with misses.
void BM_Raycast(benchmark::State& state) {
    Stage stage(500, 50);
    float t = 0.0f;
    int hits = 0;
    for (auto _ : state) {
        t += 0.1f;
        hits += Physics::Raycast({0, 1, 0}, {std::cos(t), 0.0f, std::sin(t)}, 60.0f) ? 1 : 0;
    }
    // Using the sum keeps the compiler from dropping the casts as unused work.
    benchmark::DoNotOptimize(hits);
}
BENCHMARK(BM_Raycast)->Unit(benchmark::kMicrosecond);

} // namespace
