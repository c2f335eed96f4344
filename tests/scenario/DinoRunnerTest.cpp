// Dinosaurs as the headless runner reports them: the dump's "dinos" as stage 1 places them, the runner's target
// "nearest:dino", and a scripted fight with a comp followed in the dump until it lies dead, counting down.
#include "scenario/DinoScenarioSupport.h"
#include "scenario/Harness.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <map>
#include <string>

namespace chiefdom {
namespace {

using nlohmann::json;
using scenario::DinoCountry;
using scenario::PrepareSave;
using scenario::RunGame;
using scenario::RunResult;
using scenario::TempDir;

double DistanceXZ(const json& a, const json& b) {
    return std::hypot(a[0].get<double>() - b[0].get<double>(), a[2].get<double>() - b[2].get<double>());
}

json Play(const std::map<std::string, std::string>& save, const std::string& script) {
    TempDir dir;
    PrepareSave(dir.str(), save);
    RunResult r = RunGame(dir.str(), script, {"--seed", "7"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.state;
}

TEST(DinoRunner, TheDumpListsTheDinosaursOfAreasThreeAndFourAsPlaced) {
    const json s = Play(scenario::AfterTutorial(0), "wait 3\n");
    ASSERT_TRUE(s["dinos"].is_array());
    std::map<std::string, int> kinds;
    for (const json& d : s["dinos"]) {
        for (const char* key : {"dinoType", "attackType", "position", "state", "hp", "maxHp", "target", "respawnIn"})
            EXPECT_TRUE(d.contains(key)) << key;
        ++kinds[d["dinoType"].get<std::string>()];
        EXPECT_EQ(d["hp"], d["maxHp"]);
        EXPECT_GT(d["maxHp"].get<double>(), 0.0);
        EXPECT_TRUE(d["target"].is_null());
        EXPECT_TRUE(d["respawnIn"].is_null()) << "alive: no countdown";
        const double z = d["position"][2].get<double>();
        const bool area4 = d["dinoType"] == "Trex" || d["dinoType"] == "Stego" || d["dinoType"] == "Brachio";
        if (area4) {
            EXPECT_GT(z, 122.0) << "past fence 3";
        } else {
            EXPECT_GT(z, 82.0) << "past fence 2";
            EXPECT_LT(z, 122.0);
        }
    }
    EXPECT_EQ(kinds, (std::map<std::string, int>{{"Brachio", 1}, {"Comp", 3}, {"Raptor", 1}, {"Stego", 1},
                                                 {"Trex", 1}, {"Triceratops", 1}}));
    const std::map<std::string, std::string> attacks = {{"Triceratops", "Range"}, {"Comp", "Target"},
                                                        {"Raptor", "Dash"},       {"Stego", "Skill"},
                                                        {"Trex", "Eat"},          {"Brachio", "Range"}};
    for (const json& d : s["dinos"]) EXPECT_EQ(d["attackType"], attacks.at(d["dinoType"].get<std::string>()));
}

// Walks to the nearest dinosaur and stands to throw, `rounds` times (a strolling dinosaur is followed).
std::string Hunt(int rounds) {
    std::string script = "walk_to nearest:dino 30\n";
    for (int i = 0; i < rounds; ++i) script += "walk_to nearest:dino 5\nstand 1.5\n";
    return script;
}

// The chief walks to the nearest dinosaur (a comp of area 3, from the area-2 house), throws until it fights
// back, and stays until it lies dead: the dump shows it going for him, then dead and counting down.
TEST(DinoRunner, NearestDinoWalksIntoThrowingReachAndTheDumpFollowsTheFight) {
    const auto save = DinoCountry(true, scenario::Forge{8, 8, 8, 8});
    const json fighting = Play(save, Hunt(3));
    const json* comp = nullptr;
    for (const json& d : fighting["dinos"])
        if (d["hp"].get<double>() < d["maxHp"].get<double>()) comp = &d;
    ASSERT_NE(comp, nullptr) << "his stones hurt a dinosaur";
    EXPECT_EQ((*comp)["dinoType"], "Comp") << "the nearest one";
    EXPECT_LE(DistanceXZ((*comp)["position"], fighting["chief"]["position"]), 6.5) << "in his throwing reach";
    EXPECT_EQ((*comp)["target"], "chief") << "hurt, it goes for him";

    const json after = Play(save, Hunt(8));
    int dead = 0;
    for (const json& d : after["dinos"]) {
        if (d["state"] != "Die") continue;
        ++dead;
        EXPECT_EQ(d["hp"], 0);
        ASSERT_TRUE(d["respawnIn"].is_number());
        EXPECT_GT(d["respawnIn"].get<double>(), 0.0);
        EXPECT_LE(d["respawnIn"].get<double>(), 30.0) << "a comp comes back after 30 s";
        EXPECT_TRUE(d["target"].is_null());
    }
    EXPECT_GE(dead, 1) << "the comp he fought lies dead";
}

} // namespace
} // namespace chiefdom
