// The timeline recorder reads successive state dumps and writes a row for each event of the run, plus a tick
// every few seconds; the bot's stuck check rests on its idea of progress.
#include "game/bot/Timeline.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

namespace chiefdom::bot {
namespace {

using ojson = nlohmann::ordered_json;

// A dump of a small stage: two sites, two areas, one camp, one pig.
struct Dump {
    // Tests change these fields between observations and turn the whole state into a new dump each
    // time; the recorder sees only the dumps.
    double time = 10.0;
    int gold = 0;
    std::string houseState = "unlocked";
    int houseRemaining = 30;
    bool area1 = false;
    // When false, the camp is left out of the dump altogether rather than listed with no warriors.
    bool camp = true;
    int warriors = 4;
    // Sets both the number of crew entries and the spear house's training count, so the two stay
    // in step.
    int spear = 0;
    int hpLevel = 1;
    bool ad = false;
    bool pigDead = false;
    bool afterOpening = true;

    // Both sites share area 1 and id 1 and differ only in build type, which is why a site event's
    // detail needs all three parts.
    ojson Json() const {
        ojson crews = ojson::array();
        for (int i = 0; i < spear; ++i) crews.push_back({{"crewType", "Spear"}, {"hp", 45}, {"maxHp", 45}});
        ojson tribes = ojson::array();
        if (camp) tribes.push_back({{"areaNo", 1}, {"id", 1}, {"alive", warriors}, {"total", 4}, {"allKill", false}});
        ojson records = {{"PlayerUpgradeData", {{"hpLevel", hpLevel}, {"damageLevel", 1}, {"speedLevel", 1}, {"carryLevel", 1}}}};
        // This record's presence makes the start row say "after the opening"; without it the row
        // says "new game".
        if (afterOpening) records["TutorialData"] = {{"TutorialFinishDatas", {1}}};
        return {{"time", time},
                {"wallet", {{"gold", gold}, {"teeth", 0}}},
                {"exp", 0},
                {"records", records},
                {"chief", {{"position", {1.0, 0.0, 2.0}}, {"hp", 100}, {"maxHp", 100}, {"meat", 0}, {"carry", 5}, {"level", 1}}},
                {"sites",
                 {{{"areaNo", 1}, {"id", 1}, {"buildType", "House"}, {"priceType", "Gold"}, {"state", houseState},
                   {"price", 30}, {"remaining", houseRemaining}},
                  {{"areaNo", 1}, {"id", 1}, {"buildType", "SpearHouse"}, {"priceType", "Gold"}, {"state", "locked"},
                   {"price", 60}, {"remaining", 60},
                   {"training", {{"count", spear}, {"max", 3}, {"level", 1}}}}}},
                {"areas", {{{"areaNo", 1}, {"open", area1}}, {{"areaNo", 2}, {"open", false}}}},
                {"flags", {{"startPlay", true}}},
                {"crews", crews},
                {"tribes", tribes},
                {"animals", {{{"animalType", "Pig"}, {"position", {0, 0, 5}}, {"isDie", pigDead}}}},
                {"ads", {{"showing", ad ? ojson{{"format", "INTER"}, {"closeAllowed", false}} : ojson(nullptr)}}}};
    }
};

// Lists the events later than the given time as "event detail", leaving ticks out because they
// depend on the clock and not on what changed. The comparison is strict, so rows stamped with that
// very time are excluded.
std::vector<std::string> Events(const Timeline& t, double after) {
    std::vector<std::string> out;
    for (const TimelineRow& r : t.rows())
        if (r.event != "tick" && r.time > after) out.push_back(r.event + (r.detail.empty() ? "" : " " + r.detail));
    return out;
}

// The raw dump and the view read from it come from the same JSON, so the recorder never gets two
// that disagree. The task and goal are fixed, as these tests do not look at them.
void Observe(Timeline& t, const Dump& d) {
    const ojson j = d.Json();
    t.Observe(j, ReadView(j), "hunt", "hunt a Pig");
}

TEST(TimelineRecorder, WritesARowForEachEventOfTheRun) {
    Timeline t("");
    Dump d;
    // The first dump gives the start row and the state that later dumps are compared with.
    Observe(t, d);
    ASSERT_FALSE(t.rows().empty());
    EXPECT_EQ(t.rows().front().event, "start");
    EXPECT_EQ(t.rows().front().detail, "after the opening");

    // One change to the dump and the exact rows it must cause, in order.
    struct Step {
        const char* what;
        std::function<void(Dump&)> change;
        std::vector<std::string> events;
    };
    // Changes build up on one dump, so the order of the steps matters. Gold goes 0, 8, 32, 2: the
    // rises of 8 and 24 make 32 earned, and the drop of 30 for the house takes nothing off. A
    // fallen warrior alone writes no row, and when an area and a camp change in the same dump the
    // area's row comes first.
    const std::vector<Step> steps = {
        {"a warrior falls and its gold comes", [](Dump& x) { x.warriors = 3; x.gold = 8; }, {}},
        {"the camp is wiped out and the area opens", [](Dump& x) { x.camp = false; x.area1 = true; x.gold = 32; },
         {"area 1", "camp 1:1"}},
        {"the house is paid and built", [](Dump& x) { x.houseState = "built"; x.houseRemaining = 0; x.gold = 2; },
         {"site 1:1:House"}},
        {"a crew member is trained", [](Dump& x) { x.spear = 1; }, {"crew Spear 1"}},
        {"a forge level is bought", [](Dump& x) { x.hpLevel = 2; }, {"forge Hp 2"}},
        {"an ad comes up", [](Dump& x) { x.ad = true; }, {"ad INTER"}},
    };
    for (const Step& s : steps) {
        // Taken before the clock moves on, so the strict comparison in Events drops the previous
        // step's rows and keeps this one's.
        const double before = d.time;
        d.time += 1.0;
        s.change(d);
        Observe(t, d);
        EXPECT_EQ(Events(t, before), s.events) << s.what;
    }
    EXPECT_EQ(t.last().earned, 32) << "gold earned counts what came in, not what was spent";
    EXPECT_EQ(t.last().sites, 1);
    EXPECT_EQ(t.last().areas, 1);
    // Camps counts those still standing, so it falls to 0 while the counts of areas and sites
    // rise.
    EXPECT_EQ(t.last().camps, 0);
    EXPECT_EQ(t.last().spear, 1);
    // Levels are counted above the first: Hp at 2 gives one, and the other three at 1 give none.
    EXPECT_EQ(t.last().forgeLevels, 1);
}

// There are 21 dumps one second apart, from 10 to 30 s, with a tick due every 5 s starting at the
// first dump.
TEST(TimelineRecorder, TicksEveryFewSecondsAndKnowsWhenTheRunLastMovedOn) {
    Timeline t("", 5.0);
    Dump d;
    for (int i = 0; i <= 20; ++i) {
        d.time = 10.0 + i;
        // The pig stays dead in each later dump, but only the change counts as progress, so the
        // last progress stays at 10 + 7 = 17 s.
        if (i == 7) d.pigDead = true; // a kill is progress
        Observe(t, d);
    }
    int ticks = 0;
    for (const TimelineRow& r : t.rows()) ticks += r.event == "tick";
    EXPECT_EQ(ticks, 5) << "at 10, 15, 20, 25 and 30 s";
    EXPECT_DOUBLE_EQ(t.lastProgress(), 17.0);
}

TEST(TimelineRecorder, WritesTheFileAsItGoesAndSaysWhereANewGameStarts) {
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "timeline-recorder-test.csv";
    {
        // The inner block ends the timeline before the file is removed, since some systems refuse
        // to delete a file that is still open.
        Timeline t(file.string());
        ASSERT_TRUE(t.writable());
        Dump d;
        d.afterOpening = false;
        Observe(t, d);
        // Adds a row directly, with no new dump behind it.
        t.Note("stuck", "no progress for 120 s at (1.0, 2.0)");
        TimelineFile read = ReadTimelineFile(file.string()); // flushed at each event, before the end
        ASSERT_TRUE(read.errors.empty());
        // The single dump gives the start row and the first tick; the note is the third.
        ASSERT_EQ(read.rows.size(), 3u);
        EXPECT_EQ(read.rows[0].detail, "new game");
        EXPECT_EQ(read.rows[2].event, "stuck");
        // The position in the detail contains a comma, so this also needs the field to be quoted
        // in the file.
        EXPECT_EQ(read.rows[2].detail, "no progress for 120 s at (1.0, 2.0)");
    }
    std::filesystem::remove(file);
}

} // namespace
} // namespace chiefdom::bot
