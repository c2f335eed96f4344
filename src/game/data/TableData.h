#pragma once
// The three upgrade tables as typed rows, and the lookups the chief, the crews, the forge and the HUD ask.
// Read once at boot; the rows never change afterwards.
#include "game/data/CSVReader.h"
#include "game/foundation/Enums.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

namespace chiefdom {

// One chief upgrade step. Row fields carry the column names, except PlayerUpgradeType ("UpgradeType").
struct PlayerUpgradeData {
    ::chiefdom::PlayerUpgradeType PlayerUpgradeType = ::chiefdom::PlayerUpgradeType::None;
    std::int32_t Level = 0;
    float Ability = 0.0f; // the ability's value at this level
    ::chiefdom::PriceType PriceType = ::chiefdom::PriceType::None;
    std::int32_t Price = 0;
    std::int32_t Exp = 0; // granted by buying this step
    std::int32_t NeedExp = 0;
    std::int32_t NeedLevel = 0; // chief level required to buy this step

    template <class V>
    void Reflect(V& v) {
        v("PlayerUpgradeType", PlayerUpgradeType);
        v("Level", Level);
        v("Ability", Ability);
        v("PriceType", PriceType);
        v("Price", Price);
        v("Exp", Exp);
        v("NeedExp", NeedExp);
        v("NeedLevel", NeedLevel);
    }
};

// One crew upgrade step. AbilityC is also the number of extra crew places the step adds.
struct CrewUpgradeData {
    ::chiefdom::CrewType CrewType = ::chiefdom::CrewType::None;
    std::int32_t Level = 0;
    ::chiefdom::PriceType PriceType = ::chiefdom::PriceType::None;
    std::int32_t Price = 0;
    CrewAbilityType AbilityTypeA = CrewAbilityType::None;
    float AbilityA = 0.0f;
    CrewAbilityType AbilityTypeB = CrewAbilityType::None;
    float AbilityB = 0.0f;
    CrewAbilityType AbilityTypeC = CrewAbilityType::None;
    float AbilityC = 0.0f;

    template <class V>
    void Reflect(V& v) {
        v("CrewType", CrewType);
        v("Level", Level);
        v("PriceType", PriceType);
        v("Price", Price);
        v("AbilityTypeA", AbilityTypeA);
        v("AbilityA", AbilityA);
        v("AbilityTypeB", AbilityTypeB);
        v("AbilityB", AbilityB);
        v("AbilityTypeC", AbilityTypeC);
        v("AbilityC", AbilityC);
    }
};

// One chief level: the experience band MinExp..MaxExp, compared with stored experience + 1.
struct PlayerLevelData {
    std::int32_t Level = 0;
    std::int32_t MinExp = 0;
    std::int32_t MaxExp = 0;

    template <class V>
    void Reflect(V& v) {
        v("Level", Level);
        v("MinExp", MinExp);
        v("MaxExp", MaxExp);
    }
};

class TableData {
public:
    static constexpr std::string_view kPlayerUpgradeTable = "Table/Table_Forge_Player";
    static constexpr std::string_view kCrewUpgradeTable = "Table/Table_Forge_Crew";
    static constexpr std::string_view kPlayerLevelTable = "Table/Table_Player_Level";

    std::map<PlayerUpgradeType, std::vector<PlayerUpgradeData>> PlayerUpgradeDatas; // file order per type
    std::map<CrewType, std::vector<CrewUpgradeData>> CrewUpgradeDatas;              // file order per type
    std::vector<PlayerLevelData> playerLevelDatas;                                   // file order

    // Replaces the tables with those of <assetDir>/Table/ (empty: the reader's asset folder). A missing
    // table stays empty; a malformed row is logged and skipped.
    void Load(std::string_view assetDir = {});
    void Clear();

    // Row handlers: convert and append rows (none for a missing file). `source` names the file in logs.
    // Each returns the number of rows skipped as malformed.
    int AddPlayerUpgradeRows(const std::optional<CsvRows>& rows, std::string_view source);
    int AddCrewUpgradeRows(const std::optional<CsvRows>& rows, std::string_view source);
    int AddPlayerLevelRows(const std::optional<CsvRows>& rows, std::string_view source);

    // The row of that level; past the end of the type's rows, the highest level's row.
    std::optional<PlayerUpgradeData> GetPlayerUpgradeData(PlayerUpgradeType type, int level) const;
    bool IsMaxLevel(PlayerUpgradeType type, int level) const;
    std::optional<CrewUpgradeData> GetCrewUpgradeData(CrewType crewType, int level) const;
    bool IsCrewMaxLevel(CrewType crewType, int level) const;
    // `_default` plus the truncated AbilityC of every row of the type up to `level`.
    int GetCrewMaxCount(CrewType crewType, int level, int _default) const;

    // Chief levels; `exp` is the stored experience (counted from 0).
    std::optional<PlayerLevelData> GetPlayerLevelData(int exp) const;
    int GetLevel(int exp) const; // 1 when no band holds the experience
    bool IsPlayerMaxLevel(int exp) const;
    int GetPlayerLastLevel(int exp) const;
    std::optional<PlayerLevelData> GetPlayerLastLevelData(int exp) const;
};

} // namespace chiefdom
