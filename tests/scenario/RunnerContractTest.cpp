// The headless runner's command line and script contract, on a minimal scene so that it holds
// whatever the game content does.
#include "scenario/Harness.h"

#include <gtest/gtest.h>

using namespace chiefdom::scenario;

namespace {

const std::string kAssets = std::string(CHIEFDOM_TEST_DATA) + "/runner";

TEST(RunnerContract, ExitCodesForBadArgumentsScriptsAndAssets) {
    TempDir dir;
    struct Case {
        const char* what;
        std::string script;
        std::vector<std::string> extra;
        int exit;
    } cases[] = {
        {"unknown option", "", {"--assets", kAssets, "--no-such-flag"}, 2},
        {"unknown script command", "jump 3\n", {"--assets", kAssets}, 2},
        {"bad number", "wait soon\n", {"--assets", kAssets}, 2},
        {"missing asset folder", "wait 0.1\n", {"--assets", dir.str() + "/nowhere"}, 2},
        {"a passing run", "wait 0.5\nexpect /time >= 0.5\n", {"--assets", kAssets}, 0},
        {"a failing expect", "wait 0.1\nexpect /time > 100\n", {"--assets", kAssets}, 1},
    };
    for (const auto& c : cases) {
        RunResult r = RunGame(dir.str(), c.script, c.extra);
        EXPECT_EQ(r.exitCode, c.exit) << c.what << "\n" << r.err;
    }
}

TEST(RunnerContract, SecondsCountGameTimeAndTheDumpIsJson) {
    TempDir dir;
    RunResult r = RunGame(dir.str(), "timescale 0.5\nwait 1\n", {"--assets", kAssets});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_TRUE(r.state.is_object()) << r.out;
    EXPECT_NEAR(r.state["time"].get<double>(), 1.0, 0.02);
    EXPECT_TRUE(r.state.contains("wallet"));
    EXPECT_TRUE(r.state.contains("records"));

    RunResult timed = RunGame(dir.str(), "", {"--assets", kAssets, "--seconds", "2"});
    ASSERT_EQ(timed.exitCode, 0) << timed.err;
    EXPECT_NEAR(timed.state["time"].get<double>(), 2.0, 0.02);
}

TEST(RunnerContract, FailedExpectNamesTheLineAndBothValues) {
    TempDir dir;
    RunResult r = RunGame(dir.str(), "# comment line\nwait 0.2\nexpect /wallet/gold == 5\n", {"--assets", kAssets});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("line 3"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("== 5"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("but it is 0"), std::string::npos) << r.err;
}

TEST(RunnerContract, QuitEndsTheRunEarly) {
    TempDir dir;
    RunResult r = RunGame(dir.str(), "wait 0.5\nquit\nwait 100\n", {"--assets", kAssets});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_LT(r.state["time"].get<double>(), 1.0);
}

} // namespace
