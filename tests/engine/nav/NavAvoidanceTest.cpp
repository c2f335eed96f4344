// How the crowd steers each agent by what it is doing: velocity sampling at the agent's avoidance quality (below
// the fighters' quality only while someone or a wall is near), qualities switched on the way, a crowd through a gap at every quality, and
// the sampling patterns read from their data.
#include "engine/assets/Resources.h"
#include "engine/core/World.h"
#include "engine/nav/NavAgent.h"
#include "engine/nav/NavGraph.h"
#include "engine/nav/NavSystem.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Layers.h"
#include "engine/platform/Log.h"
#include "engine/time/Time.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using namespace chiefdom;

namespace {

// Each Step advances the world by this much, so a limit of 10 * 60 steps is ten simulated seconds.
constexpr float kFrame = 1.0f / 60.0f;

// A world with one graph and the agents walking on it. The agents are kept as plain pointers into
// components the world holds, so they are good only while this world lives and none of them is
// destroyed.
struct Ground {
    World world;
    NavGraph* graph = nullptr;
    std::vector<NavAgent*> agents;

    explicit Ground(Vector2 size = {30.0f, 30.0f}) {
        graph = &world.CreateGameObject("Graph").AddComponent<NavGraph>();
        graph->size = size;
    }
    // The obstacle layer is what makes the graph count the box as a wall. The position is the
    // middle of the box, so a height of 2 at y = 1 stands on the ground.
    void Box(const std::string& name, Vector3 position, Vector3 size) {
        GameObject& g = world.CreateGameObject(name);
        g.layer = Layers::Obstacle;
        g.transform().SetPosition(position);
        g.AddComponent<BoxCollider>().size = size;
    }
    // The number in the name is taken before the agent joins the list, so the first is "Agent0".
    // The reference returned lets a caller set further fields before the first step.
    NavAgent& Agent(Vector3 from, Vector3 to, ObstacleAvoidanceType quality) {
        GameObject& g = world.CreateGameObject("Agent" + std::to_string(agents.size()));
        g.transform().SetPosition(from);
        NavAgent& a = g.AddComponent<NavAgent>();
        a.maxSpeed = 4.0f;
        a.destination = to;
        a.obstacleAvoidanceType = quality;
        agents.push_back(&a);
        return a;
    }
    NavSystem& nav() { return world.GetSystem<NavSystem>(); }
    // With no agents this is true at once, so a test has to add its agents before looping on it.
    bool AllArrived() const {
        return std::all_of(agents.begin(), agents.end(), [](const NavAgent* a) { return a->reachedDestination(); });
    }
    // The nearest two agents came in the ground plane, over the frames run.
    float closest = 1e9f;
    // Compares each pair once and keeps the smallest distance so far, so it has to run after every
    // step whose positions should count. With a single agent there is no pair and the value stays
    // at 1e9.
    void NoteClosest() {
        for (size_t i = 0; i < agents.size(); ++i)
            for (size_t j = i + 1; j < agents.size(); ++j)
                closest = std::min(closest, Vec3::DistanceXZ(agents[i]->transform().position(),
                                                             agents[j]->transform().position()));
    }
};

constexpr auto kNone = ObstacleAvoidanceType::NoObstacleAvoidance;
constexpr auto kLow = ObstacleAvoidanceType::LowQualityObstacleAvoidance;
constexpr auto kMed = ObstacleAvoidanceType::MedQualityObstacleAvoidance;
constexpr auto kHigh = ObstacleAvoidanceType::HighQualityObstacleAvoidance;

TEST(NavAvoidanceTest, BelowTheFightersQualityAnAgentSamplesOnlyWhileSomeoneOrAWallIsNear) {
    struct Case {
        const char* name;
        std::function<void(Ground&)> setup;
        bool samples; // on any frame after the first two
    };
    // Each row fills its own fresh Ground. The lone agents differ only in quality, so the sampling
    // expected at the fighters' quality can't come from a neighbour or a wall.
    const Case cases[] = {
        {"alone in the open", [](Ground& g) { g.Agent({-5, 0, 0}, {5, 0, 0}, kLow); }, false},
        {"alone at medium quality", [](Ground& g) { g.Agent({-5, 0, 0}, {5, 0, 0}, kMed); }, false},
        {"alone at the fighters' quality", [](Ground& g) { g.Agent({-5, 0, 0}, {5, 0, 0}, kHigh); }, true},
        {"two passing head on",
         [](Ground& g) {
             // The two lanes lie at z = 0.1 and z = -0.1, only 0.2 apart, so agents that kept
             // straight on would come far closer than the 0.6 checked below.
             g.Agent({-5, 0, 0.1f}, {5, 0, 0.1f}, kMed);
             g.Agent({5, 0, -0.1f}, {-5, 0, -0.1f}, kLow);
         },
         true},
        {"alone along a wall",
         [](Ground& g) {
             // The wall is 1 thick around z = 2, so its near face is at z = 1.5. It spans x from
             // -10 to 10 and runs beside the whole walk from -5 to 5.
             g.Box("Wall", {0, 1, 2}, {20, 2, 1});
             g.Agent({-5, 0, 0}, {5, 0, 0}, kLow);
         },
         true},
        {"two passing without avoidance",
         [](Ground& g) {
             // The same meeting with avoidance off on both sides: no sampling is expected, yet the
             // distance check below still holds for this pair.
             g.Agent({-5, 0, 0.1f}, {5, 0, 0.1f}, kNone);
             g.Agent({5, 0, -0.1f}, {-5, 0, -0.1f}, kNone);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ground g;
        c.setup(g);
        int sampledFrames = 0, frames = 0;
        for (; frames < 10 * 60 && !g.AllArrived(); ++frames) {
            g.world.Step(kFrame);
            g.NoteClosest();
            // Counted after the step, with frames 0 and 1 left out. One later frame with a
            // sampling agent is enough to make a case count as sampling.
            if (frames >= 2 && g.nav().samplingAgentCount() > 0) ++sampledFrames;
        }
        EXPECT_TRUE(g.AllArrived()) << "after " << frames << " frames";
        EXPECT_EQ(sampledFrames > 0, c.samples) << sampledFrames << " of " << frames << " frames sampled";
        if (g.agents.size() > 1) {
            EXPECT_GT(g.closest, 0.6f) << "they walked through each other";
        }
    }
}

TEST(NavAvoidanceTest, AQualityChangedOnTheWayTakesEffectAtTheNextFrame) {
    Ground g;
    NavAgent& a = g.Agent({-8, 0, 0}, {8, 0, 0}, kHigh);
    NavAgent& b = g.Agent({-8, 0, 1.4f}, {8, 0, 1.4f}, kHigh);
    // Ten frames get both agents walking. The whole test runs 16 frames, about 0.27 seconds, while
    // 16 units at a top speed of 4 take at least 4 seconds, so neither arrives before the counts
    // are read.
    for (int i = 0; i < 10; ++i) g.world.Step(kFrame);
    EXPECT_EQ(g.nav().samplingAgentCount(), 2) << "walking side by side, both sample";
    struct Change {
        ObstacleAvoidanceType a, b;
        int sampling;
    };
    // The changes follow one another on the same two agents. Low beside none gives 1: the agent
    // without avoidance doesn't sample, but it still counts as someone near for the other.
    for (const Change& c : {Change{kNone, kHigh, 1}, Change{kLow, kNone, 1}, Change{kLow, kHigh, 2},
                            Change{kNone, kNone, 0}, Change{kMed, kLow, 2}}) {
        a.obstacleAvoidanceType = c.a;
        b.obstacleAvoidanceType = c.b;
        // Just one step lies between the change and the check, so a quality taken up a frame later
        // would fail here.
        g.world.Step(kFrame);
        EXPECT_EQ(g.nav().samplingAgentCount(), c.sampling)
            << EnumName(c.a) << " beside " << EnumName(c.b);
    }
    // A standing agent samples at no quality.
    a.isStopped = true;
    // The last change left both agents sampling, so the 0 below comes from standing still and not
    // from their qualities.
    b.isStopped = true;
    g.world.Step(kFrame);
    EXPECT_EQ(g.nav().samplingAgentCount(), 0);
}

TEST(NavAvoidanceTest, ACrowdPassesAGapInTheWallAtEveryQuality) {
    for (const ObstacleAvoidanceType quality :
         {kNone, kLow, kMed, ObstacleAvoidanceType::GoodQualityObstacleAvoidance, kHigh}) {
        SCOPED_TRACE(std::string(EnumName(quality)));
        Ground g({40.0f, 40.0f});
        // A wall across the ground with a gap of 3 units in the middle.
        g.Box("WallLeft", {-11.5f, 1, 0}, {20, 2, 1});
        // The walls run from x = -21.5 to -1.5 and from 1.5 to 21.5. On a ground 40 wide they
        // reach past the sides, which leaves the gap as the only way through.
        g.Box("WallRight", {11.5f, 1, 0}, {20, 2, 1});
        // Four rows of six: x runs from -5 to 5 in steps of 2, z from -6 back to -12. The front
        // row heads for z = 26 - 9 = 17 and the last for 26 - 18 = 8, and the goals are spread 1.5
        // times as wide as the starts.
        for (int i = 0; i < 24; ++i) {
            const float x = -5.0f + static_cast<float>(i % 6) * 2.0f;
            const float z = -6.0f - static_cast<float>(i / 6) * 2.0f;
            // The first through the gap walk furthest, so nobody who arrived stands in the way of those behind.
            g.Agent({x, 0, z}, {1.5f * x, 0, 26.0f + 1.5f * z}, quality).endReachedDistance = 0.5f;
        }
        float t = 0.0f;
        // The limit is longer than the 30 seconds demanded below, so a crowd that needs 35 still
        // arrives and fails on its time alone.
        for (; t < 40.0f && !g.AllArrived(); t += kFrame) {
            g.world.Step(kFrame);
            for (const NavAgent* a : g.agents) {
                const Vector3 p = a->transform().position();
                // Tests the middle of the agent against the wall's half thickness of 0.5, with a
                // thousandth of slack at the gap's edges: at z = 0, x = 1.5005 passes and x = 1.6
                // fails. The assert ends the whole test, so later qualities don't run after it.
                ASSERT_FALSE(std::fabs(p.z) < 0.5f && std::fabs(p.x) > 1.5f + 1e-3f)
                    << "inside the wall at " << p.x << ", " << p.z;
            }
        }
        EXPECT_TRUE(g.AllArrived());
        for (const NavAgent* a : g.agents)
            if (!a->reachedDestination())
                ADD_FAILURE() << a->gameObject().name << " at " << a->transform().position().x << ", "
                              << a->transform().position().z << " for " << a->destination.x << ", " << a->destination.z;
        // The quality is part of the key, so the five times stand side by side in the test report.
        RecordProperty(std::string("seconds_") + std::string(EnumName(quality)), std::to_string(t));
        EXPECT_LT(t, 30.0f);
    }
}

TEST(NavAvoidanceTest, ThePatternsAreReadFromTheirDataAndEveryFaultIsNamed) {
    const std::string good =
        R"({"velBias": 0.4, "weightDesVel": 2, "weightCurVel": 0.75, "weightSide": 0.75, "weightToi": 2.5,
            "horizTime": 2.5, "gridSize": 33, "adaptiveDivs": 5, "adaptiveRings": 2, "adaptiveDepth": 2})";
    // Only the last level varies. A fault put into it can then be told apart from the three good
    // levels before it.
    auto file = [&](const std::string& high) {
        return R"({"LowQualityObstacleAvoidance": )" + good + R"(, "MedQualityObstacleAvoidance": )" + good +
               R"(, "GoodQualityObstacleAvoidance": )" + good + R"(, "HighQualityObstacleAvoidance": )" + high + "}";
    };
    // Swaps the value between a key's colon and the next comma or closing brace, so the last key
    // works too. The key must be present in the good text, as a failed search isn't checked. For
    // example "adaptiveRings" with "9" turns ": 2," into ": 9,".
    auto with = [&](const std::string& key, const std::string& value) {
        std::string text = good;
        const size_t at = text.find("\"" + key + "\"");
        const size_t from = text.find(':', at) + 1;
        const size_t to = text.find_first_of(",}", from);
        return text.replace(from, to - from, " " + value);
    };
    struct Case {
        const char* name;
        std::string text;
        std::string where; // of the one problem, or none expected
        bool highRead;
    };
    // The two rows that insert at position 1 put an extra level right after the opening brace. It
    // is reported, but the four real levels are still read, hence true in the last column.
    const Case cases[] = {
        {"all four", file(good), "", true},
        {"malformed", "{\"LowQualityObstacleAvoidance\": ", "", false},
        {"a level missing", R"({"LowQualityObstacleAvoidance": )" + good + "}", "MedQualityObstacleAvoidance", false},
        {"too many rings", file(with("adaptiveRings", "9")), "HighQualityObstacleAvoidance.adaptiveRings", false},
        {"no divisions", file(with("adaptiveDivs", "0")), "HighQualityObstacleAvoidance.adaptiveDivs", false},
        {"a fraction of a division", file(with("adaptiveDivs", "2.5")), "HighQualityObstacleAvoidance.adaptiveDivs",
         false},
        {"a zero horizon", file(with("horizTime", "0")), "HighQualityObstacleAvoidance.horizTime", false},
        {"a bias above one", file(with("velBias", "1.5")), "HighQualityObstacleAvoidance.velBias", false},
        {"a text for a number", file(with("weightToi", "\"2\"")), "HighQualityObstacleAvoidance.weightToi", false},
        {"an unknown quality", file(good).insert(1, R"("UltraQualityObstacleAvoidance": {}, )"),
         "UltraQualityObstacleAvoidance", true},
        {"no avoidance has no pattern", file(good).insert(1, R"("NoObstacleAvoidance": {}, )"),
         "NoObstacleAvoidance", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ObstacleAvoidancePatterns p = ObstacleAvoidancePatterns::Parse(c.text);
        // Three outcomes: no problem at all, a first problem at a given place, or, for the
        // malformed text, some problem wherever it is. The message after << is evaluated only on
        // failure, so front() isn't called on an empty list.
        if (c.where.empty() && c.highRead) {
            EXPECT_TRUE(p.problems.empty()) << p.problems.front().where << ": " << p.problems.front().what;
        } else if (!c.where.empty()) {
            ASSERT_FALSE(p.problems.empty());
            EXPECT_EQ(p.problems.front().where, c.where) << p.problems.front().what;
        } else {
            EXPECT_FALSE(p.problems.empty());
        }
        // Slots run from low at 0 to high at 3. No avoidance has no slot of its own.
        EXPECT_EQ(p.read[3], c.highRead);
        if (c.highRead) {
            EXPECT_EQ(p.levels[3].adaptiveDivs, 5);
            EXPECT_FLOAT_EQ(p.levels[3].weightToi, 2.5f);
        }
    }

    // The shipped patterns: every quality read, each sampling no more than the one above it.
    const ObstacleAvoidancePatterns shipped = ObstacleAvoidancePatterns::Load();
    EXPECT_TRUE(shipped.problems.empty());
    int last = 0;
    for (int slot = 0; slot < 4; ++slot) {
        EXPECT_TRUE(shipped.read[slot]);
        const AvoidancePattern& l = shipped.levels[slot];
        // One centre sample plus divisions times rings, repeated for each depth. The good pattern
        // above would give (5 * 2 + 1) * 2 = 22. Equal counts in neighbouring qualities pass.
        const int samples = (l.adaptiveDivs * l.adaptiveRings + 1) * l.adaptiveDepth;
        EXPECT_GE(samples, last) << "quality " << slot + 1;
        last = samples;
    }
}

TEST(NavAvoidanceTest, AFaultyPatternsFileIsNamedOnceAndTheCrowdStillSteers) {
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / "nav-avoidance-patterns";
    // The folder name is fixed, so whatever an interrupted run left behind is cleared first.
    fs::remove_all(root);
    fs::create_directories(root / "Nav");
    std::string text = *Assets::ReadFile(Assets::PathOf(ObstacleAvoidancePatterns::kFile));
    const size_t high = text.find("\"HighQualityObstacleAvoidance\"");
    // The search starts at the high level, so the same text in a lower one stays untouched. If the
    // level itself isn't found, this search fails too, and the one assert covers both. It comes
    // before the root is switched, so stopping there leaves the other tests their assets.
    const size_t rings = text.find("\"adaptiveRings\": 2", high);
    ASSERT_NE(rings, std::string::npos);
    text.replace(rings, std::string("\"adaptiveRings\": 2").size(), "\"adaptiveRings\": 9");
    // The stream is a temporary that closes at the end of the statement, so the text is on disk
    // before anything reads it.
    std::ofstream(root / ObstacleAvoidancePatterns::kFile) << text;
    const std::string shipped = Assets::Root();
    Assets::SetRoot(root.string());
    {
        // The capture starts before the world exists, so it also hears what is logged while the
        // graph and agents are set up.
        LogCapture log;
        Ground g;
        g.Agent({-5, 0, 0.1f}, {5, 0, 0.1f}, kHigh);
        g.Agent({5, 0, -0.1f}, {-5, 0, -0.1f}, kHigh);
        for (int i = 0; i < 10 * 60 && !g.AllArrived(); ++i) g.world.Step(kFrame);
        EXPECT_TRUE(g.AllArrived());
        // Two agents over hundreds of frames must still give a single message, so the report can't
        // be repeated per agent or per frame.
        EXPECT_EQ(log.Count("HighQualityObstacleAvoidance.adaptiveRings"), 1u);
        EXPECT_TRUE(log.Contains((root / ObstacleAvoidancePatterns::kFile).string()));
    }
    // The root is shared by the whole process and has to be put back for later tests. The checks
    // in the block above are EXPECTs, which carry on after a failure, so this line is still
    // reached.
    Assets::SetRoot(shipped);
    fs::remove_all(root);
}

} // namespace
