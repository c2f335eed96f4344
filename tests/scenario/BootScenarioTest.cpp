// A cold start of the shipped game, headless, and the restarts after it.
#include "scenario/Harness.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace chiefdom::scenario;

namespace {

// Index of the first log line at or after `from` that holds `text`, or npos.
size_t FindLine(const std::string& log, const std::string& text, size_t from = 0) {
    return log.find(text, from);
}

void WriteRemoteConfig(const TempDir& dir, const std::string& json) { WriteFile(dir.path() / "remote_config.json", json); }

TEST(BootScenario, FirstRunWithGroupBFromRemoteConfigurationReachesPlay) {
    TempDir dir;
    WriteRemoteConfig(dir, R"({"ABTest": "B", "InterTimeB": "45"})");
    // Play starts 0.5 s + 1.5 s after the data load, in the first frame past 2 s.
    RunResult r = RunGame(dir.str(), "wait 1.95\nexpect /flags/startPlay == false\nwait 0.07\nexpect /flags/startPlay == true\n");
    ASSERT_EQ(r.exitCode, 0) << r.err << r.log.substr(0, 4000);

    // The start-up chain logs its links in order.
    const char* order[] = {"GameManager Init", "Analytics Init", "Analytics Initialized", "First Install",
                           "GameManager Initialize", "ABTest Value : B", "GameManager LoadComplete",
                           "ABMode !! : B", "InterTime time : 45", "InterTime _interTime : 45"};
    size_t at = 0;
    for (const char* line : order) {
        size_t found = FindLine(r.log, line, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line << "\n" << r.log.substr(0, 4000);
        at = found;
    }

    const auto& records = r.state["records"];
    EXPECT_EQ(records["ABTestData"]["abMode"], 2) << "group B is stored";
    EXPECT_EQ(r.state["ads"]["interval"], 45);
    for (const char* key : {"GameData", "Player", "PlayerUpgradeData", "CrewUpgradeData", "TribeData", "TribeOpenData"})
        EXPECT_TRUE(records.contains(key)) << key;
    for (const char* key : {"EtcUserInfo", "GamePlayTime"}) EXPECT_FALSE(records.contains(key)) << key;
    EXPECT_EQ(records["GameData"]["playArea"], 1);
    EXPECT_EQ(r.state["wallet"]["gold"], 0);
}

TEST(BootScenario, ARestartKeepsTheStoredGroupAndNeverAsksAgain) {
    TempDir dir;
    WriteRemoteConfig(dir, R"({"ABTest": "B", "InterTimeB": "45"})");
    ASSERT_EQ(RunGame(dir.str(), "wait 1\n").exitCode, 0);

    WriteRemoteConfig(dir, R"({"ABTest": "A", "InterTimeA": "20", "InterTimeB": "50"})");
    RunResult again = RunGame(dir.str(), "wait 2.1\n");
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(again.log.find("First Install"), std::string::npos);
    EXPECT_EQ(again.log.find("ABTest Value"), std::string::npos) << "a later run does not read the group";
    EXPECT_NE(again.log.find("ABMode !! : B"), std::string::npos);
    EXPECT_EQ(again.state["records"]["ABTestData"]["abMode"], 2);
    EXPECT_EQ(again.state["ads"]["interval"], 50) << "the interval is read every run, for the stored group";
}

TEST(BootScenario, AnAdServiceThatNeverInitialisesStillReachesPlay) {
    TempDir dir;
    WriteFile(dir.path() / "services.json", R"({"simulatedAds": {"initSeconds": -1}})");
    // The boot gives the ad service ten seconds, then goes on without ads.
    RunResult r = RunGame(dir.str(), "wait 9\nexpect /flags/startPlay == false\nwait 4\nexpect /flags/startPlay == true\n");
    EXPECT_EQ(r.exitCode, 0) << r.err << r.log.substr(0, 3000);
    EXPECT_NE(r.log.find("GameManager LoadComplete"), std::string::npos);
}

} // namespace
