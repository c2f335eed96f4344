// The shipped stage's navmesh as the game bakes it at boot (tiles made on worker threads while the stage
// sets up, taken where their obstacles still stand) is byte for byte a plain bake of the same world.
#include "scenario/InProcessGame.h"

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/nav/NavGraph.h"
#include "engine/nav/NavMeshBytes.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace chiefdom::scenario {
namespace {

using testing_support::TileBytes;

// Both graphs live in one running world and are compared with no game step between the second scan
// and the checks, so they see the same obstacles and a difference can come only from how the boot
// bake was made.
TEST(NavBakeScenario, TheBootBakeIsAPlainBakeOfTheSameWorld) {
    struct Case {
        const char* name;
        // Record name to its JSON text; an empty map boots without any saved progress.
        std::map<std::string, std::string> records;
    };
    const std::vector<Case> cases = {
        {"fresh save, the tutorial starts", {}},
        {"past the tutorial, one area open",
         {{"GameData", R"({"playArea":1,"stageLoop":0,"gold":0,"meat":0,"teeth":0,"gem":0})"},
          {"TutorialData", R"({"TutorialFinishDatas":[1]})"},
          {"TribeData", R"({"TribeDatas":[{"areaNo":1,"id":1}]})"},
          {"TribeOpenData", R"({"TribeOpenDatas":[1]})"},
          {"UnLockBuildingData",
           R"({"AreaUnLockBuildingDatas":[{"areaNo":1,"id":1,"buildType":1},{"areaNo":1,"id":1,"buildType":4}]})"},
          {"BuildingData", R"({"AreaBuildingDatas":[{"areaNo":1,"id":1,"buildType":1}]})"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InProcessGame game(c.records);
        ASSERT_TRUE(game.Started());
        game.Run(1.5f);
        // Looked up before the second graph exists: afterwards the search would find two, and the
        // front one need not be the stage's.
        std::vector<NavGraph*> graphs = game.world().FindObjectsOfType<NavGraph>();
        ASSERT_EQ(graphs.size(), 1u);
        const NavGraph& stage = *graphs.front();
        ASSERT_TRUE(stage.baked());
        EXPECT_FALSE(stage.scanPrepared()) << "the rescan took or dropped what was prepared";

        // With scanOnStart off, the explicit Scan below does the baking, after the settings are in
        // place.
        NavGraph& plain = game.world().CreateGameObject("PlainBake").AddComponent<NavGraph>();
        plain.scanOnStart = false;
        // A setting that shapes the bake and is not copied here would make the bytes differ
        // although the boot bake is right.
        plain.center = stage.center;
        plain.size = stage.size;
        plain.cellSize = stage.cellSize;
        plain.cellHeight = stage.cellHeight;
        plain.agentRadius = stage.agentRadius;
        plain.agentHeight = stage.agentHeight;
        plain.obstacleMask = stage.obstacleMask;
        plain.tileCells = stage.tileCells;
        ASSERT_TRUE(plain.Scan());
        // The counts give a readable hint on failure; equal counts can still hide moved vertices,
        // which the bytes reveal. EXPECT_TRUE keeps the raw tile data out of the failure message.
        EXPECT_EQ(plain.polygonCount(), stage.polygonCount());
        EXPECT_EQ(plain.obstacleCount(), stage.obstacleCount());
        EXPECT_TRUE(TileBytes(plain) == TileBytes(stage));
        game.world().DestroyImmediate(plain.gameObject());
    }
}

} // namespace
} // namespace chiefdom::scenario
