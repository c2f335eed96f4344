#pragma once
// Saves for the headless scenarios: records stored with the game's own tool, the wallet encrypted as the
// game keeps it, and readers for the records a run leaves behind.
#include "scenario/Harness.h"

#include "game/foundation/Enums.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <tuple>

namespace chiefdom::scenario {

// A save after the tutorial: the first camp wiped out and area 1 open, plus whatever the test adds.
inline std::map<std::string, std::string> AfterTutorial(int gold) {
    using nlohmann::json;
    return {
        {"GameData", json{{"playArea", 1}, {"stageLoop", 0}, {"gold", gold}, {"meat", 0}, {"teeth", 0}, {"gem", 0}}.dump()},
        {"TutorialData", R"({"TutorialFinishDatas":[1]})"},
        {"TribeData", R"({"TribeDatas":[{"areaNo":1,"id":1}]})"},
        {"TribeOpenData", R"({"TribeOpenDatas":[1]})"},
    };
}

inline nlohmann::json SiteKey(int areaNo, int id, BuildType type) {
    return {{"areaNo", areaNo}, {"id", id}, {"buildType", static_cast<int>(type)}};
}

// Adds the sites to the unlocked and the built records: they come up finished.
inline void MarkBuilt(std::map<std::string, std::string>& save,
                      std::initializer_list<std::tuple<int, int, BuildType>> sites) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& [areaNo, id, type] : sites) list.push_back(SiteKey(areaNo, id, type));
    save["UnLockBuildingData"] = nlohmann::json{{"AreaUnLockBuildingDatas", list}}.dump();
    save["BuildingData"] = nlohmann::json{{"AreaBuildingDatas", list}}.dump();
}

// The first area's chain finished up to the forge: house, spear house and forge built.
inline std::map<std::string, std::string> ForgeBuilt(int gold, int exp = 0) {
    auto save = AfterTutorial(gold);
    MarkBuilt(save, {{1, 1, BuildType::House}, {1, 1, BuildType::SpearHouse}, {1, 1, BuildType::Forge}});
    save["Player"] = nlohmann::json{{"exp", exp}}.dump();
    return save;
}

// Stores the records with the game's own tool, the wallet encrypted as the game keeps it.
inline void PrepareSave(const std::string& dataDir, const std::map<std::string, std::string>& records) {
    for (const auto& [key, value] : records) {
        std::string stored = value;
        if (key == "GameData") {
            RunResult enc = RunTool(dataDir, {"save", "encrypt"}, value);
            ASSERT_EQ(enc.exitCode, 0) << enc.err;
            stored = enc.out;
            while (!stored.empty() && (stored.back() == '\n' || stored.back() == '\r')) stored.pop_back();
        }
        RunResult set = RunTool(dataDir, {"prefs", "set", key, stored});
        ASSERT_EQ(set.exitCode, 0) << key << ": " << set.err;
    }
}

// A copy of the shipped assets in `into` in which the stage's site (area, id, build type name) asks `price`:
// a payment longer than any shipped site's, for the tests that must stop or kill the game in the middle of
// one (a stored remainder above the site's price would be refused as damaged). Returns the asset folder.
inline std::string AssetsWithSitePrice(const std::filesystem::path& into, int areaNo, int id, const char* type,
                                       int price) {
    namespace fs = std::filesystem;
    const fs::path assets = into / "assets";
    fs::copy(CHIEFDOM_ASSET_DIR, assets, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    const fs::path stage = assets / "Resources" / "Stage" / "Stage_1.json";
    nlohmann::ordered_json j;
    {
        std::ifstream in(stage);
        j = nlohmann::ordered_json::parse(in);
    }
    bool found = false;
    std::function<void(nlohmann::ordered_json&)> visit = [&](nlohmann::ordered_json& node) {
        if (node.is_object()) {
            if (node.contains("buildInfo")) {
                nlohmann::ordered_json& info = node["buildInfo"];
                if (info.value("areaNo", 0) == areaNo && info.value("id", 0) == id &&
                    info.value("buildType", std::string()) == type) {
                    info["buildRequireCount"] = price;
                    found = true;
                }
            }
            for (auto& [key, value] : node.items()) visit(value);
        } else if (node.is_array()) {
            for (auto& value : node) visit(value);
        }
    };
    visit(j);
    EXPECT_TRUE(found) << "no site " << areaNo << " " << id << " " << type << " in " << stage;
    std::ofstream(stage) << j.dump(2);
    return assets.string();
}

// The dumped site (area, id, build type name), or null.
inline const nlohmann::json* FindSite(const nlohmann::json& state, int areaNo, int id, const char* type) {
    for (const nlohmann::json& s : state["sites"])
        if (s["areaNo"] == areaNo && s["id"] == id && s["buildType"] == type) return &s;
    return nullptr;
}

inline std::optional<int> RemainRecord(const nlohmann::json& records, int areaNo, int id, BuildType type) {
    if (!records.contains("BuildRemainData")) return std::nullopt;
    for (const nlohmann::json& e : records["BuildRemainData"]["AreaBuildRemainDatas"])
        if (e["areaNo"] == areaNo && e["id"] == id && e["buildType"] == static_cast<int>(type))
            return e["remainCount"].get<int>();
    return std::nullopt;
}

// Whether the stored list `listKey` of record `recordKey` holds the site (area, id, build type).
inline bool SiteInRecord(const nlohmann::json& records, const char* recordKey, const char* listKey, int areaNo, int id,
                         BuildType type) {
    if (!records.contains(recordKey) || !records[recordKey].contains(listKey)) return false;
    for (const nlohmann::json& e : records[recordKey][listKey])
        if (e["areaNo"] == areaNo && e["id"] == id && e["buildType"] == static_cast<int>(type)) return true;
    return false;
}

inline bool BuiltRecord(const nlohmann::json& records, int areaNo, int id, BuildType type) {
    return SiteInRecord(records, "BuildingData", "AreaBuildingDatas", areaNo, id, type);
}

inline bool UnlockRecord(const nlohmann::json& records, int areaNo, int id, BuildType type) {
    return SiteInRecord(records, "UnLockBuildingData", "AreaUnLockBuildingDatas", areaNo, id, type);
}

} // namespace chiefdom::scenario
