// The chief as the headless runner reports him: the dump's "chief" section after a scripted walk, and loot
// as a walk target.
#include "scenario/Harness.h"

#include <gtest/gtest.h>

using namespace chiefdom::scenario;

namespace {

TEST(ChiefRunner, TheDumpShowsTheChiefAfterAScriptedWalk) {
    TempDir dir;
    // Play starts about 2 s after boot, and a first run opens with the chief and his crew getting up (at most
    // about 8.5 s more); then one second up the screen. The tutorial holds the chief while a pig strolls into
    // his reach, so the pigs stroll under a fixed seed.
    RunResult r = RunGame(dir.str(), "wait 11\nstick 0 1 1\nrelease\nwait 0.2\nexpect /chief/hp == 100\n",
                          {"--seed", "1"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto& chief = r.state["chief"];
    ASSERT_TRUE(chief.is_object()) << r.out;
    ASSERT_EQ(chief["position"].size(), 3u);
    EXPECT_EQ(chief["position"][1].get<double>(), 0.0);
    EXPECT_GT(chief["position"][2].get<double>(), 10.0) << "he walked about 5 units from his start";
    EXPECT_EQ(chief["state"], "Idle");
    EXPECT_EQ(chief["hp"], chief["maxHp"]);
    EXPECT_EQ(chief["meat"], 0);
    EXPECT_EQ(chief["isDie"], false);
}

TEST(ChiefRunner, WalkingToLootWhenNoneLiesAroundIsAFailedStep) {
    TempDir dir;
    RunResult r = RunGame(dir.str(), "wait 3\nwalk_to nearest:loot 1\n");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("no target 'nearest:loot'"), std::string::npos) << r.err;
}

} // namespace
