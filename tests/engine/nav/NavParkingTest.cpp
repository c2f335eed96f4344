// Standing agents out of everyone's reach sit out the crowd's steps. Each case here is played twice, with
// parking on and off, and every agent's position, velocity and rotation must match exactly, frame by frame.
#include "engine/core/World.h"
#include "engine/nav/NavAgent.h"
#include "engine/nav/NavGraph.h"
#include "engine/nav/NavSystem.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Layers.h"
#include "engine/time/Time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace chiefdom;

namespace {

// Each case's callbacks see the world through this. An agent's index in `agents` is the order in
// which it was added, and the callbacks address agents by that index. The pointers do not own
// anything: a case that destroys an agent must null its entry and leave it in place, because Play
// reads every entry that is not null on every frame.
struct Stage {
    World& world;
    NavGraph& graph;
    std::vector<NavAgent*> agents;

    // Returns the new agent so a case can set its destination or canMove in the same expression.
    // The reference stays usable because the vector holds pointers, not the agents themselves.
    NavAgent& Add(const std::string& name, Vector3 at, float speed = 4.0f) {
        GameObject& g = world.CreateGameObject(name);
        g.transform().SetPosition(at);
        NavAgent& a = g.AddComponent<NavAgent>();
        a.maxSpeed = speed;
        agents.push_back(&a);
        return a;
    }
};

// Since a case is played more than once, `setup` and `each` must depend only on the stage and the
// frame number. State kept anywhere else would carry over from one run into the next and make the
// runs differ for reasons of its own. `each` may be null.
struct Case {
    const char* name;
    float frame;  // seconds a frame; above the crowd's step several steps run in one frame
    float seconds;
    std::function<void(Stage&)> setup;
    std::function<void(Stage&, int frame)> each;
};

// Each agent takes ten floats: position at 0 to 2, velocity at 3 to 5, rotation at 6 to 9. So
// values[3] is the first agent's velocity along x. An agent whose entry is nulled drops out, and
// those after it move down by ten.
struct Sample {
    std::vector<float> values; // every agent's position, velocity and rotation, in agent order
    int parked = 0;
};

void Put(std::vector<float>& out, const Vector3& v) { out.insert(out.end(), {v.x, v.y, v.z}); }

// Builds a fresh world for every run, so two runs of a case share nothing but global state such as
// Time::timeScale.
std::vector<Sample> Play(const Case& c, bool parking) {
    World world;
    GameObject& ground = world.CreateGameObject("Graph");
    NavGraph& graph = ground.AddComponent<NavGraph>();
    graph.size = {40.0f, 40.0f};
    GameObject& hut = world.CreateGameObject("Hut");
    hut.layer = Layers::Obstacle;
    hut.transform().SetPosition(Vector3(6, 1, 6));
    // Centred at height 1 and 2 high, the hut stands on y = 0 and covers 4.5 to 7.5 in both x and
    // z.
    hut.AddComponent<BoxCollider>().size = Vector3(3, 2, 3);
    // Set before the case adds its agents, so no agent ever lives under the other setting.
    world.GetSystem<NavSystem>().SetParking(parking);
    Stage stage{world, graph, {}};
    c.setup(stage);
    std::vector<Sample> trace;
    // The cast truncates, so a quotient that lands just below a whole number gives one frame
    // fewer. Both runs use the same figures and get the same count.
    const int frames = static_cast<int>(c.seconds / c.frame);
    for (int f = 0; f < frames; ++f) {
        // Runs before the step, so a change made on frame f already shows in sample f.
        if (c.each) c.each(stage, f);
        world.Step(c.frame);
        Sample s;
        for (NavAgent* a : stage.agents) {
            if (!a) continue;
            Put(s.values, a->transform().position());
            Put(s.values, a->velocity());
            const Quaternion q = a->transform().rotation();
            s.values.insert(s.values.end(), {q.x, q.y, q.z, q.w});
        }
        s.parked = world.GetSystem<NavSystem>().parkedAgentCount();
        trace.push_back(std::move(s));
    }
    return trace;
}

// The size check comes first so that memcmp cannot read past the shorter vector. Comparing bytes
// is stricter than ==: 0.0 and -0.0 count as different.
bool Same(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// Frames on which anyone sat out a step, and frames on which nobody did after someone had.
struct Parking {
    int parkedFrames = 0, wokenFrames = 0;
};

// The run without parking is the reference. The counts returned let a test show that parking
// really took place, since two runs in which nobody ever parked would match without proving
// anything.
Parking Compare(const Case& c) {
    const std::vector<Sample> off = Play(c, false);
    const std::vector<Sample> on = Play(c, true);
    Parking p;
    EXPECT_EQ(on.size(), off.size());
    bool seen = false;
    for (size_t f = 0; f < std::min(on.size(), off.size()); ++f) {
        EXPECT_EQ(off[f].parked, 0);
        if (!Same(on[f].values, off[f].values)) {
            // Finds the first differing value for the message; k / 10 is then the agent and k % 10
            // the component. If the frames differ only in the sign of a zero, == does not see it,
            // k runs to the end and the message prints 0 for both.
            size_t k = 0;
            while (k < on[f].values.size() && k < off[f].values.size() && on[f].values[k] == off[f].values[k]) ++k;
            ADD_FAILURE() << c.name << ": the agents part ways on frame " << f << " at value " << k << " of "
                          << off[f].values.size() << " ("
                          << (k < off[f].values.size() ? off[f].values[k] : 0.0f) << " against "
                          << (k < on[f].values.size() ? on[f].values[k] : 0.0f) << ")";
            // Once the runs part, later frames would only repeat the failure. The counts stop here
            // too, so a caller's check on them may fail as well.
            break;
        }
        if (on[f].parked > 0) {
            ++p.parkedFrames;
            seen = true;
        } else if (seen) {
            // Counts only frames on which nobody at all is parked: a single idle agent far away
            // keeps this at zero.
            ++p.wokenFrames;
        }
    }
    return p;
}

constexpr float kFrame = 1.0f / 60.0f;

struct NavParkingTest : testing::Test {
    // The time scale is global and one case sets it to 0, so it is put back here for whatever test
    // runs next.
    void TearDown() override { Time::timeScale = 1.0f; }
};

// Walkers come to a standing agent: the stander is parked while alone, woken as they near, and steps aside
// or stays exactly as it would have.
TEST_F(NavParkingTest, StandingAgentsWokenByPassersByMoveAsideAsBefore) {
    // Walkers from all sides make for the stander's spot and jostle it.
    constexpr int kWalkers = 8;
    // Places the walkers 45 degrees apart on a circle of radius 13, the first at about (12.4,
    // 3.8). They have no destination yet, so they stand until told to go. They must be added
    // straight after the stander to get indices 1 to 8, which the frame callbacks rely on.
    const auto walkers = [](Stage& s) {
        for (int i = 0; i < kWalkers; ++i) {
            const float angle = 6.2831853f * static_cast<float>(i) / kWalkers + 0.3f;
            s.Add("Walker" + std::to_string(i), Vector3(std::cos(angle) * 13.0f, 0, std::sin(angle) * 13.0f));
        }
    };
    const auto passer = [](Stage& s, int f) {
        if (f == 90)
            for (int i = 1; i <= kWalkers; ++i) s.agents[i]->destination = Vector3(0.0f, 0, 0.1f);
    };
    const Case cases[] = {
        {"braking", kFrame, 8.0f,
         [=](Stage& s) {
             s.Add("Stander", Vector3(0, 0, 0));
             walkers(s);
         },
         passer},
        {"arrived", kFrame, 5.0f,
         [=](Stage& s) {
             // Walks one unit and stops on arrival, so this stander comes to rest after having had
             // a destination, unlike the one in the case before.
             s.Add("Stander", Vector3(-1, 0, 0)).destination = Vector3(0, 0, 0);
             walkers(s);
         },
         passer},
        {"held", kFrame, 5.0f,
         [=](Stage& s) {
             s.Add("Stander", Vector3(0, 0, 0)).canMove = false;
             walkers(s);
         },
         passer},
        {"a group that sees each other", kFrame, 5.0f,
         [=](Stage& s) {
             s.Add("Stander", Vector3(0, 0, 0));
             walkers(s);
             // Seven agents in a row from x = -3 to 3, 1.5 away from the stander's line. Added
             // last, they get indices 9 to 15 and are never sent anywhere.
             for (int i = 0; i < 7; ++i) s.Add("Crew" + std::to_string(i), Vector3(-3.0f + i, 0, 1.5f));
         },
         passer},
        {"several crowd steps a frame", 0.1f, 6.0f,
         [=](Stage& s) {
             s.Add("Stander", Vector3(0, 0, 0));
             walkers(s);
         },
         [](Stage& s, int f) {
             // Frame 15 at 0.1 s is 1.5 s in, the same moment as frame 90 at a sixtieth of a
             // second.
             if (f == 15)
                 for (int i = 1; i <= kWalkers; ++i) s.agents[i]->destination = Vector3(0.0f, 0, 0.1f);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Parking p = Compare(c);
        // Both must happen for the case to mean anything: someone sat out steps, and later
        // everyone was awake again.
        EXPECT_GT(p.parkedFrames, 10);
        EXPECT_GT(p.wokenFrames, 10);
    }
    // One who turns up right against it pushes it aside, as before.
    const Case pushed{"pushed", kFrame, 3.0f,
                      [](Stage& s) {
                          s.Add("Stander", Vector3(0, 0, 0));
                          s.Add("Far", Vector3(-14, 0, -14));
                      },
                      [](Stage& s, int f) {
                          // Appears 0.5 from the stander and heads for a point 0.1 further along
                          // x. From this frame each sample has thirty values instead of twenty, in
                          // both runs alike.
                          if (f == 60) s.Add("Newcomer", Vector3(0.4f, 0, 0.3f)).destination = Vector3(0.5f, 0, 0.3f);
                      }};
    const Parking p = Compare(pushed);
    EXPECT_GT(p.parkedFrames, 50);
    const std::vector<Sample> trace = Play(pushed, true);
    // Equal runs could also come from a stander that never moved in either, so its x and z must
    // end more than 0.2 from where it began.
    EXPECT_GT(Vec3::DistanceXZ(Vector3(trace.back().values[0], 0, trace.back().values[2]), Vector3(0.0f)), 0.2f);
}

TEST_F(NavParkingTest, AParkedAgentGivenADestinationWalksAtOnce) {
    const Case c{"destination", kFrame, 3.0f,
                 [](Stage& s) {
                     s.Add("Stander", Vector3(0, 0, 0));
                     s.Add("Far", Vector3(-15, 0, -15));
                 },
                 [](Stage& s, int f) {
                     if (f == 60) s.agents[0]->destination = Vector3(10, 0, 0);
                 }};
    const Parking p = Compare(c);
    EXPECT_GE(p.parkedFrames, 55);
    const std::vector<Sample> trace = Play(c, true);
    // The destination is set before step 60, so frame 59 is the last with both parked. On frame 60
    // only the one with somewhere to go wakes; the far one stays parked.
    EXPECT_EQ(trace[59].parked, 2);
    EXPECT_EQ(trace[60].parked, 1);
    EXPECT_GT(trace[60].values[3], 0.1f); // under way on the first frame
}

// A walker passing a parked pair just inside, at and just outside the reach of their neighbour searches,
// straight and on the diagonal, and one too far to matter: the pair wakes exactly when it must.
TEST_F(NavParkingTest, WalkersPassingAtTheEdgeOfReachWakeAParkedPairAsBefore) {
    struct Pass {
        const char* name;
        Vector3 from, to;
    };
    // The pair stands at (0, 0) and (1.4, 0.4), so the straight line at z = -5.5 passes the
    // stander at 5.5 and its mate at 5.9. The diagonal keeps x - z = 8.5: it passes the stander at
    // 8.5 / 1.414 = 6.01 but the mate at 7.5 / 1.414 = 5.30.
    const Pass passes[] = {
        {"inside the reach", Vector3(-15, 0, -5.5f), Vector3(15, 0, -5.5f)},
        {"at the reach", Vector3(-15, 0, -6.0f), Vector3(15, 0, -6.0f)},
        {"just outside the reach", Vector3(-15, 0, -6.2f), Vector3(15, 0, -6.2f)},
        {"a cell further out", Vector3(-15, 0, -9.5f), Vector3(15, 0, -9.5f)},
        {"along the other axis", Vector3(-6.8f, 0, -15), Vector3(-6.8f, 0, 15)},
        {"on the diagonal", Vector3(-6, 0, -14.5f), Vector3(14, 0, 5.5f)},
        {"far off", Vector3(-15, 0, -17), Vector3(15, 0, -17)},
    };
    for (const Pass& pass : passes) {
        SCOPED_TRACE(pass.name);
        const Case c{pass.name, kFrame, 6.0f,
                     [&](Stage& s) {
                         s.Add("Stander", Vector3(0, 0, 0));
                         s.Add("Mate", Vector3(1.4f, 0, 0.4f));
                         // At speed 3 the walker covers at most 18 units in the 6 seconds.
                         // Starting at x = -15 it is level with the stander after about 5 seconds,
                         // so the run ends soon after the pass.
                         s.Add("Walker", pass.from, 3.0f).destination = pass.to;
                     },
                     nullptr};
        const Parking p = Compare(c);
        EXPECT_GT(p.parkedFrames, 10);
    }
}

// Whatever happens to a parked agent, or around it, goes as it did before.
TEST_F(NavParkingTest, ParkedAgentsTeleportedDestroyedDisabledOrRebakedBehaveAsBefore) {
    // Three agents at indices 0, 1 and 2, each about 17 or more from the others, so they start out
    // alone.
    const auto setup = [](Stage& s) {
        s.Add("A", Vector3(0, 0, 0));
        s.Add("B", Vector3(-12, 0, -12));
        s.Add("C", Vector3(12, 0, -12));
    };
    const Case cases[] = {
        {"teleported next to another", kFrame, 3.0f, setup,
         [](Stage& s, int f) {
             // Lands 0.3 from B, which is then sent off on frame 80 with A beside it.
             if (f == 40) s.agents[0]->Teleport(Vector3(-12.3f, 0, -12));
             if (f == 80) s.agents[1]->destination = Vector3(10, 0, 10);
         }},
        {"moved by its transform", kFrame, 3.0f, setup,
         [](Stage& s, int f) {
             // Sets the position on the transform and not through the agent, 0.4 from A.
             if (f == 40) s.agents[2]->transform().SetPosition(Vector3(0.4f, 0, 0));
         }},
        {"destroyed, and a newcomer takes a free slot", kFrame, 3.0f, setup,
         [](Stage& s, int f) {
             if (f == 40) {
                 s.world.DestroyImmediate(s.agents[0]->gameObject());
                 // Nulled rather than erased, so B and C keep indices 1 and 2 and Play does not
                 // touch the destroyed agent.
                 s.agents[0] = nullptr;
             }
             if (f == 60) s.Add("D", Vector3(-11.5f, 0, -12)).destination = Vector3(12, 0, -11);
         }},
        {"disabled and enabled", kFrame, 3.0f, setup,
         [](Stage& s, int f) {
             if (f == 40) s.agents[1]->gameObject().SetActive(false);
             // Takes a place half a unit from B while B is inactive, so B comes back on frame 100
             // with a neighbour it did not have before. B's entry stays in the list and is sampled
             // throughout.
             if (f == 70) s.Add("D", Vector3(-11.5f, 0, -12));
             if (f == 100) s.agents[1]->gameObject().SetActive(true);
             if (f == 120) s.agents[2]->destination = Vector3(-12, 0, -11);
         }},
        {"made unable to move", kFrame, 3.0f, setup,
         [](Stage& s, int f) {
             if (f == 40) s.agents[0]->canMove = false;
             if (f == 60) s.agents[1]->destination = Vector3(0, 0, 0.5f);
         }},
        {"given a wider radius", kFrame, 3.0f, setup,
         [](Stage& s, int f) {
             // B's destination lies 1 unit from A, inside the new radius of 1.5.
             if (f == 40) s.agents[0]->radius = 1.5f;
             if (f == 60) s.agents[1]->destination = Vector3(-1, 0, 0);
         }},
        {"the graph rebaked", kFrame, 3.0f, setup,
         [](Stage& s, int f) {
             if (f == 40) s.graph.Scan();
             if (f == 60) s.agents[0]->destination = Vector3(-12, 0, -11);
         }},
        {"beside a crowd too dense for the neighbour search", kFrame, 3.0f,
         [=](Stage& s) {
             setup(s);
             // Eight columns by five rows, 1.1 apart, from (-9, 6) to (-1.3, 10.4). They get
             // indices 3 to 42, so agents[3] is the corner at (-9, 6) and agents[20] is Crowd17 at
             // (-7.9, 8.2), inside the block.
             for (int i = 0; i < 40; ++i)
                 s.Add("Crowd" + std::to_string(i), Vector3(-9.0f + (i % 8) * 1.1f, 0, 6.0f + (i / 8) * 1.1f));
         },
         [](Stage& s, int f) {
             if (f == 30) s.agents[3]->destination = Vector3(11, 0, -10);
             if (f == 50) s.agents[20]->destination = Vector3(-1, 0, 1);
         }},
        {"time stopped", kFrame, 3.0f, setup,
         [](Stage& s, int f) {
             // Set on every frame from the frame number alone, so each run begins at 1 whatever
             // the last one left. B gets its destination on frame 45, while time stands still.
             Time::timeScale = f >= 30 && f < 60 ? 0.0f : 1.0f;
             if (f == 45) s.agents[1]->destination = Vector3(1, 0, 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Parking p = Compare(c);
        EXPECT_GT(p.parkedFrames, 20);
    }
}

} // namespace
