// The tuning sheet and the resource catalogue: their lookups, and that the scene can author every field.
#include "game/data/GameConfigManager.h"
#include "game/data/ResourcesManager.h"

#include "engine/assets/Serialize.h"
#include "game/data/CSVReader.h"
#include "game/data/SaveTestSupport.h"
#include "game/data/TableDataManager.h"
#include "game/data/TempFiles.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace chiefdom {
namespace {

// Reads authored fields the way a template's component entry is read; returns the number of load errors.
int Author(Component& component, const char* typeName, const nlohmann::json& fields) {
    // The reader is picked by type name alone, so the caller must pass a component of that very
    // type. A name the registry does not hold gives -1, which fails both the check for 0 errors
    // and the check for more than 0, so a test cannot pass because its type name is wrong.
    const ComponentTypeInfo* info = ComponentRegistry::Find(typeName);
    if (!info) return -1;
    LoadContext ctx;
    ctx.file = "test";
    info->read(component, fields, ctx);
    return ctx.errors;
}

// The settings store is global to the process, so each test gets its own in-memory one and drops
// it afterwards. World is a member and is destroyed after TearDown, when the store has already
// been taken away.
class GameConfigManagerTest : public testing::Test {
protected:
    void SetUp() override { SetSettingsStore(std::make_unique<MemorySettingsStore>()); }
    void TearDown() override { SetSettingsStore(nullptr); }
    World world;
};

// Axe starts from a base of 3 and stands at level 2, so the Summon amounts of rows 1 and 2 count:
// 3 + 0 + 1 = 4. Row 3 lies above the stored level; if it were counted too, the result would be 7.
TEST_F(GameConfigManagerTest, CrewCapacityIsTheBasePlusTheUpgradesUpToTheStoredLevel) {
    GameConfigManager& config = world.CreateGameObject("GameConfigManager").AddComponent<GameConfigManager>();
    config.MaxCount_AxeCrew = 3;
    config.MaxCount_SpearCrew = 2;
    TableDataManager& tables = world.CreateGameObject("TableDataManager").AddComponent<TableDataManager>();
    tables.tableData.AddCrewUpgradeRows(CSVReader::ParseData("CrewType,Level,PriceType,Price,AbilityTypeA,AbilityA,"
                                                             "AbilityTypeB,AbilityB,AbilityTypeC,AbilityC\n"
                                                             "Axe,1,Gold,0,None,0,None,0,Summon,0\n"
                                                             "Axe,2,Gold,5,None,0,None,0,Summon,1\n"
                                                             "Axe,3,Gold,9,None,0,None,0,Summon,3\n"),
                                        "test");
    // The store is empty, so the crew levels start at 1 and a single raise brings Axe to 2. That
    // is one short of the last row, which lets the test tell "up to the stored level" from "all
    // rows".
    UserDataManager& user = test::LoadedUserDataManager(world);
    user.SetCrewUpgrade(CrewType::Axe); // level 2

    EXPECT_EQ(config.GetMaxCrewCount(CrewType::Axe), 4);
    EXPECT_EQ(config.GetMaxCrewCount(CrewType::Spear), 2); // no table rows: the base
    // Ride is a real crew type whose base was not set here, so its 0 is the default. Fire and None
    // must also give 0 rather than borrow another crew's count.
    EXPECT_EQ(config.GetMaxCrewCount(CrewType::Ride), 0);
    EXPECT_EQ(config.GetMaxCrewCount(CrewType::Fire), 0);
    EXPECT_EQ(config.GetMaxCrewCount(CrewType::None), 0);
}

TEST_F(GameConfigManagerTest, DefaultsAndAuthoredFields) {
    GameConfigManager& config = world.CreateGameObject("GameConfigManager").AddComponent<GameConfigManager>();
    // Defaults have to be read before Author runs, because the same object is filled in below. The
    // two heights start equal and not at zero, unlike the other two fields checked.
    EXPECT_EQ(config.MinHeight, 4.0f);
    EXPECT_EQ(config.MaxHeight, 4.0f);
    EXPECT_EQ(config.ChangeMeatToGoldCount, 0);
    EXPECT_EQ(config.BulletSpeed, 0.0f);

    // Whole numbers such as 6 or 2 are given to float fields on purpose, since scenes may write
    // them that way. Each name must match a registered field: a renamed field would raise the
    // error count above 0 and fail the assertion after this table.
    const nlohmann::json fields = {
        {"ChangeMeatToGoldCount", 3}, {"HouseEnterStopTime", 0.5}, {"BuildEnterStopTime", 0.3},
        {"CrewLoadTime", 1.5}, {"CrewLoadWaitTime", 0.4}, {"CrewNextLoadWaitTime", 0.2},
        {"MaxCount_AxeCrew", 5}, {"MaxCount_SpearCrew", 4}, {"MaxCount_RideCrew", 2},
        {"MoveSpeed_SpearCrew", 6}, {"MoveSpeed_AxeCrew", 6.5}, {"MoveSpeed_RideCrew", 8},
        {"ShowForgeUIWaitTime", 0.6}, {"RecoveryStartWaitTime", 3}, {"RecoveryWaitTime", 1},
        {"HPRecovery", 5}, {"PortalWaitTime", 1.2}, {"BulletSpeed", 1.8}, {"MinHeight", 2}, {"MaxHeight", 6},
        {"ShowMoveUIWaitTime", 4}};
    ASSERT_EQ(Author(config, "GameConfigManager", fields), 0);
    EXPECT_EQ(config.ChangeMeatToGoldCount, 3);
    EXPECT_EQ(config.MaxCount_RideCrew, 2);
    // The JSON holds 1.8 as a double while the field is a float, so the comparison allows for
    // rounding.
    EXPECT_FLOAT_EQ(config.BulletSpeed, 1.8f);
    EXPECT_FLOAT_EQ(config.MinHeight, 2.0f);
    EXPECT_FLOAT_EQ(config.ShowMoveUIWaitTime, 4.0f);
    EXPECT_GT(Author(config, "GameConfigManager", {{"MaxCount_Crew", 1}}), 0); // misspelt names are errors
}

// Asset root and resource cache are shared by the whole process, so the fixture swaps in a scratch
// folder and puts the normal asset folder back at the end. The cache is cleared on both sides;
// otherwise a template loaded under one root could be served under the other.
class ResourcesManagerTest : public testing::Test {
protected:
    void SetUp() override {
        // Each file holds just a name, for example {"name": "Meat"} in Resources/Test/Meat.json.
        // The tests refer to it as "Test/Meat", without the Resources folder and the extension.
        for (const char* name : {"Meat", "Spearman", "Stone", "Panel"})
            assets.Write(std::string("Resources/Test/") + name + ".json", std::string(R"({"name": ")") + name + "\"}");
        Assets::SetRoot(assets.path().string());
        Resources::ClearCache();
        // The world owns the component; this pointer is only borrowed and lasts as long as the
        // world does.
        resources = &world.CreateGameObject("ResourcesManager").AddComponent<ResourcesManager>();
    }
    void TearDown() override {
        Resources::ClearCache();
        Assets::SetRoot(CHIEFDOM_ASSET_DIR);
    }
    test::TempDir assets;
    World world;
    ResourcesManager* resources = nullptr;
};

TEST_F(ResourcesManagerTest, LevelBadgesFallBackToTheHighestLevelBelow) {
    // The list is out of order, has level 5 twice and has an empty badge at level 8. For level 7
    // the highest level not above it is 5, and the later of the two entries wins, giving badge5b.
    // Level 8 gives the same, because an entry without a badge is passed over.
    resources->playerLevelResList = {{1, "badge1"}, {5, "badge5"}, {10, "badge10"}, {5, "badge5b"}, {8, ""}};
    struct Case {
        int level;
        const char* badge;
    };
    // Levels 0 and -3 lie below the first badge and give an empty name. The largest int is
    // included because a lookup that computed level + 1 would overflow there.
    for (const Case& c : {Case{7, "badge5b"}, Case{0, ""}, Case{-3, ""}, Case{12, "badge10"}, Case{1, "badge1"},
                          Case{8, "badge5b"}, Case{std::numeric_limits<int>::max(), "badge10"}}) {
        SCOPED_TRACE(c.level);
        EXPECT_EQ(resources->GetPlayerLevelIcon(c.level), c.badge);
    }
    resources->playerLevelResList = {{0, "zero"}};
    EXPECT_EQ(resources->GetPlayerLevelIcon(3), ""); // level 0 is never a badge level
}

TEST_F(ResourcesManagerTest, CrewBadgesScanEveryListOfTheType) {
    // Axe has two lists with Spear between them, so a lookup that stopped at the first match would
    // miss axe3. At level 9 the answer is axe4 from the earlier list: the higher level decides,
    // not the later list.
    resources->crewLevelResList = {
        {CrewType::Axe, {{1, "axe1"}, {4, "axe4"}}},
        {CrewType::Spear, {{1, "spear1"}, {3, "spear3"}}},
        {CrewType::Axe, {{3, "axe3"}}},
    };
    EXPECT_EQ(resources->GetCrewLevelIcon(CrewType::Axe, 3), "axe3");
    EXPECT_EQ(resources->GetCrewLevelIcon(CrewType::Axe, 9), "axe4");
    EXPECT_EQ(resources->GetCrewLevelIcon(CrewType::Spear, 2), "spear1");
    EXPECT_EQ(resources->GetCrewLevelIcon(CrewType::Ride, 2), "");
}

TEST_F(ResourcesManagerTest, CatalogueLookupsTakeTheFirstEntryOrNone) {
    // The doubled braces around the entries matter: the outer pair makes an array, the inner one
    // an object. Meat is listed twice, the second time with a null item and another icon, so the
    // checks below show that the first entry answers for both icon and item.
    const nlohmann::json fields = {
        {"itemDropResList",
         {{{"itemType", "Meat"}, {"item", "Test/Meat"}, {"itemIcon", "meat"}},
          {{"itemType", "Meat"}, {"item", nullptr}, {"itemIcon", "meat2"}}}},
        {"crewResList", {{{"crewType", "Spear"}, {"crewIcon", "spear"}, {"crew", "Test/Spearman"}}}},
        {"buildPriceResList", {{{"priceType", "Gold"}, {"icon", "coin"}}}},
        {"weaponResList", {{{"weaponType", "Stone"}, {"weaponIcon", "stone"}, {"weapon", "Test/Stone"}}}},
        {"priceTypeResList", {{{"priceType", "Teeth"}, {"priceIcon", "tooth"}}}},
        {"playerLevelResList", {{{"level", 1}, {"playerIcon", "chief1"}}}},
        {"crewLevelResList", {{{"crewType", "Axe"}, {"crewLevelIcon", {{{"level", 1}, {"crewIcon", "axe1"}}}}}}},
        {"uiCrewLoadInfo", "Test/Panel"}, {"crewPosInfo", "Test/Panel"}, {"uiPortalInfo", nullptr},
        {"dinoTargetWarning", "Test/Panel"}};
    ASSERT_EQ(Author(*resources, "ResourcesManager", fields), 0);

    EXPECT_EQ(resources->GetItemDropIcon(ItemType::Meat), "meat");
    EXPECT_EQ(resources->GetItemDropObj(ItemType::Meat).path(), "Test/Meat");
    EXPECT_TRUE(resources->GetItemDropObj(ItemType::Meat));
    EXPECT_EQ(resources->GetItemDropIcon(ItemType::Gold), "");
    // A type without an entry yields an empty reference that tests false, the same as
    // uiPortalInfo, which was authored as null. Callers can therefore check both cases in one way.
    EXPECT_FALSE(resources->GetItemDropObj(ItemType::Teeth));
    EXPECT_EQ(resources->GetCrewIcon(CrewType::Spear), "spear");
    EXPECT_EQ(resources->GetCrew(CrewType::Spear).path(), "Test/Spearman");
    EXPECT_FALSE(resources->GetCrew(CrewType::Axe));
    EXPECT_EQ(resources->GetBuildPriceIcon(PriceType::Gold), "coin");
    EXPECT_EQ(resources->GetBuildPriceIcon(PriceType::Meat), "");
    EXPECT_EQ(resources->GetPriceIcon(PriceType::Teeth), "tooth");
    EXPECT_EQ(resources->GetWeapon(WeaponType::Stone).path(), "Test/Stone");
    EXPECT_FALSE(resources->GetWeapon(WeaponType::Fire));
    // The authored badge lists follow the same fallback as lists set in code: only level 1 exists,
    // so levels 3 and 2 both get its badge.
    EXPECT_EQ(resources->GetPlayerLevelIcon(3), "chief1");
    EXPECT_EQ(resources->GetCrewLevelIcon(CrewType::Axe, 2), "axe1");
    EXPECT_TRUE(resources->uiCrewLoadInfo);
    EXPECT_FALSE(resources->uiPortalInfo);
    EXPECT_EQ(resources->dinoTargetWarning.path(), "Test/Panel");
}

} // namespace
} // namespace chiefdom
