/*
 * Bakes graphs from box colliders in small worlds and judges them by their paths, snapped points,
 * obstacle counts, versions and tiles. Obstacles and settings have to be in place before Scan,
 * since a graph keeps its last bake until the next successful one. The later tests follow partial
 * rescans and PrepareScan, which does tile work ahead for the next Scan to use or drop. They put a
 * prepared and a plain graph in the same world through the same changes and expect equal tile
 * bytes. The last test loads the fields from a template instead of setting them in code.
 */
#include "engine/assets/Serialize.h"
#include "engine/nav/NavMeshBytes.h"
#include "engine/assets/Template.h"
#include "engine/core/World.h"
#include "engine/nav/NavAgent.h"
#include "engine/nav/NavGraph.h"
#include "engine/nav/NavSystem.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Layers.h"
#include "engine/platform/Log.h"

#include <DetourNavMesh.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace chiefdom;
using chiefdom::testing_support::TileBytes;

namespace {

// googletest builds a new fixture for each test, so every test starts with an empty world and
// versions counted from zero.
struct NavGraphTest : testing::Test {
    World world;

    // Baking on start is off, so a graph bakes only when a test calls Scan and the version numbers
    // checked later are exact.
    NavGraph& MakeGraph(Vector2 size = {30.0f, 30.0f}, Vector3 center = Vector3(0.0f)) {
        NavGraph& g = world.CreateGameObject("Graph").AddComponent<NavGraph>();
        g.center = center;
        g.size = size;
        g.scanOnStart = false;
        return g;
    }
    GameObject& Box(const std::string& name, Vector3 position, Vector3 size, int layer = Layers::Obstacle) {
        GameObject& g = world.CreateGameObject(name);
        g.layer = layer;
        g.transform().SetPosition(position);
        g.AddComponent<BoxCollider>().size = size;
        return g;
    }
    // A wall across the middle of the ground that leaves a way round at both ends.
    GameObject& MiddleWall() { return Box("Wall", Vector3(0, 1, 0), Vector3(16, 2, 1)); }

