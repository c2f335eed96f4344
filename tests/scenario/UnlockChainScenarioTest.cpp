// The first area's chain on the shipped stage: paying the house offers the spear house, paying the spear house
// offers the forge, each with a camera visit that holds the chief until the camera is back on him.
// The headless game is replayed from the same save to a row of end times, so each phase of the chain is
// read from a dump; the replays are deterministic under one seed.
#include "scenario/Harness.h"
#include "scenario/SaveFixture.h"

#include "engine/core/Enum.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <future>
#include <map>
#include <string>
#include <vector>

namespace chiefdom {
namespace {

using nlohmann::json;
using scenario::AfterTutorial;
using scenario::BuiltRecord;
using scenario::FindSite;
using scenario::PrepareSave;
using scenario::RunGame;
using scenario::RunResult;
using scenario::SiteKey;
using scenario::TempDir;
using scenario::UnlockRecord;

constexpr double kStep = 0.25; // seconds between two samples of the timeline
// How long the stick is held to probe whether the chief may move: one step, so a probe started at a sample
// ends at the next one.
constexpr double kStickTime = kStep;

// A save after the tutorial with the house of area 1 offered at its authored price and gold for the chain.
std::map<std::string, std::string> HouseOffered(int gold) {
    auto save = AfterTutorial(gold);
    save["UnLockBuildingData"] = json{{"AreaUnLockBuildingDatas", {SiteKey(1, 1, BuildType::House)}}}.dump();
    return save;
}

// Plays `script` on a fresh copy of the save and returns the final dump.
json Play(const std::map<std::string, std::string>& save, const std::string& script) {
    TempDir dir;
    PrepareSave(dir.str(), save);
    RunResult r = RunGame(dir.str(), script, {"--seed", "20240611"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.state;
}

struct Sample {
    double at = 0.0; // seconds stood after `prefix`
    json state;
};

// The game after `prefix` plus `stand t` for t = 0, kStep, ... `until`, a few replays side by side.
std::vector<Sample> Timeline(const std::map<std::string, std::string>& save, const std::string& prefix, double until) {
    constexpr size_t kSideBySide = 4;
    const size_t count = static_cast<size_t>(std::floor(until / kStep + 1e-9)) + 1;
    std::vector<Sample> out(count);
    for (size_t begin = 0; begin < count; begin += kSideBySide) {
        std::vector<std::future<void>> runs;
        for (size_t i = begin; i < std::min(count, begin + kSideBySide); ++i)
            runs.push_back(std::async(std::launch::async, [&, i] {
                const double at = static_cast<double>(i) * kStep;
                out[i] = Sample{at, Play(save, prefix + fmt::format("stand {:.2f}\n", at))};
            }));
        for (auto& r : runs) r.get();
    }
    return out;
}

std::string Mode(const json& state) { return state["camera"]["mode"].get<std::string>(); }
bool Visiting(const json& state) { return Mode(state) == "BuildUnLock"; }

double Moved(const json& a, const json& b) {
    const json& p = a["chief"]["position"];
    const json& q = b["chief"]["position"];
    return std::hypot(p[0].get<double>() - q[0].get<double>(), p[2].get<double>() - q[2].get<double>());
}

std::string SiteState(const json& state, BuildType type) {
    const json* site = FindSite(state, 1, 1, std::string(EnumName(type)).c_str());
    return site ? (*site)["state"].get<std::string>() : "missing";
}

// Checks one link of the chain on its timeline: `paid` was just completed, `next` is offered with a camera
// visit. `prefix` replays the run to the start of the timeline; the probes add a stand and a held stick.
void ExpectChainLink(const std::map<std::string, std::string>& save, const std::string& prefix,
                     const std::vector<Sample>& line, BuildType paid, BuildType next) {
    SCOPED_TRACE(fmt::format("{} offers {}", EnumName(paid), EnumName(next)));
    ASSERT_FALSE(line.empty());
    // One visit, between two stretches of following the chief.
    size_t first = line.size(), last = line.size();
    for (size_t i = 0; i < line.size(); ++i)
        if (Visiting(line[i].state)) {
            if (first == line.size()) first = i;
            last = i;
        }
    ASSERT_LT(first, line.size()) << "the camera never visited the offered site";
    ASSERT_GT(first, 0u) << "the camera was already away when the chief arrived";
    ASSERT_LT(last + 1, line.size()) << "the camera did not come back within the timeline";
    ASSERT_GE(last, first + 2) << "the visit is too short to see its phases";

    for (size_t i = 0; i < line.size(); ++i) {
        const json& s = line[i].state;
        SCOPED_TRACE(fmt::format("{:.2f} s after arriving: camera {}, queue {}", line[i].at, Mode(s),
                                 s["flags"]["unlockQueue"].dump()));
        if (i < first) {
            EXPECT_TRUE(Mode(s) == "Move" || Mode(s) == "Stop");
            EXPECT_EQ(SiteState(s, next), "locked");
            // The offer is stored as it is queued; the camera leaves a tenth of a second later.
            const bool queued = s["flags"]["unlockQueue"] == 1;
            EXPECT_TRUE(queued || s["flags"]["unlockQueue"] == 0);
            EXPECT_EQ(UnlockRecord(s["records"], 1, 1, next), queued);
            if (queued) {
                EXPECT_EQ(i + 1, first) << "the offer waited in the queue without a camera visit";
            }
        } else if (i <= last) {
            EXPECT_TRUE(Visiting(s)) << "the camera came back in the middle of the visit";
            EXPECT_EQ(SiteState(s, paid), "built");
            EXPECT_TRUE(BuiltRecord(s["records"], 1, 1, paid));
            EXPECT_EQ(s["flags"]["unlockQueue"], 1) << "the offer waits in the queue while it plays";
            EXPECT_TRUE(UnlockRecord(s["records"], 1, 1, next)) << "the offer is stored as it is queued";
            EXPECT_EQ(s["chief"]["inputLocked"], true);
        } else {
            EXPECT_EQ(Mode(s), "Stop") << "the camera goes back to following the chief";
            EXPECT_EQ(s["flags"]["unlockQueue"], 0);
            EXPECT_EQ(SiteState(s, next), "unlocked");
            EXPECT_TRUE(UnlockRecord(s["records"], 1, 1, next));
            EXPECT_EQ(s["chief"]["inputLocked"], false);
        }
    }
    // The camera arrives before the site shows: offered only at the end of the visit.
    EXPECT_EQ(SiteState(line[first].state, next), "locked");
    EXPECT_EQ(SiteState(line[last].state, next), "unlocked");
    EXPECT_GT(line[first].state["camera"]["unlockDistance"].get<double>(), 0.2) << "the camera starts out far";
    EXPECT_LT(line[last].state["camera"]["unlockDistance"].get<double>(), 0.2) << "the camera ends over the site";

    // A stick held while the camera is away does not move him; once it is back, it does.
    const std::string stick = fmt::format("stick 1 0 {:.2f}\n", kStickTime);
    const size_t held = first + 1; // first + 2 is still in the visit: the stick spans visit frames only
    json during = Play(save, prefix + fmt::format("stand {:.2f}\n", line[held].at) + stick);
    EXPECT_TRUE(Visiting(during)) << "the probe ran past the visit";
    EXPECT_LT(Moved(during, line[held].state), 1e-4) << "the chief walked while the camera was away";

    json after = Play(save, prefix + fmt::format("stand {:.2f}\n", line[last + 1].at) + stick);
    EXPECT_GT(Moved(after, line[last + 1].state), 0.5) << "the chief is still held after the camera came back";
}

TEST(UnlockChainScenario, PayingTheHouseOffersTheSpearHouseAndPayingThatOffersTheForgeEachWithACameraVisit) {
    const auto save = HouseOffered(200);
    const std::string toHouse = "wait 2\nwalk_to site:1:1:House 10\n";

    // The visit to the spear house lasts while its new-warrior banner plays.
    const std::vector<Sample> house = Timeline(save, toHouse, 11.0);
    ASSERT_EQ(SiteState(house.front().state, BuildType::House), "unlocked") << "the chief arrives before it is paid";
    EXPECT_EQ(SiteState(house.back().state, BuildType::House), "built");
    EXPECT_EQ(house.back().state["wallet"]["gold"], 200 - 30);
    EXPECT_EQ(SiteState(house.back().state, BuildType::Forge), "locked");
    ExpectChainLink(save, toHouse, house, BuildType::House, BuildType::SpearHouse);

    // The same session goes on: once the camera is back the chief pays the spear house next door.
    const std::string toSpear = toHouse + "stand 11\nwalk_to site:1:1:SpearHouse 10\n";
    const std::vector<Sample> spear = Timeline(save, toSpear, 10.0);
    ASSERT_EQ(SiteState(spear.front().state, BuildType::SpearHouse), "unlocked");
    EXPECT_EQ(SiteState(spear.back().state, BuildType::SpearHouse), "built");
    const json* spearHouse = FindSite(spear.back().state, 1, 1, "SpearHouse");
    ASSERT_NE(spearHouse, nullptr);
    const int spearPrice = (*spearHouse)["price"].get<int>();
    ASSERT_LE(30 + spearPrice, 200) << "the save's wallet pays both";
    EXPECT_EQ(spear.back().state["wallet"]["gold"], 200 - 30 - spearPrice);
    ExpectChainLink(save, toSpear, spear, BuildType::SpearHouse, BuildType::Forge);
}

// A save whose chain stopped before the spear house was offered (the game quit during the build animation) is
// mended at the next start by any built house while play is in the first area, whichever area it stands in.
TEST(UnlockChainScenario, ABuiltHouseMendsAChainThatNeverOfferedTheSpearHouse) {
    for (int houseArea : {1, 2}) {
        SCOPED_TRACE(fmt::format("house ({}, 1) built", houseArea));
        auto save = AfterTutorial(0);
        save["BuildingData"] = json{{"AreaBuildingDatas", {SiteKey(houseArea, 1, BuildType::House)}}}.dump();
        save["UnLockBuildingData"] = json{{"AreaUnLockBuildingDatas", {SiteKey(houseArea, 1, BuildType::House)}}}.dump();
        const json state = Play(save, "walk_to site:1:1:SpearHouse 20\n");
        const json* house = FindSite(state, houseArea, 1, "House");
        ASSERT_NE(house, nullptr);
        EXPECT_EQ((*house)["state"], "built");
        EXPECT_EQ(SiteState(state, BuildType::SpearHouse), "unlocked");
        EXPECT_TRUE(UnlockRecord(state["records"], 1, 1, BuildType::SpearHouse));
        EXPECT_EQ(SiteState(state, BuildType::Forge), "locked") << "one link at a time";
    }
}

} // namespace
} // namespace chiefdom
