// Tribe battles as the headless runner reports them: the dump's "tribes" and "enemies" before and after a
// scripted battle, and the runner's targets "tribe:AREA:ID" and "nearest:enemy".
#include "scenario/Harness.h"
#include "scenario/SaveFixture.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <map>
#include <string>

namespace chiefdom {
namespace {

using nlohmann::json;
using scenario::PrepareSave;
using scenario::RunGame;
using scenario::RunResult;
using scenario::TempDir;

// Both the Play runs and the failing run start from this one record, so all of them begin on the
// same stage.
const std::map<std::string, std::string> kTutorialFinished = {{"TutorialData", R"({"TutorialFinishDatas":[1]})"}};

// Each call builds its own directory and save, so one run never continues another, and the fixed
// seed keeps runs comparable. The exit code is checked with EXPECT because ASSERT cannot be used
// in a function that returns a value; the state is returned even after a failure.
json Play(const std::string& script) {
    TempDir dir;
    PrepareSave(dir.str(), kTutorialFinished);
    RunResult r = RunGame(dir.str(), script, {"--seed", "7"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.state;
}

// The result points into the dump passed in, so that dump must outlive it; a temporary would leave
// it dangling. Null means the camp is not listed, which the conquest check relies on.
const json* Tribe(const json& s, int areaNo, int id) {
    for (const json& t : s["tribes"])
        if (t["areaNo"] == areaNo && t["id"] == id) return &t;
    return nullptr;
}

// Index 1, the height, is left out: (0, 5, 0) and (3, 0, 4) are 5 apart.
double DistanceXZ(const json& a, const json& b) {
    return std::hypot(a[0].get<double>() - b[0].get<double>(), a[2].get<double>() - b[2].get<double>());
}

TEST(TribeRunner, TheDumpListsEveryCampAndWarriorAndFollowsABattleToTheConquest) {
    json start = Play("wait 3\n");
    ASSERT_TRUE(start["tribes"].is_array());
    EXPECT_EQ(start["tribes"].size(), 5u) << "the five camps of stage 1";
    const json* first = Tribe(start, 1, 1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ((*first)["alive"], 4);
    EXPECT_EQ((*first)["total"], 4);
    EXPECT_EQ((*first)["allKill"], false);
    EXPECT_EQ((*first)["battle"], false);
    EXPECT_TRUE((*first)["respawnIn"].is_null());
    int warriors = 0;
    for (const json& e : start["enemies"]) {
        for (const char* key : {"areaNo", "id", "enemyType", "position", "state", "hp", "maxHp", "target"})
            EXPECT_TRUE(e.contains(key)) << key;
        if (e["areaNo"] == 1) {
            ++warriors;
            EXPECT_EQ(e["enemyType"], "Axe");
            EXPECT_TRUE(e["target"].is_null());
        }
    }
    EXPECT_EQ(warriors, 4);

    // A separate run from the start, not a continuation of the one above; the pointer is looked up
    // again because it must now refer to this dump.
    json fighting = Play("wait 3\nwalk_to tribe:1:1 30\nstand 2\n");
    first = Tribe(fighting, 1, 1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ((*first)["battle"], true);
    EXPECT_EQ(fighting["flags"]["IsTribeBattle"], true);
    for (const json& e : fighting["enemies"]) {
        // Warriors already down are skipped, since only the living are required to hold a target.
        if (e["areaNo"] == 1 && e["hp"] > 0) {
            EXPECT_EQ(e["target"], "chief");
            EXPECT_EQ(e["maxHp"], 30);
        }
    }

    // The expect step reads the stored record inside the run, while the checks below read the
    // final dump.
    json won = Play("wait 3\nwalk_to tribe:1:1 30\nstand 30\nexpect /records/TribeData/TribeDatas/0/areaNo == 1\n");
    EXPECT_EQ(Tribe(won, 1, 1), nullptr) << "a conquered camp leaves the stage";
    for (const json& a : won["areas"]) {
        if (a["areaNo"] == 1) {
            EXPECT_EQ(a["open"], true);
        }
    }
    // Four warriors at 8 gold each make 32.
    EXPECT_GE(won["wallet"]["gold"], 32);
}

TEST(TribeRunner, WalkingToTheNearestWarriorEndsInThrowingReach) {
    json s = Play("wait 3\nwalk_to nearest:enemy 30\n");
    // Starting this high makes a dump without a living warrior fail the bound below instead of
    // passing it.
    double nearest = 1e9;
    for (const json& e : s["enemies"])
        if (e["state"] != "Die" && e["state"] != "RideDie")
            nearest = std::min(nearest, DistanceXZ(e["position"], s["chief"]["position"]));
    EXPECT_LE(nearest, 6.0) << "the chief's attack range reaches it";
}

TEST(TribeRunner, AnUnknownCampIsAFailedStep) {
    TempDir dir;
    PrepareSave(dir.str(), kTutorialFinished);
    // Play is bypassed here because it expects exit code 0, and this script has to end with 1 and
    // name the target in its error text.
    RunResult r = RunGame(dir.str(), "wait 3\nwalk_to tribe:9:9 1\n");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("tribe:9:9"), std::string::npos) << r.err;
}

} // namespace
} // namespace chiefdom