    // Sums the straight pieces between neighbouring corners. An empty path or a single corner
    // gives 0.
    static float Length(const std::vector<Vector3>& corners) {
        float sum = 0.0f;
        for (size_t i = 1; i < corners.size(); ++i) sum += Vec3::Distance(corners[i - 1], corners[i]);
        return sum;
    }
};

TEST_F(NavGraphTest, OpenGroundGivesAStraightPathAndSnapsPointsOntoIt) {
    // The ground lies away from the origin, covering x from 85 to 115 and z from -65 to -35, so a
    // bake that ignored the centre would fail the queries below.
    NavGraph& g = MakeGraph({30.0f, 30.0f}, Vector3(100.0f, 0.0f, -50.0f));
    ASSERT_TRUE(g.Scan());
    EXPECT_TRUE(g.baked());
    EXPECT_GT(g.polygonCount(), 0);
    EXPECT_EQ(g.version(), 1);

    std::vector<Vector3> corners;
    EXPECT_TRUE(g.FindPath(Vector3(95, 0, -55), Vector3(105, 0, -45), corners));
    // Two corners are just the start and the end, so nothing bends the path.
    ASSERT_EQ(corners.size(), 2u);
    EXPECT_NEAR(corners.front().x, 95.0f, 0.05f);
    EXPECT_NEAR(corners.back().z, -45.0f, 0.05f);
    EXPECT_EQ(corners.back().y, 0.0f);

    // The edge keeps an agent radius of room; points beyond it snap inwards, far ones find nothing.
    Vector3 out;
    // The point is 0.5 beyond the edge at x = 115 and 3 above the ground. It has to come back at
    // height 0 and up to a unit inside the edge.
    ASSERT_TRUE(g.SamplePosition(Vector3(115.5f, 3.0f, -50.0f), 2.0f, out));
    EXPECT_LT(out.x, 115.0f);
    EXPECT_GT(out.x, 114.0f);
    EXPECT_NEAR(out.z, -50.0f, 0.01f);
    EXPECT_EQ(out.y, 0.0f);
    // x = 130 is 15 units outside the edge, far beyond the search distance of 2.
    EXPECT_FALSE(g.SamplePosition(Vector3(130.0f, 0.0f, -50.0f), 2.0f, out));
}

TEST_F(NavGraphTest, OnlySolidCollidersOnObstacleLayersOfActiveObjectsBlock) {
    struct Case {
        const char* name;
        bool blocks;
        void (*setUp)(GameObject& wall, World& world);
    };
    // Each row changes one thing about the same wall. The boxes are 2 high, so a middle at y = 3.5
    // puts the underside at 2.5, and one at 2.2 puts it at 1.2, too low to walk under.
    const Case cases[] = {
        {"solid on the obstacle layer", true, [](GameObject&, World&) {}},
        {"trigger", false, [](GameObject& w, World&) { w.GetComponent<Collider>()->isTrigger = true; }},
        {"other layer", false, [](GameObject& w, World&) { w.layer = Layers::Default; }},
        {"inactive object", false, [](GameObject& w, World&) { w.SetActive(false); }},
        {"disabled collider", false, [](GameObject& w, World&) { w.GetComponent<Collider>()->SetEnabled(false); }},
        {"part of an agent", false, [](GameObject& w, World&) { w.AddComponent<NavAgent>(); }},
        {"floating above head height", false,
         [](GameObject& w, World&) { w.transform().SetPosition(Vector3(0, 3.5f, 0)); }},
        {"floating lower than an agent", true,
         [](GameObject& w, World&) { w.transform().SetPosition(Vector3(0, 2.2f, 0)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A world of its own for each row, so a wall changed by one row doesn't stand in the next.
        World local;
        NavGraph& g = local.CreateGameObject("Graph").AddComponent<NavGraph>();
        g.size = {30.0f, 30.0f};
        GameObject& wall = local.CreateGameObject("Wall");
        wall.layer = Layers::Obstacle;
        wall.transform().SetPosition(Vector3(0, 1, 0));
        wall.AddComponent<BoxCollider>().size = Vector3(16, 2, 1);
        // Runs after the collider is added, because some rows look it up, and before the scan that
        // has to see the change.
        c.setUp(wall, local);
        ASSERT_TRUE(g.Scan());
        EXPECT_EQ(g.obstacleCount(), c.blocks ? 1 : 0);
        std::vector<Vector3> corners;
        EXPECT_TRUE(g.FindPath(Vector3(0, 0, -6), Vector3(0, 0, 6), corners));
        if (c.blocks) {
            EXPECT_GT(corners.size(), 2u);
            // Straight through is 12 units. Round an end of the wall at x = 8 it is about 10 + 10
            // = 20, so 16 separates the two clearly.
            EXPECT_GT(Length(corners), 16.0f);
        } else {
            EXPECT_EQ(corners.size(), 2u);
        }
    }
}

TEST_F(NavGraphTest, TheMaskChoosesTheObstacleLayers) {
    NavGraph& g = MakeGraph();
    Box("Fence", Vector3(0, 1, 0), Vector3(16, 2, 1), Layers::Ground);
    // The mask holds one bit per layer number. The fence is on the ground layer, so it counts only
    // because that bit is set too.
    g.obstacleMask = (1 << Layers::Obstacle) | (1 << Layers::Ground);
    ASSERT_TRUE(g.Scan());
    EXPECT_EQ(g.obstacleCount(), 1);
}

TEST_F(NavGraphTest, APathIntoAClosedOffPartEndsAtTheBarrier) {
    NavGraph& g = MakeGraph();
    // At 40 wide the barrier overreaches the 30 wide ground on both sides, which leaves no way
    // round.
    Box("Barrier", Vector3(0, 1, 0), Vector3(40, 2, 1));
    ASSERT_TRUE(g.Scan());
    std::vector<Vector3> corners;
    // False means the goal wasn't reached, but the corners are still filled with a path to the
    // near side. The barrier's face is at z = -0.5, so the path must stop between there and z =
    // -2.
    EXPECT_FALSE(g.FindPath(Vector3(0, 0, -6), Vector3(0, 0, 6), corners));
    ASSERT_FALSE(corners.empty());
    EXPECT_LT(corners.back().z, -0.5f);
    EXPECT_GT(corners.back().z, -2.0f);
}

TEST_F(NavGraphTest, RescanAfterTheWorldChanged) {
    NavGraph& g = MakeGraph();
    GameObject& barrier = Box("Barrier", Vector3(0, 1, 0), Vector3(40, 2, 1));
    ASSERT_TRUE(g.Scan());
    std::vector<Vector3> corners;
    EXPECT_FALSE(g.FindPath(Vector3(0, 0, -6), Vector3(0, 0, 6), corners));

    // Switching the object off doesn't touch the graph already baked. The way opens only with the
    // next Scan, which also raises the version to 2.
    barrier.SetActive(false);
    ASSERT_TRUE(g.Scan());
    EXPECT_EQ(g.version(), 2);
    EXPECT_TRUE(g.FindPath(Vector3(0, 0, -6), Vector3(0, 0, 6), corners));
    EXPECT_EQ(corners.size(), 2u);
}

TEST_F(NavGraphTest, ScansOnStartWhenAsked) {
    NavGraph& g = MakeGraph();
    // Set after the component was added but before the first step. The graph is still unbaked
    // until that step runs.
    g.scanOnStart = true;
    EXPECT_FALSE(g.baked());
    world.Step(1.0f / 60.0f);
    EXPECT_TRUE(g.baked());
    EXPECT_EQ(world.GetSystem<NavSystem>().graph(), &g);
}

// A refused scan must leave the old graph usable and the version at 1, so agents can go on using
// the graph they have.
TEST_F(NavGraphTest, UnusableSettingsAreReportedAndKeepThePreviousGraph) {
    NavGraph& g = MakeGraph();
    ASSERT_TRUE(g.Scan());
    struct Case {
        const char* name;
        void (*set)(NavGraph&);
        const char* says;
    };
    const Case cases[] = {
        {"zero cell size", [](NavGraph& n) { n.cellSize = 0.0f; }, "unusable settings"},
        {"negative size", [](NavGraph& n) { n.size = {-5.0f, 10.0f}; }, "unusable settings"},
        {"too fine for the ground", [](NavGraph& n) { n.size = {5000.0f, 5000.0f}; }, "raise cellSize"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The settings are saved and put back around each row. Otherwise the zero cell size of the
        // first row would also spoil the ones after it.
        const Vector2 size = g.size;
        const float cell = g.cellSize;
        c.set(g);
        // A new capture per row, so a message from an earlier row can't satisfy this one.
        LogCapture log;
        EXPECT_FALSE(g.Scan());
        EXPECT_TRUE(log.Contains(c.says));
        EXPECT_TRUE(log.Contains("\"Graph\""));
        EXPECT_TRUE(g.baked());
        EXPECT_EQ(g.version(), 1);
        g.size = size;
        g.cellSize = cell;
    }
}

TEST_F(NavGraphTest, GroundCoveredByObstaclesLeavesNothingWalkable) {
    NavGraph& g = MakeGraph({10.0f, 10.0f});
    // The slab is 12 by 12 on a ground of 10 by 10 and covers it by 1 on every side. This graph
    // was never baked before, so after the failed scan there is no older one to fall back on.
    Box("Slab", Vector3(0, 0.5f, 0), Vector3(12, 1, 12));
    LogCapture log;
    EXPECT_FALSE(g.Scan());
    EXPECT_FALSE(g.baked());
    EXPECT_TRUE(log.Contains("nothing walkable"));
    Vector3 out;
    EXPECT_FALSE(g.SamplePosition(Vector3(0.0f), 5.0f, out));
}

// A rescan rebuilds only the tiles an obstacle that came, went or moved reaches into; the others keep
// their polygons (agents far away walk on as before), and the graph is the one a full bake makes.
TEST_F(NavGraphTest, ARescanRebuildsOnlyTheTilesAChangedObstacleReaches) {
    NavGraph& g = MakeGraph({200.0f, 40.0f}); // tiles of 128 cells across: four of them at 0.5 m
    g.cellSize = 0.5f;
    // The fence is 40 long on a ground 40 deep, so it closes the whole width. One tile is 128 *
    // 0.5 = 64 across, so 200 needs four in a row and the depth of 40 needs just one.
    GameObject& fence = Box("Fence", Vector3(-80, 1, 0), Vector3(1, 2, 40));
    Box("Rock", Vector3(70, 1, 5), Vector3(4, 2, 4));
    ASSERT_TRUE(g.Scan());
    // Detour gives a tile that was removed and added again a new reference, so an equal reference
    // means the tile was left in place. The ground is one row deep, hence the fixed 0 for the
    // second index.
    const auto tileAt = [&](int x) { return g.navMesh()->getTileRefAt(x, 0, 0); };
    std::vector<dtTileRef> before;
    for (int x = 0; x < 4; ++x) before.push_back(tileAt(x));

    std::vector<Vector3> path;
    EXPECT_FALSE(g.FindPath(Vector3(-95, 0, 0), Vector3(95, 0, 0), path)) << "the fence shuts the way";
    fence.SetActive(false); // the fence falls
    ASSERT_TRUE(g.Scan());
    EXPECT_NE(tileAt(0), before[0]) << "the fence's tile is new";
    EXPECT_EQ(tileAt(2), before[2]) << "tiles away from it are kept";
    EXPECT_EQ(tileAt(3), before[3]);
    EXPECT_TRUE(g.FindPath(Vector3(-95, 0, 0), Vector3(95, 0, 0), path));
    const int polygons = g.polygonCount();

    // A graph baked from scratch over the same world agrees.
    NavGraph& fresh = MakeGraph({200.0f, 40.0f});
    fresh.cellSize = 0.5f;
    // Cell size and mask have to match the first graph, or the two could differ for reasons other
    // than the partial rescan.
    fresh.obstacleMask = g.obstacleMask;
    ASSERT_TRUE(fresh.Scan());
    EXPECT_EQ(fresh.polygonCount(), polygons);
    // Walks a grid of points over both graphs. The steps of 1.7 and 1.3 don't line up with the 0.5
    // cells, and a search distance of 0.01 leaves hardly any room to snap, so each answer says
    // whether the point itself is walkable.
    for (float x = -99.0f; x < 100.0f; x += 1.7f)
        for (float z = -19.0f; z < 20.0f; z += 1.3f) {
            Vector3 a, b;
            const bool inA = g.SamplePosition(Vector3(x, 0, z), 0.01f, a);
            const bool inB = fresh.SamplePosition(Vector3(x, 0, z), 0.01f, b);
            EXPECT_EQ(inA, inB) << x << ", " << z;
        }

    fence.SetActive(true); // and rises again
    ASSERT_TRUE(g.Scan());
    // Compared with the reference from the very first scan, so this tile has been kept through two
    // rescans.
    EXPECT_EQ(tileAt(3), before[3]);
    EXPECT_FALSE(g.FindPath(Vector3(-95, 0, 0), Vector3(95, 0, 0), path));
    EXPECT_EQ(g.version(), 3) << "every scan counts, partial or not";
}

// Prepared tiles are taken only where nothing that shapes them changed in between; either way the graph
// comes out as the one a plain Scan with the same history makes.
// A ground of four tiles in a row, baked only when asked.
NavGraph& LongGraph(World& w, const char* name) {
    NavGraph& g = w.CreateGameObject(name).AddComponent<NavGraph>();
    g.size = {200.0f, 40.0f};
    g.cellSize = 0.5f;
    // With baking on start, the first step would bake the graph before a test that steps the world
    // got to its own Scan.
    g.scanOnStart = false;
    return g;
}

// Does what the fixture's Box does, but in a world passed in, for tests that build a new world for
// each case.
GameObject& ObstacleBox(World& w, const char* name, Vector3 position, Vector3 size) {
    GameObject& g = w.CreateGameObject(name);
    g.layer = Layers::Obstacle;
    g.transform().SetPosition(position);
    g.AddComponent<BoxCollider>().size = size;
    return g;
}

TEST_F(NavGraphTest, APreparedScanMakesTheGraphAPlainScanMakes) {
    // The first change comes before PrepareScan and the second between it and Scan. A row with an
    // empty second change tests the prepared work as it is, the others test work that has gone
    // stale.
    struct Case {
        const char* name;
        bool bakedBefore; // a graph exists when the work is prepared (a partial rescan)
        std::function<void(GameObject& fence, GameObject& rock)> beforePrepare, afterPrepare;
        bool prepareAgain; // once more after the second change, as a stage does before its rescan
        bool work;         // some tile needs baking
    };
    const auto nothing = [](GameObject&, GameObject&) {};
    const auto fenceFalls = [](GameObject& fence, GameObject&) { fence.SetActive(false); };
    // The rock goes from x = 70, z = 5 to x = 60, z = -8, so both the place it left and the place
    // it came to have to be baked again.
    const auto rockMoves = [](GameObject&, GameObject& rock) { rock.transform().SetPosition(Vector3(60, 1, -8)); };
    const auto fenceRises = [](GameObject& fence, GameObject&) { fence.SetActive(true); };
    // The last row is the only one without work: both graphs are already baked and nothing moved,
    // so there is no tile to prepare.
    const std::vector<Case> cases = {
        {"first bake, nothing changes", false, nothing, nothing, false, true},
        {"first bake, the fence falls meanwhile", false, nothing, fenceFalls, false, true},
        {"first bake, prepared again after the fence fell", false, nothing, fenceFalls, true, true},
        {"first bake, a fence switched off rises meanwhile", false, fenceFalls, fenceRises, false, true},
        {"first bake, a fence switched off stays off", false, fenceFalls, nothing, false, true},
        {"rescan, a fence switched off rises meanwhile", true, fenceFalls, fenceRises, false, true},
        {"rescan after the fence fell", true, fenceFalls, nothing, false, true},
        {"rescan, the rock moves meanwhile", true, fenceFalls, rockMoves, false, true},
        {"rescan, prepared again after the rock moved", true, fenceFalls, rockMoves, true, true},
        {"rescan with nothing changed", true, nothing, nothing, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World w;
        const auto graph = [&w](const char* name) -> NavGraph& { return LongGraph(w, name); };
        const auto box = [&w](const char* name, Vector3 position, Vector3 size) -> GameObject& {
            return ObstacleBox(w, name, position, size);
        };
        NavGraph& prepared = graph("Prepared");
        // Both graphs cover the same ground and see the same obstacles. They differ only in that
        // this one is never prepared.
        NavGraph& plain = graph("Plain");
        GameObject& fence = box("Fence", Vector3(-80, 1, 0), Vector3(1, 2, 40));
        GameObject& rock = box("Rock", Vector3(70, 1, 5), Vector3(4, 2, 4));
        if (c.bakedBefore) {
            // Both are baked here, so they share the same history and their versions can be
            // compared at the end.
            ASSERT_TRUE(prepared.Scan());
            ASSERT_TRUE(plain.Scan());
        }
        c.beforePrepare(fence, rock);
        prepared.PrepareScan();
        // Read straight after the first PrepareScan, before the second change, so it depends only
        // on what had changed up to then.
        EXPECT_EQ(prepared.scanPrepared(), c.work);
        c.afterPrepare(fence, rock);
        // Preparing again replaces the first work with tiles that already include the second
        // change.
        if (c.prepareAgain) prepared.PrepareScan();
        ASSERT_TRUE(prepared.Scan());
        ASSERT_TRUE(plain.Scan());
        EXPECT_FALSE(prepared.scanPrepared()) << "a Scan uses or drops what was prepared";
        EXPECT_EQ(prepared.version(), plain.version());
        EXPECT_EQ(prepared.polygonCount(), plain.polygonCount());
        EXPECT_EQ(prepared.obstacleCount(), plain.obstacleCount());
        // Compared inside EXPECT_TRUE, so a mismatch reports false instead of printing all the
        // bytes of both graphs.
        EXPECT_TRUE(TileBytes(prepared) == TileBytes(plain));
        std::vector<Vector3> path;
        // The fence alone decides whether the ground can be crossed. Where it rises after the
        // preparation, a scan that trusted the stale tiles would still find a path here.
        EXPECT_EQ(prepared.FindPath(Vector3(-95, 0, 0), Vector3(95, 0, 0), path), fence.activeSelf() == false);
    }
}

// Runs `act` in its first Update, inside a frame as game code does.
class ActInUpdate final : public Component {
public:
    std::function<void()> act;
    void Update() override {
        // The action is moved out and the member emptied before the call. A moved-from
        // std::function isn't guaranteed to be empty, so without the reset a later Update could
        // run it again.
        if (auto a = std::move(act)) {
            act = nullptr;
            a();
        }
    }
};

// Walls taken down in the frame that prepared the scan go at the end of that frame: the next frame prepares
// the tiles without them, so the scan finds every tile it bakes prepared. A wall that stands again by the
// scan is baked by the scan, and either way the graph is the one a plain scan makes.
TEST_F(NavGraphTest, WallsDestroyedInTheFrameThatPreparedTheScanArePreparedWithout) {
    struct Case {
        const char* name;
        bool bakedBefore;
        bool wallBack; // another wall is built in its place before the scan
        // Whether every tile the scan bakes was found prepared. It is false only where a wall
        // comes back after the preparation.
        bool allPrepared;
    };
    for (const Case c : {Case{"first bake", false, false, true}, Case{"rescan", true, false, true},
                         Case{"first bake, a wall built again", false, true, false}}) {
        SCOPED_TRACE(c.name);
        World w;
        NavGraph& prepared = LongGraph(w, "Prepared");
        NavGraph& plain = LongGraph(w, "Plain");
        GameObject& barrier = w.CreateGameObject("Barrier");
        // The wall hangs under the barrier object, so destroying the barrier takes the wall with
        // it.
        ObstacleBox(w, "Fence", Vector3(-80, 1, 0), Vector3(1, 2, 40)).transform().SetParent(&barrier.transform());
        ObstacleBox(w, "Rock", Vector3(70, 1, 5), Vector3(4, 2, 4));
        if (c.bakedBefore) {
            ASSERT_TRUE(prepared.Scan());
            ASSERT_TRUE(plain.Scan());
        }
        // Prepares while the wall still stands and destroys it in the same frame. The action
        // refers to locals of this loop, which is fine because it runs in the steps just below.
        w.CreateGameObject("Stage").AddComponent<ActInUpdate>().act = [&] {
            prepared.PrepareScan();
            w.Destroy(barrier);
        };
        w.Step(1.0f / 60.0f);
        // The second step is needed: the wall goes only at the end of the first, and it is the
        // following frame that prepares the tiles without it.
        w.Step(1.0f / 60.0f);
        ASSERT_TRUE(prepared.scanPrepared());
        // Stands at x = -79, a unit beside the old place, so it makes the tile prepared without a
        // wall out of date.
        if (c.wallBack) ObstacleBox(w, "Another fence", Vector3(-79, 1, 0), Vector3(1, 2, 40));
        ASSERT_TRUE(prepared.Scan());
        ASSERT_TRUE(plain.Scan());
        // On a rescan only the fence's tile changed, so 1 is baked. On a first bake it is 4, and
        // with the wall built again fewer than those 4 can come from the prepared work.
        const int tiles = c.bakedBefore ? 1 : 4; // the fence's tile, or the whole ground of 4 tiles
        if (c.allPrepared) EXPECT_EQ(prepared.tilesFoundPrepared(), tiles);
        else EXPECT_LT(prepared.tilesFoundPrepared(), tiles);
        EXPECT_TRUE(TileBytes(prepared) == TileBytes(plain));
        EXPECT_EQ(prepared.obstacleCount(), plain.obstacleCount());
        std::vector<Vector3> path;
        EXPECT_EQ(prepared.FindPath(Vector3(-95, 0, 0), Vector3(95, 0, 0), path), !c.wallBack);
    }
}

// Prepared work nobody scans is dropped with the graph, and preparing again replaces it.
TEST_F(NavGraphTest, PreparedWorkWithoutAScanIsDropped) {
    NavGraph& g = MakeGraph({200.0f, 40.0f});
    MiddleWall();
    g.PrepareScan();
    // The second call comes while the work of the first is still waiting, with no scan between
    // them.
    g.PrepareScan();
    EXPECT_TRUE(g.scanPrepared());
    world.Destroy(g.gameObject());
    // Destroy takes effect during the step, so the graph goes away with its work still pending.
    // The reference g must not be used after this.
    world.Step(0.02f);
    EXPECT_EQ(world.FindObjectsOfType<NavGraph>().size(), 0u);

    // A width of 0 is refused when preparing as well, so there is nothing pending for a scan to
    // pick up.
    NavGraph& bad = MakeGraph({0.0f, 40.0f});
    bad.PrepareScan();
    EXPECT_FALSE(bad.scanPrepared()) << "unusable settings prepare nothing";
}

TEST_F(NavGraphTest, FieldsLoadFromTemplates) {
    const auto node = nlohmann::json::parse(R"({
        "name": "Stage",
        "components": [{"type": "NavGraph", "center": [1, 0, 2], "size": [60, 200], "cellSize": 0.25,
                        "agentRadius": 0.6, "agentHeight": 1.8, "obstacleMask": 512, "scanOnStart": false}],
        "children": [{"name": "Crew", "components": [{"type": "NavAgent", "maxSpeed": 5, "acceleration": 30,
                      "radius": 0.4, "endReachedDistance": 0.5, "canMove": false, "updateRotation": false,
                      "target": "@"}]}]
    })");
    // Captures from before the build, so if the builder counts errors the first logged line can be
    // shown with the failure.
    LogCapture log;
    TemplateBuilder builder(world);
    GameObject* root = builder.BuildJson(node, "inline", nullptr);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(builder.errors(), 0) << (log.lines().empty() ? "" : log.lines().front().text);
    auto* g = root->GetComponent<NavGraph>();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->center, Vector3(1, 0, 2));
    EXPECT_EQ(g->size, Vector2(60, 200));
    EXPECT_FLOAT_EQ(g->cellSize, 0.25f);
    EXPECT_FLOAT_EQ(g->agentRadius, 0.6f);
    EXPECT_EQ(g->obstacleMask, 512);
    EXPECT_FALSE(g->scanOnStart);
    // The agent sits on the template's only child, which is why it is reached through the root's
    // transform.
    auto* a = root->transform().GetChild(0)->gameObject().GetComponent<NavAgent>();
    ASSERT_NE(a, nullptr);
    EXPECT_FLOAT_EQ(a->maxSpeed, 5.0f);
    EXPECT_FLOAT_EQ(a->endReachedDistance, 0.5f);
    EXPECT_FALSE(a->canMove);
    EXPECT_FALSE(a->updateRotation);
    // The "@" written on the child resolves to the transform of the template's root, not to that
    // of the agent's own object.
    EXPECT_EQ(a->target.get(), &root->transform());
}

} // namespace
