// The table manager's boot step and its lookups over the shipped table format.
#include "game/data/TableDataManager.h"

#include "game/data/CSVReader.h"

#include "engine/assets/Resources.h"
#include "engine/platform/Log.h"
#include "engine/platform/SettingsStore.h"
#include "game/data/SaveTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace chiefdom {
namespace {

class TableDataManagerTest : public testing::Test {
protected:
    // The in-memory store goes in before a test loads user data, so stored experience starts empty
    // in each test.
    void SetUp() override {
        SetSettingsStore(std::make_unique<MemorySettingsStore>());
        Assets::SetRoot(std::string(CHIEFDOM_TEST_DATA) + "/csv/tables");
        tables = &world.CreateGameObject("TableDataManager").AddComponent<TableDataManager>();
    }
    // Asset root and settings store are set outside the fixture, so they are put back here;
    // otherwise a later test would read the fixture tables.
    void TearDown() override {
        Assets::SetRoot(CHIEFDOM_ASSET_DIR);
        SetSettingsStore(nullptr);
    }

    World world;
    TableDataManager* tables = nullptr;
};

TEST_F(TableDataManagerTest, LoadFillsTheThreeTablesThenFinishesOnce) {
    int finished = 0;
    // Starts at -1 so that a 0 can only have been written by the callback.
    int outstandingAtFinish = -1;
    // The callback samples loadCount while it runs, which shows the count is already down to zero
    // at that moment. The checks follow Load directly, with no world step, so the callback has to
    // run before Load returns.
    tables->Load([&] {
        ++finished;
        outstandingAtFinish = tables->loadCount;
    });
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(outstandingAtFinish, 0);
    EXPECT_EQ(tables->loadList.size(), 3u);
    EXPECT_EQ(tables->tableData.PlayerUpgradeDatas.at(PlayerUpgradeType::Hp).size(), 3u);
    EXPECT_EQ(tables->tableData.CrewUpgradeDatas.at(CrewType::Axe).size(), 4u);
    EXPECT_EQ(tables->tableData.playerLevelDatas.size(), 2u);

    // Loading again replaces the rows instead of adding to them.
    tables->Load(nullptr);
    EXPECT_EQ(tables->tableData.PlayerUpgradeDatas.at(PlayerUpgradeType::Hp).size(), 3u);
    EXPECT_EQ(tables->tableData.playerLevelDatas.size(), 2u);
}

TEST_F(TableDataManagerTest, TheTablesAreReadThroughOneReaderThatOutlivesSceneLoads) {
    struct Case {
        const char* what;
        bool authored; // the scene carries a reader of its own
    };
    const Case cases[] = {{"created on first use", false}, {"the scene's own reader", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh World. In the second case instance() must be the authored reader,
        // not the one created during the first case.
        World scene;
        CSVReader* authored = c.authored ? &scene.CreateGameObject("Reader").AddComponent<CSVReader>() : nullptr;
        TableDataManager& manager = scene.CreateGameObject("TableDataManager").AddComponent<TableDataManager>();
        manager.Load(nullptr);
        manager.Load(nullptr);
        EXPECT_EQ(manager.tableData.playerLevelDatas.size(), 2u) << "the rows came through the reader";

        auto readers = scene.FindObjectsOfType<CSVReader>();
        ASSERT_EQ(readers.size(), 1u) << "one reader, however often the tables are read";
        EXPECT_EQ(CSVReader::instance(), readers[0]);
        if (authored) {
            EXPECT_EQ(readers[0], authored);
        } else {
            EXPECT_EQ(readers[0]->gameObject().name, "CSVReader");
        }
        // Holds for both cases: an authored reader has to be kept across scene loads just like a
        // created one.
        EXPECT_TRUE(IsDontDestroyOnLoad(readers[0]->gameObject()));
    }
}

TEST_F(TableDataManagerTest, MissingTablesLeaveEmptyTablesAndTheBootGoesOn) {
    Assets::SetRoot(std::string(CHIEFDOM_TEST_DATA) + "/csv/no-such-folder");
    LogCapture log;
    int finished = 0;
    tables->Load([&] { ++finished; });
    EXPECT_EQ(finished, 1);
    // One message per table: a missing file does not stop the other two from being tried.
    EXPECT_EQ(log.Count("no file"), 3u);
    EXPECT_TRUE(tables->tableData.PlayerUpgradeDatas.empty());
    EXPECT_FALSE(tables->GetPlayerUpgradeData(PlayerUpgradeType::Hp, 1).has_value());
    EXPECT_EQ(tables->GetLevel(5), 1);
}

TEST_F(TableDataManagerTest, LookupsAnswerFromTheLoadedRows) {
    tables->Load(nullptr);
    // Level 99 has no row, so the lookup answers with the top one, level 3.
    ASSERT_TRUE(tables->GetPlayerUpgradeData(PlayerUpgradeType::Hp, 99).has_value());
    EXPECT_EQ(tables->GetPlayerUpgradeData(PlayerUpgradeType::Hp, 99)->Level, 3);
    EXPECT_TRUE(tables->IsMaxLevel(PlayerUpgradeType::Hp, 3));
    EXPECT_FALSE(tables->IsMaxLevel(PlayerUpgradeType::Hp, 2));
    EXPECT_EQ(tables->GetCrewUpgradeData(CrewType::Spear, 2)->Price, 25);
    EXPECT_TRUE(tables->IsCrewMaxLevel(CrewType::Axe, 4));
    // AbilityC of levels 1 to 3 is 0, 1 and 1.9, truncated to 0 + 1 + 1, and added to the base of
    // 5 gives 7.
    EXPECT_EQ(tables->GetCrewMaxCount(CrewType::Axe, 3, 5), 7);
    // Bands are compared with experience + 1: 10 counts as 11 and opens band 2, while 9 counts as
    // 10 and stays in band 1.
    EXPECT_EQ(tables->GetPlayerLevelData(10)->Level, 2);
    EXPECT_EQ(tables->GetLevel(9), 1);
}

TEST_F(TableDataManagerTest, ChiefLevelQuestionsUseTheStoredExperience) {
    tables->Load(nullptr);
    // The level questions below take no experience argument, so the user data must be loaded
    // before they are asked.
    UserDataManager& user = test::LoadedUserDataManager(world);
    EXPECT_FALSE(tables->IsPlayerMaxLevel());
    EXPECT_EQ(tables->GetPlayerLastLevel(), 1);
    // 0 + 10 is compared as 11, the first value of band 2, which is the top band of this table.
    user.AddPlayerExp(10);
    EXPECT_TRUE(tables->IsPlayerMaxLevel());
    user.AddPlayerExp(20); // 30: past the last band
    EXPECT_EQ(tables->GetPlayerLastLevel(), 2);
    ASSERT_TRUE(tables->GetPlayerLastLevelData().has_value());
    EXPECT_EQ(tables->GetPlayerLastLevelData()->MinExp, 11);
}

} // namespace
} // namespace chiefdom
