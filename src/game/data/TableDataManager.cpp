/*
 * Loads the tables with one reader call each, reports completion once, and answers the lookups
 * that depend on the stored experience. Load queues the loaders, each loader's callback converts
 * its rows and calls LoadDone, and the last of them runs the finish callback.
 */
#include "game/data/TableDataManager.h"

#include "engine/assets/Serialize.h"
#include "game/data/CSVReader.h"
#include "game/data/UserDataManager.h"

#include <string>

namespace chiefdom {

CHIEFDOM_COMPONENT(TableDataManager);

namespace {
// Without a user data manager the chief counts as having no experience, so the lookups still
// answer.
int StoredExp() {
    UserDataManager* user = UserDataManager::instance();
    return user ? user->Exp() : 0;
}
} // namespace

void TableDataManager::Load(std::function<void()> finish) {
    LoadFinish = std::move(finish);
    tableData.Clear();
    loadList.clear();
    loadList.push_back([this] {
        CSVReader::ReadTable(TableData::kPlayerUpgradeTable, [this](std::optional<CsvRows> rows) {
            tableData.AddPlayerUpgradeRows(rows, CSVReader::TablePath(TableData::kPlayerUpgradeTable).string());
            LoadDone();
        });
    });
    loadList.push_back([this] {
        CSVReader::ReadTable(TableData::kCrewUpgradeTable, [this](std::optional<CsvRows> rows) {
            tableData.AddCrewUpgradeRows(rows, CSVReader::TablePath(TableData::kCrewUpgradeTable).string());
            LoadDone();
        });
    });
    loadList.push_back([this] {
        CSVReader::ReadTable(TableData::kPlayerLevelTable, [this](std::optional<CsvRows> rows) {
            tableData.AddPlayerLevelRows(rows, CSVReader::TablePath(TableData::kPlayerLevelTable).string());
            LoadDone();
        });
    });
    // Set before any loader runs: LoadDone counts down from it, so a read that completes at once
    // still finds the full count.
    loadCount = static_cast<int>(loadList.size());
    // A copy: a loader's completion may start the next boot step, which must not find the list being walked.
    const auto loaders = loadList;
    for (const auto& loader : loaders) loader();
}

void TableDataManager::LoadDone() {
    if (--loadCount != 0) return;
    if (LoadFinish) {
        // Moved out and cleared before the call, so a finish that starts another Load does not
        // have its new callback wiped.
        auto finish = std::move(LoadFinish);
        LoadFinish = nullptr;
        finish();
    }
}

bool TableDataManager::IsPlayerMaxLevel() const { return tableData.IsPlayerMaxLevel(StoredExp()); }

int TableDataManager::GetPlayerLastLevel() const { return tableData.GetPlayerLastLevel(StoredExp()); }

std::optional<PlayerLevelData> TableDataManager::GetPlayerLastLevelData() const {
    return tableData.GetPlayerLastLevelData(StoredExp());
}

} // namespace chiefdom
