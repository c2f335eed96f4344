/*
 * Runs navigation agents through a small world one frame at a time and checks where they end up,
 * what they report and what they log. The fixture builds the ground, obstacles, agents and
 * markers, and its Run helpers advance the world until a condition holds or the time is up. Ground
 * size and obstacles have to be set before the first frame, when the graph is baked; later changes
 * to obstacles are followed by a new scan. Time::timeScale is shared by the whole process, so the
 * fixture resets it after each test.
 */
#include "engine/core/World.h"
#include "engine/nav/NavAgent.h"
#include "engine/nav/NavGraph.h"
#include "engine/nav/NavSystem.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Layers.h"
#include "engine/platform/Log.h"
#include "engine/time/Time.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace chiefdom;

namespace {

// Simulated time, not real time: half a second is about 30 steps, however fast the machine is.
constexpr float kFrame = 1.0f / 60.0f;

struct NavAgentTest : testing::Test {
    World world;
    // Points at the graph MakeGraph added last. The world owns it, and the pointer is not cleared
    // when a test destroys that object.
    NavGraph* graph = nullptr;

    // Runs even when a fatal check ends a test early, so a test that set the scale to zero cannot
    // freeze the next one.
    void TearDown() override { Time::timeScale = 1.0f; }

    // A 30 x 30 ground around the origin, baked when the first frame starts.
    NavGraph& MakeGraph() {
        graph = &world.CreateGameObject("Graph").AddComponent<NavGraph>();
        graph->size = {30.0f, 30.0f};
        return *graph;
    }
    GameObject& Box(const std::string& name, Vector3 position, Vector3 size) {
        GameObject& g = world.CreateGameObject(name);
        // Full edge lengths, centred on the position: a wall 16 wide at the origin spans x from -8
        // to 8, and a height of 2 needs y = 1 to stand on the ground.
        g.layer = Layers::Obstacle;
        g.transform().SetPosition(position);
        g.AddComponent<BoxCollider>().size = size;
        return g;
    }
    NavAgent& Agent(const std::string& name, Vector3 position, float speed = 4.0f) {
        GameObject& g = world.CreateGameObject(name);
        g.transform().SetPosition(position);
        NavAgent& a = g.AddComponent<NavAgent>();
        a.maxSpeed = speed;
        return a;
    }
    Transform& Marker(const std::string& name, Vector3 position) {
        Transform& t = world.CreateGameObject(name).transform();
        t.SetPosition(position);
        return t;
    }
    // Steps frames until `done` holds or `seconds` pass; `each` runs before every frame.
    bool RunUntil(const std::function<bool()>& done, float seconds, const std::function<void()>& each = {}) {
        // The loop counts its own time, so it ends even while the time scale is zero. The
        // condition is tested after a step, never before the first one, and running out of time
        // returns false.
        for (float t = 0.0f; t < seconds; t += kFrame) {
            if (each) each();
            world.Step(kFrame);
            if (done()) return true;
        }
        return false;
    }
    void Run(float seconds, const std::function<void()>& each = {}) {
        RunUntil([] { return false; }, seconds, each);
    }
    static Vector3 Pos(const NavAgent& a) { return a.transform().position(); }
};

TEST_F(NavAgentTest, WalksAroundAWallToItsTargetAndReportsArrival) {
    MakeGraph();
    Box("Wall", Vector3(0, 1, 0), Vector3(16, 2, 1));
    NavAgent& a = Agent("Crew", Vector3(0, 0, -6));
    a.target = Marker("Goal", Vector3(0, 0, 6));
    a.endReachedDistance = 0.3f;

    float widest = 0.0f;
    const bool arrived = RunUntil([&] { return a.reachedDestination(); }, 15.0f, [&] {
        const Vector3 p = Pos(a);
        widest = std::max(widest, std::fabs(p.x));
        // Looked at before every frame, so cutting through the wall on the way fails the test even
        // if the agent arrives.
        EXPECT_FALSE(std::fabs(p.x) < 8.0f && std::fabs(p.z) < 0.5f) << "inside the wall at " << p.x << ", " << p.z;
    });
    // Fatal, since the checks that follow only mean something once the agent has arrived.
    ASSERT_TRUE(arrived);
    EXPECT_GT(widest, 8.0f); // went round an end of the wall
    EXPECT_LE(Vec3::DistanceXZ(Pos(a), Vector3(0, 0, 6)), 0.3f);
    EXPECT_EQ(Pos(a).y, 0.0f);
    EXPECT_TRUE(a.onGraph());
    // Standing at the goal it stays there.
    Run(1.0f);
    EXPECT_TRUE(a.reachedDestination());
    EXPECT_LT(glm::length(a.velocity()), 0.05f);
}

TEST_F(NavAgentTest, ARescanOpensAPathThatWasClosed) {
    MakeGraph();
    // At 40 wide it reaches past both edges of the 30 wide ground, so there is no way round and no
    // path to the goal.
    GameObject& barrier = Box("Barrier", Vector3(0, 1, 0), Vector3(40, 2, 1));
    NavAgent& a = Agent("Warrior", Vector3(3, 0, -6));
    a.destination = Vector3(3, 0, 6);

    Run(6.0f);
    EXPECT_FALSE(a.reachedDestination());
    // The near face of the barrier is at z = -0.5. The agent has to come close to it and neither
    // pass nor give up far away.
    EXPECT_LT(Pos(a).z, -0.5f); // waits at the barrier, on its own side
    EXPECT_GT(Pos(a).z, -2.0f);

    barrier.SetActive(false);
    // The graph is baked again without the barrier; the agent then goes on to the destination it
    // already had.
    ASSERT_TRUE(graph->Scan());
    EXPECT_TRUE(RunUntil([&] { return a.reachedDestination(); }, 5.0f));
}

TEST_F(NavAgentTest, CanMoveFalseHoldsTheAgent) {
    MakeGraph();
    NavAgent& a = Agent("Crew", Vector3(-5, 0, 0));
    NavAgent& walker = Agent("Walker", Vector3(-8, 0, 0));
    a.destination = Vector3(5, 0, 0);
    a.canMove = false;
    walker.destination = Vector3(5, 0, 0); // walks straight into the held one

    // Gives the agents a few frames to take their place on the graph before the held position is
    // noted.
    Run(0.2f);
    const Vector3 held = Pos(a);
    Run(4.5f);
    // Exact equality: a held agent must not even be nudged by the one walking into it. The walker
    // has 13 units to cover at 4 a second, about 3.3 seconds plus the detour.
    EXPECT_EQ(Pos(a), held);
    EXPECT_EQ(a.velocity(), Vector3(0.0f));
    EXPECT_TRUE(walker.reachedDestination()); // it stepped around the held agent

    a.canMove = true;
    // The walker already stands on this point, so coming near it is all that can be asked.
    EXPECT_TRUE(RunUntil([&] { return Vec3::DistanceXZ(Pos(a), Vector3(5, 0, 0)) < 1.5f; }, 5.0f));
}

TEST_F(NavAgentTest, IsStoppedBrakesToAHalt) {
    MakeGraph();
    NavAgent& a = Agent("Crew", Vector3(-10, 0, 0));
    a.destination = Vector3(10, 0, 0);
    Run(1.0f);
    EXPECT_GT(glm::length(a.velocity()), 3.0f);
    // Unlike canMove = false, this lets the agent slow down, so the speed is checked after a
    // second and the position within a small tolerance.
    a.isStopped = true;
    Run(1.0f);
    EXPECT_LT(glm::length(a.velocity()), 0.01f);
    const Vector3 stopped = Pos(a);
    Run(0.5f);
    EXPECT_LT(Vec3::DistanceXZ(Pos(a), stopped), 0.01f);
    a.isStopped = false;
    EXPECT_TRUE(RunUntil([&] { return a.reachedDestination(); }, 6.0f));
}

TEST_F(NavAgentTest, FollowsATargetThatMovesEveryFrame) {
    MakeGraph();
    Box("Rock", Vector3(0, 1, 0), Vector3(3, 2, 3));
    NavAgent& a = Agent("Crew", Vector3(8, 0, -3), 5.0f);
    Transform& slot = Marker("Slot", Vector3(8, 0, 0));
    a.target = slot;

    // The slot circles the rock at 3 units a second; the agent keeps close behind.
    float angle = 0.0f;
    auto circle = [&] {
        // Speed over radius gives the angle: 3 / 8 = 0.375 radians a second, or 0.05 units a
        // frame. The agent's maximum of 5 leaves it room to catch up.
        angle += 3.0f / 8.0f * kFrame;
        slot.SetPosition(Vector3(std::cos(angle) * 8.0f, 0, std::sin(angle) * 8.0f));
    };
    // Not measured, because the agent starts 3 units behind and first has to gain speed.
    Run(2.0f, circle);
    float farthest = 0.0f;
    Run(4.0f, [&] {
        circle();
        farthest = std::max(farthest, Vec3::DistanceXZ(Pos(a), slot.position()));
    });
    EXPECT_LT(farthest, 2.5f);
    // The slot moves before each frame, and the agent takes over its position during that frame,
    // so the two match exactly.
    EXPECT_EQ(a.destination, slot.position());
    // Once the slot stands still the agent arrives.
    EXPECT_TRUE(RunUntil([&] { return a.reachedDestination(); }, 3.0f));
    // A target that is gone leaves the last destination in place.
    const Vector3 last = slot.position();
    world.DestroyImmediate(slot.gameObject());
    Run(0.5f);
    EXPECT_EQ(a.destination, last);
    EXPECT_TRUE(a.reachedDestination());
}

TEST_F(NavAgentTest, TwoAgentsSentToOnePointDoNotStack) {
    MakeGraph();
    // The small offsets in z keep the two from meeting exactly head-on.
    NavAgent& a = Agent("A", Vector3(-6, 0, 0.2f));
    NavAgent& b = Agent("B", Vector3(6, 0, -0.2f));
    a.destination = b.destination = Vector3(0, 0, 0);
    Run(6.0f);
    EXPECT_GT(Vec3::DistanceXZ(Pos(a), Pos(b)), 0.8f);
    // Both want the same spot, so neither is required to stand on it: each must be near, and the
    // two must be apart.
    EXPECT_LT(Vec3::DistanceXZ(Pos(a), Vector3(0.0f)), 1.5f);
    EXPECT_LT(Vec3::DistanceXZ(Pos(b), Vector3(0.0f)), 1.5f);
}

TEST_F(NavAgentTest, TimeScaleZeroFreezesMovement) {
    MakeGraph();
    NavAgent& a = Agent("Crew", Vector3(-10, 0, 0));
    a.destination = Vector3(10, 0, 0);
    Run(0.5f);
    const Vector3 frozen = Pos(a);
    EXPECT_GT(frozen.x, -9.5f);
    Time::timeScale = 0.0f;
    // Frames still run, about 120 of them, but with no scaled time passing the position may not
    // change by a single bit.
    Run(2.0f);
    EXPECT_EQ(Pos(a), frozen);
    Time::timeScale = 1.0f;
    Run(0.5f);
    EXPECT_GT(Pos(a).x, frozen.x + 0.5f);
}

TEST_F(NavAgentTest, TurnsTowardsItsWalk) {
    MakeGraph();
    NavAgent& a = Agent("Crew", Vector3(-10, 0, 0));
    a.destination = Vector3(10, 0, 0);
    Run(1.0f);
    // A dot product of 0.99 allows about 8 degrees between the facing and the walk.
    EXPECT_GT(glm::dot(a.transform().forward(), Vec3::right), 0.99f);

    NavAgent& still = Agent("Still", Vector3(0, 0, 10));
    still.updateRotation = false;
    still.destination = Vector3(10, 0, 10);
    Run(1.0f);
    // It walks along +X but still faces +Z, the direction it was created with.
    EXPECT_GT(glm::dot(still.transform().forward(), Vec3::forward), 0.999f);
}

TEST_F(NavAgentTest, ReachedDestinationIsMeasuredInTheGroundPlane) {
    MakeGraph();
    NavAgent& a = Agent("Crew", Vector3(2, 0, 2));
    EXPECT_FALSE(a.hasDestination());
    // Without a destination the answer is no. No frame is run in this test, so the result comes
    // straight from the current position and destination.
    EXPECT_FALSE(a.reachedDestination());
    a.endReachedDistance = 0.5f;
    struct Case {
        Vector3 destination;
        bool reached;
    };
    const Case cases[] = {
        {Vector3(2, 5, 2), true},      // straight above
        {Vector3(2.4f, 0, 2), true},   // within the distance
        {Vector3(2.5f, 0, 2), true},   // exactly at it
        {Vector3(2.6f, 0, 2), false},  // beyond
        {Vector3(2.3f, 0, 2.45f), false},
    };
    for (const Case& c : cases) {
        a.destination = c.destination;
        EXPECT_EQ(a.reachedDestination(), c.reached) << c.destination.x << ", " << c.destination.z;
    }
}

TEST_F(NavAgentTest, WithoutAGraphAgentsWarnOnceAndStayPut) {
    NavAgent& a = Agent("Crew", Vector3(1, 0, 1));
    NavAgent& b = Agent("Warrior", Vector3(3, 0, 3));
    a.destination = Vector3(10, 0, 10);
    b.destination = Vector3(-10, 0, -10);
    LogCapture log;
    Run(1.0f);
    // One warning for two agents over some 60 frames, so it is given once for all and not per
    // agent or per frame.
    EXPECT_EQ(log.Count("no NavGraph"), 1u);
    EXPECT_EQ(Pos(a), Vector3(1, 0, 1));
    EXPECT_EQ(Pos(b), Vector3(3, 0, 3));
    EXPECT_FALSE(a.onGraph());

    // A graph that turns up later puts them to work.
    MakeGraph();
    EXPECT_TRUE(RunUntil([&] { return a.reachedDestination() && b.reachedDestination(); }, 8.0f));
}

TEST_F(NavAgentTest, AgentsWalkTheNewestBakedGraphAndStopWhenTheLastGoes) {
    MakeGraph();
    NavAgent& a = Agent("Crew", Vector3(-10, 0, 0));
    a.destination = Vector3(10, 0, 0);
    Run(0.5f);
    NavSystem& nav = world.GetSystem<NavSystem>();
    NavGraph* first = graph;
    EXPECT_EQ(nav.graph(), first);

    // A newer graph takes over only once it is baked.
    NavGraph& second = world.CreateGameObject("Next").AddComponent<NavGraph>();
    second.size = {30.0f, 30.0f};
    // Keeps the new graph from baking itself at its first frame, so the test decides when it takes
    // over.
    second.scanOnStart = false;
    Run(0.5f);
    EXPECT_EQ(nav.graph(), first);
    const float before = Pos(a).x;
    second.Scan();
    Run(0.5f);
    EXPECT_EQ(nav.graph(), &second);
    // The agent keeps its destination across the change of graph and walks on without being told
    // again.
    EXPECT_GT(Pos(a).x, before + 1.0f);

    world.DestroyImmediate(first->gameObject());
    world.DestroyImmediate(second.gameObject());
    LogCapture log;
    Run(0.2f);
    // Noted after a few frames without any graph; from then on the agent must not move at all.
    const Vector3 stopped = Pos(a);
    Run(0.5f);
    EXPECT_EQ(Pos(a), stopped);
    EXPECT_FALSE(a.onGraph());
    EXPECT_EQ(log.Count("no NavGraph"), 1u);
}

TEST_F(NavAgentTest, AnAgentOffTheWalkableGroundWarnsAndStaysPut) {
    MakeGraph();
    // The ground ends 15 units from the origin, so this spot is far outside it.
    NavAgent& a = Agent("Lost", Vector3(60, 0, 60));
    a.destination = Vector3(0, 0, 0);
    LogCapture log;
    Run(1.0f);
    EXPECT_EQ(log.Count("NavAgent \"Lost\": no walkable ground"), 1u);
    EXPECT_EQ(Pos(a), Vector3(60, 0, 60));
    // Put back on the ground, it walks.
    a.Teleport(Vector3(10, 0, 10));
    EXPECT_TRUE(RunUntil([&] { return a.reachedDestination(); }, 6.0f));
}

TEST_F(NavAgentTest, DeactivatedAgentsLeaveTheCrowdAndRejoinWhereTheyAre) {
    MakeGraph();
    NavAgent& a = Agent("Crew", Vector3(-10, 0, 0));
    a.destination = Vector3(10, 0, 0);
    Run(0.5f);
    NavSystem& nav = world.GetSystem<NavSystem>();
    EXPECT_EQ(nav.crowdAgentCount(), 1);

    a.gameObject().SetActive(false);
    // The count drops at once, without a frame in between. Moving the object while it is inactive
    // must then have no effect on the crowd.
    EXPECT_EQ(nav.crowdAgentCount(), 0);
    EXPECT_FALSE(a.onGraph());
    a.transform().SetPosition(Vector3(0, 0, -8));
    Run(0.5f);
    EXPECT_EQ(Pos(a), Vector3(0, 0, -8));

    a.gameObject().SetActive(true);
    world.Step(kFrame);
    EXPECT_TRUE(a.onGraph());
    // The agent takes up the new place, not the one it left. The tolerance is there because it may
    // already have moved in this frame.
    EXPECT_LT(Vec3::DistanceXZ(Pos(a), Vector3(0, 0, -8)), 0.2f);
    EXPECT_TRUE(RunUntil([&] { return a.reachedDestination(); }, 6.0f));
}

TEST_F(NavAgentTest, TeleportAndOutsideMovesReseatTheAgent) {
    MakeGraph();
    Box("Hut", Vector3(5, 1, 5), Vector3(4, 2, 4));
    NavAgent& a = Agent("Crew", Vector3(-10, 0, -10));
    a.destination = Vector3(-10, 0, 10);
    Run(0.5f);

    // Into the hut: it is put on the nearest walkable ground beside it.
    a.Teleport(Vector3(5, 0, 5.5f));
    world.Step(kFrame);
    EXPECT_TRUE(a.onGraph());
    const Vector3 p = Pos(a);
    // The hut covers 3 to 7 on both axes, so being more than 2 from its centre on either axis
    // means being outside.
    EXPECT_TRUE(std::fabs(p.x - 5) > 2.0f || std::fabs(p.z - 5) > 2.0f) << p.x << ", " << p.z;
    EXPECT_LT(Vec3::DistanceXZ(p, Vector3(5, 0, 5.5f)), 3.5f);

    // Game code placing the transform itself is a teleport too.
    a.transform().SetPosition(Vector3(-12, 0, 8));
    world.Step(kFrame);
    EXPECT_LT(Vec3::DistanceXZ(Pos(a), Vector3(-12, 0, 8)), 0.2f);
    EXPECT_TRUE(RunUntil([&] { return a.reachedDestination(); }, 3.0f));
}

TEST_F(NavAgentTest, ManyAgentsAndRebakesKeepEveryoneSeated) {
    MakeGraph();
    GameObject& barrier = Box("Barrier", Vector3(0, 1, 0), Vector3(40, 2, 1));
    std::vector<NavAgent*> agents;
    for (int i = 0; i < 100; ++i) {
        // Five rows of twenty, all on the near side of the barrier: number 47 is in column 7 and
        // row 2, at x = -3.9 and z = -10.
        NavAgent& a = Agent("A" + std::to_string(i), Vector3(-13.0f + (i % 20) * 1.3f, 0, -13.0f + (i / 20) * 1.5f));
        a.destination = Vector3(0, 0, 10);
        agents.push_back(&a);
    }
    Run(0.5f);
    NavSystem& nav = world.GetSystem<NavSystem>();
    EXPECT_EQ(nav.crowdAgentCount(), 100);
    barrier.SetActive(false);
    graph->Scan();
    EXPECT_EQ(nav.crowdAgentCount(), 0); // they let go of the old graph at once...
    world.Step(kFrame);
    EXPECT_EQ(nav.crowdAgentCount(), 100); // ...and stand on the new one the next frame
    Run(8.0f);
    int near = 0;
    for (NavAgent* a : agents)
        if (Vec3::DistanceXZ(Pos(*a), Vector3(0, 0, 10)) < 8.0f) ++near;
    EXPECT_GT(near, 90);
}

} // namespace
