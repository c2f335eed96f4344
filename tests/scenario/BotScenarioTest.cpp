// The automatic player on the shipped stage, through the real binary: it plays the first area through (the
// camp at its exit, the house, the spear house and the forge with a first upgrade) without getting stuck, and
// leaves the timeline beside the save.
#include "scenario/Harness.h"
#include "scenario/SaveFixture.h"

#include "game/bot/Timeline.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>

namespace chiefdom {
namespace {

using nlohmann::json;
using scenario::PrepareSave;
using scenario::RunGame;
using scenario::RunResult;
using scenario::TempDir;

// Where the bot starts: a save past the opening.
const std::map<std::string, std::string> kPastTheOpening = {{"TutorialData", R"({"TutorialFinishDatas":[1]})"}};

// Maps an event to the time it first came, under its name alone and, where there is a detail, also
// under name:detail. emplace leaves an existing key as it is, so the rows must be in time order.
// Rows site with 1:1:House at 50 s and site with 1:1:Forge at 200 s give site:1:1:House = 50,
// site:1:1:Forge = 200 and site = 50.
std::map<std::string, double> FirstTimes(const std::vector<bot::TimelineRow>& rows) {
    std::map<std::string, double> first;
    for (const bot::TimelineRow& r : rows) {
        const std::string key = r.detail.empty() ? r.event : r.event + ":" + r.detail;
        first.emplace(key, r.time);
        first.emplace(r.event, r.time);
    }
    return first;
}

TEST(BotScenario, PlaysTheFirstAreaThroughWithoutGettingStuck) {
    TempDir dir;
    PrepareSave(dir.str(), kPastTheOpening);
    // The forge is the first area's last site; one level bought there shows the bot shops as well as builds.
    RunResult r = RunGame(dir.str(), "bot 1200 until /sites/2/state == built\n"
                                     "bot 600 until /exp > 0\n"
                                     "bot 1\n",
                          {"--seed", "2"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_TRUE(r.state.is_object());
    // The script addresses the site by its index, so if the stage's order changed, the first bot
    // command would wait for some other building; this check makes that visible.
    ASSERT_EQ(r.state["sites"][2]["buildType"], "Forge") << "the script's pointer names the forge";

    // The file is read from the run's data folder, so it must be read before dir goes out of
    // scope.
    bot::TimelineFile timeline = bot::ReadTimelineFile((dir.path() / "timeline.csv").string());
    ASSERT_TRUE(timeline.errors.empty()) << timeline.errors.front();
    ASSERT_FALSE(timeline.rows.empty());
    for (const bot::TimelineRow& row : timeline.rows)
        ASSERT_NE(row.event, "stuck") << "at " << row.time << " s: " << row.detail;

    const std::map<std::string, double> first = FirstTimes(timeline.rows);
    // Names with a colon must match both event and detail; the plain forge accepts a forge event
    // with any detail.
    for (const char* event : {"start:after the opening", "camp:1:1", "area:1", "site:1:1:House", "site:1:1:SpearHouse",
                              "site:1:1:Forge", "forge"})
        EXPECT_TRUE(first.count(event)) << event << " never came";
    if (first.count("site:1:1:Forge")) {
        EXPECT_LT(first.at("camp:1:1"), first.at("site:1:1:House")) << "the house is the camp's reward";
        EXPECT_LT(first.at("site:1:1:SpearHouse"), first.at("site:1:1:Forge"));
    }
    // What the timeline says matches what the game stored.
    const bot::TimelineRow& last = timeline.rows.back();
    // Three sites are the house, the spear house and the forge, so a fourth one built by then
    // would fail here too.
    EXPECT_EQ(last.sites, 3);
    EXPECT_GE(last.areas, 1);
    EXPECT_GT(r.state["exp"].get<int>(), 0);
    EXPECT_LE(std::abs(last.gold - r.state["wallet"]["gold"].get<int>()), 40) << "within a moment's income";
}

TEST(BotScenario, PlaysTheOpeningOfANewGame) {
    TempDir dir;
    // No save is prepared, so the empty data folder makes this a new game and the opening has to
    // be played.
    RunResult r = RunGame(dir.str(), "bot 300 until /tutorial/finished == true\nbot 1\n", {"--seed", "3"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    bot::TimelineFile timeline = bot::ReadTimelineFile((dir.path() / "timeline.csv").string());
    ASSERT_TRUE(timeline.errors.empty()) << timeline.errors.front();
    for (const bot::TimelineRow& row : timeline.rows)
        ASSERT_NE(row.event, "stuck") << "at " << row.time << " s: " << row.detail;
    const std::map<std::string, double> first = FirstTimes(timeline.rows);
    // ASSERT, not EXPECT: at() below throws on a missing key, so the test must stop here if an
    // event never came.
    for (const char* event : {"start:new game", "tutorial:hunted", "camp:1:1", "tutorial:finished"})
        ASSERT_TRUE(first.count(event)) << event << " never came";
    EXPECT_LT(first.at("tutorial:hunted"), first.at("camp:1:1")) << "the opening's pigs before the first camp";
    EXPECT_EQ(r.state["tutorial"]["propsShown"], false) << "the fence is down";
}

TEST(BotScenario, TheBotFlagPlaysAfterTheScriptAndDrawsNoBarWithoutATerminal) {
    TempDir dir;
    PrepareSave(dir.str(), kPastTheOpening);
    // The 40 seconds cover the whole run, the script's wait included: the bot starts after 1 s and
    // the last row comes near 40, not 41.
    RunResult r = RunGame(dir.str(), "wait 1\n", {"--bot", "--seconds", "40", "--seed", "2"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // A progress bar redraws itself after a carriage return, so that character followed by bot
    // would betray one in the captured error output.
    EXPECT_EQ(r.err.find("\rbot"), std::string::npos) << "no progress bar into a pipe";
    bot::TimelineFile timeline = bot::ReadTimelineFile((dir.path() / "timeline.csv").string());
    // A start row, an end row and at least one between them; the check also guards front() and
    // back() against an empty list.
    ASSERT_GE(timeline.rows.size(), 3u);
    EXPECT_EQ(timeline.rows.front().event, "start");
    EXPECT_GE(timeline.rows.front().time, 1.0) << "the bot took over after the script's wait";
    EXPECT_EQ(timeline.rows.back().event, "end");
    EXPECT_NEAR(timeline.rows.back().time, 40.0, 0.5);
    EXPECT_NE(r.log.find("Bot: playing with seed 2"), std::string::npos);
}

TEST(BotScenario, TheSameSeedPlaysTheSameRun) {
    // Plays 90 seconds from a fresh folder, so that the second run does not carry on from the
    // first one's save, and returns the timeline as text. The check inside is an EXPECT because
    // ASSERT cannot be used in a function that returns a value.
    auto play = [](const char* seed) {
        TempDir dir;
        PrepareSave(dir.str(), kPastTheOpening);
        RunResult r = RunGame(dir.str(), "bot 90\n", {"--seed", seed});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        std::vector<std::string> events;
        // Time and position are rounded to one decimal, so two runs count as the same when they
        // agree to that precision in event, detail, gold and place.
        for (const bot::TimelineRow& row : bot::ReadTimelineFile((dir.path() / "timeline.csv").string()).rows)
            events.push_back(fmt::format("{:.1f} {} {} {} {:.1f},{:.1f}", row.time, row.event, row.detail, row.gold, row.x, row.z));
        return events;
    };
    const std::vector<std::string> a = play("5");
    // Without this, two runs that both left no timeline would compare equal and pass.
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(a, play("5"));
}

} // namespace
} // namespace chiefdom
