#pragma once
// The three upgrade tables, loaded once during boot, and the lookups the chief, the crews, the forge and the
// HUD ask.
#include "game/data/TableData.h"
#include "game/foundation/Singleton.h"

#include <functional>
#include <optional>
#include <vector>

namespace chiefdom {

class TableDataManager : public ComponentSingleton<TableDataManager> {
public:
    // Loads the three tables and runs `finish` once all three have been handled. A missing table stays empty
    // and the boot goes on.
    void Load(std::function<void()> finish) override;

    std::optional<PlayerUpgradeData> GetPlayerUpgradeData(PlayerUpgradeType type, int level) const {
        return tableData.GetPlayerUpgradeData(type, level);
    }
    bool IsMaxLevel(PlayerUpgradeType type, int level) const { return tableData.IsMaxLevel(type, level); }
    std::optional<CrewUpgradeData> GetCrewUpgradeData(CrewType crewType, int level) const {
        return tableData.GetCrewUpgradeData(crewType, level);
    }
    bool IsCrewMaxLevel(CrewType crewType, int level) const { return tableData.IsCrewMaxLevel(crewType, level); }
    int GetCrewMaxCount(CrewType crewType, int level, int _default) const {
        return tableData.GetCrewMaxCount(crewType, level, _default);
    }
    std::optional<PlayerLevelData> GetPlayerLevelData(int exp) const { return tableData.GetPlayerLevelData(exp); }
    int GetLevel(int exp) const { return tableData.GetLevel(exp); }
    // These three read the stored experience (UserDataManager::Exp).
    bool IsPlayerMaxLevel() const;
    int GetPlayerLastLevel() const;
    std::optional<PlayerLevelData> GetPlayerLastLevelData() const;

    // The rows: PlayerUpgradeDatas, CrewUpgradeDatas, playerLevelDatas.
    TableData tableData;

    // Loading state: the table loaders, how many are still outstanding, and the boot's completion callback.
    std::vector<std::function<void()>> loadList;
    int loadCount = 0;
    std::function<void()> LoadFinish;

private:
    void LoadDone();
};

} // namespace chiefdom
