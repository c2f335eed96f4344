// The whole boot on the shipped game scene: the services come from the data folder, the chain reaches the
// hand-over and play starts; the analytics file gets its lines.
#include "game/flow/Boot.h"

#include "engine/platform/Log.h"
#include "game/data/TempFiles.h"
#include "game/flow/GameManager.h"
#include "game/flow/GamePlayManager.h"
#include "game/services/AdManager.h"
#include "game/services/ServiceTestSupport.h"

#include <gtest/gtest.h>

#include <sstream>

namespace chiefdom {
namespace {

// Both JSON files must be in place before BootGame, which gets the folder as its first path. The
// world ends before the analytics file is read, while the log capture lives on for the later
// checks.
TEST(BootTest, TheGameSceneBootsToPlayWithTheDataFoldersServices) {
    test::ResetServices();
    test::TempDir dir;
    dir.Write("remote_config.json", R"({"readyAfterSeconds": 1, "values": {"ABTest": "B", "InterTimeB": "40"}})");
    dir.Write("services.json", R"({"simulatedAds": {"initSeconds": 0.3, "networkName": "BootNet"}})");
    LogCapture log;
    {
        World world;
        ASSERT_TRUE(BootGame(world, {dir.path().string(), "", ""}));
        ASSERT_TRUE(test::RunUntil(world, [&] { return log.Contains("GameManager LoadComplete"); }, 15.0f));
        // LoadComplete comes before play starts, so these extra seconds let the start of play and
        // the interval lookup happen.
        world.Run(2.0f);
        EXPECT_EQ(GameManager::instance()->ABMode, ABMode::B);
        EXPECT_FLOAT_EQ(AdManager::instance()->m_adsInterval, 40.0f);
        EXPECT_TRUE(GamePlayManager::instance()->IsStartPlay());
        EXPECT_TRUE(AdManager::instance()->IsSdkInitialized());
    }
    // The first ask comes half a second after the analytics start and fails; the next, a second
    // later, finds the configuration.
    EXPECT_TRUE(log.Contains("GetABTest count : 5")) << "the configuration came a second after the analytics start";

    std::istringstream lines(dir.Read("analytics.jsonl"));
    std::vector<std::string> events;
    // Each line must be a JSON document of its own; parse throws on a damaged one.
    for (std::string line; std::getline(lines, line);) events.push_back(nlohmann::json::parse(line)["event"]);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front(), "session_start");
    test::ClearServices();
}

} // namespace
} // namespace chiefdom
