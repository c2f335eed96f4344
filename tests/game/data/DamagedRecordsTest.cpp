// Stored records whose numbers cannot have come from play: each is kept aside under its .corrupt key, named
// in one log line with its key and field, and the damaged field reads as its first-run value. Nothing wraps,
// no gold is minted, and what the record holds besides stays.
#include "game/data/UserDataManager.h"

#include "engine/assets/Resources.h"
#include "engine/platform/Log.h"
#include "game/data/GameConfigManager.h"
#include "game/data/SaveTestSupport.h"
#include "game/data/TableDataManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace chiefdom {
namespace {

// The tables and the tuning must exist before any user data is loaded, because loading checks
// stored numbers against them. They live in this fixture's world, yet they also set the limits for
// user data loaded into a separate World, as the table-driven test below does.
class DamagedRecordsTest : public testing::Test {
protected:
    void SetUp() override {
        auto memory = std::make_unique<MemorySettingsStore>();
        // The raw pointer is taken before ownership moves to the global settings, and it is valid
        // only until TearDown replaces the store.
        store = memory.get();
        SetSettingsStore(std::move(memory));
        // The shipped tables (20 chief levels, 10 crew levels) and crew places of the shipped tuning.
        world.CreateGameObject("TableDataManager").AddComponent<TableDataManager>().Load(nullptr);
        GameConfigManager& config = world.CreateGameObject("GameConfigManager").AddComponent<GameConfigManager>();
        // These capacities are the limits for stored crew counts: 4 Axe is one too many and counts
        // as damage, while 3, 3 and 2 load as stored in the edge test.
        config.MaxCount_AxeCrew = 3;
        config.MaxCount_SpearCrew = 3;
        config.MaxCount_RideCrew = 2;
    }
    void TearDown() override { SetSettingsStore(nullptr); }

    World world;
    SettingsStore* store = nullptr;
};

// The values come in as JSON text, not as numbers, so a case can store what an int could not
// carry: "1e12", "3000000000" or a quoted "500". Teeth and area default to 7 and 2, which differ
// from the first-run values, so a case can see that undamaged fields were kept.
std::string Wallet(const std::string& gold, const std::string& teeth = "7", const std::string& area = "2") {
    return R"({"playArea":)" + area + R"(,"stageLoop":0,"gold":)" + gold + R"(,"meat":0,"teeth":)" + teeth +
           R"(,"gem":0})";
}

// One row describes one record with exactly one damaged field, since the loop expects a single log
// line for the record and looks for that field's name in it. Inside a list the field is a path
// with an index counted from 0, so "WeaponDatas/1" is the second weapon.
struct BadRecord {
    const char* what;
    const char* key;
    std::string stored; // as JSON; the wallet is encrypted before it is stored
    const char* field;  // named in the log line
    std::function<void(const UserDataManager&)> expect;
};

TEST_F(DamagedRecordsTest, EachIsKeptAsideNamedOnceAndReadAsItsFirstRunValue) {
    using U = const UserDataManager&;
    // The sizes are chosen so that a plain cut to 32 bits would show. 3000000000 would become
    // -1294967296, and -3000000000 would become 1294967296, a fortune out of nothing. 4294967296
    // would become 0, which looks like an ordinary number.
    const BadRecord cases[] = {
        {"gold past int", "GameData", Wallet("3000000000"), "gold",
         [](U u) { EXPECT_EQ(u.Gold(), 0); EXPECT_EQ(u.Teeth(), 7); EXPECT_EQ(u.PlayArea(), 2); }},
        {"gold below int", "GameData", Wallet("-3000000000"), "gold", [](U u) { EXPECT_EQ(u.Gold(), 0); }},
        {"gold as 1e12", "GameData", Wallet("1e12"), "gold", [](U u) { EXPECT_EQ(u.Gold(), 0); }},
        {"negative gold", "GameData", Wallet("-5"), "gold", [](U u) { EXPECT_EQ(u.Gold(), 0); }},
        {"gold as text", "GameData", Wallet("\"500\""), "gold", [](U u) { EXPECT_EQ(u.Gold(), 0); }},
        {"negative teeth", "GameData", Wallet("40", "-1"), "teeth",
         [](U u) { EXPECT_EQ(u.Gold(), 40); EXPECT_EQ(u.Teeth(), 0); }},
        {"area 0", "GameData", Wallet("40", "7", "0"), "playArea",
         [](U u) { EXPECT_EQ(u.PlayArea(), 1); EXPECT_EQ(u.Gold(), 40); }},
        {"experience as text", "Player", R"({"exp":"x"})", "exp", [](U u) { EXPECT_EQ(u.Exp(), 0); }},
        {"negative experience", "Player", R"({"exp":-20})", "exp", [](U u) { EXPECT_EQ(u.Exp(), 0); }},
        {"chief level past the table", "PlayerUpgradeData",
         R"({"hpLevel":2147483647,"damageLevel":3,"speedLevel":2,"carryLevel":1})", "hpLevel",
         [](U u) {
             // Only the damaged level returns to 1. Damage, stored as 3 in the same record, keeps
             // its value, so the repair works field by field and not on the whole record.
             EXPECT_EQ(u.GetPlayerUpgradeDataLevel(PlayerUpgradeType::Hp), 1);
             EXPECT_EQ(u.GetPlayerUpgradeDataLevel(PlayerUpgradeType::Damage), 3);
         }},
        {"chief level 21 of 20", "PlayerUpgradeData",
         R"({"hpLevel":2,"damageLevel":21,"speedLevel":2,"carryLevel":1})", "damageLevel",
         [](U u) { EXPECT_EQ(u.GetPlayerUpgradeDataLevel(PlayerUpgradeType::Damage), 1); }},
        {"chief level 0", "PlayerUpgradeData", R"({"hpLevel":2,"damageLevel":3,"speedLevel":0,"carryLevel":1})",
         "speedLevel", [](U u) { EXPECT_EQ(u.GetPlayerUpgradeDataLevel(PlayerUpgradeType::Speed), 1); }},
        {"negative chief level", "PlayerUpgradeData",
         R"({"hpLevel":2,"damageLevel":3,"speedLevel":2,"carryLevel":-4})", "carryLevel",
         [](U u) { EXPECT_EQ(u.GetPlayerUpgradeDataLevel(PlayerUpgradeType::Carry), 1); }},
        {"crew level past the table", "CrewUpgradeData", R"({"axeLevel":11,"spearLevel":2,"rideLevel":1})",
         "axeLevel",
         [](U u) {
             // 11 is one past the ten crew levels. It is read as 1, not lowered to 10, and the
             // Spear level beside it stays.
             EXPECT_EQ(u.GetCrewUpgradeDataLevel(CrewType::Axe), 1);
             EXPECT_EQ(u.GetCrewUpgradeDataLevel(CrewType::Spear), 2);
         }},
        {"crew level as text", "CrewUpgradeData", R"({"axeLevel":2,"spearLevel":"2","rideLevel":1})", "spearLevel",
         [](U u) { EXPECT_EQ(u.GetCrewUpgradeDataLevel(CrewType::Spear), 1); }},
        {"crew level 0", "CrewUpgradeData", R"({"axeLevel":2,"spearLevel":2,"rideLevel":0})", "rideLevel",
         [](U u) { EXPECT_EQ(u.GetCrewUpgradeDataLevel(CrewType::Ride), 1); }},
        {"more crew than places", "CrewData", R"({"axeCrewCount":4,"spearCrewCount":1,"rideCrewCount":0})",
         "axeCrewCount",
         [](U u) {
             // With three Axe places a stored 4 reads as 0 and is not trimmed to 3: a number that
             // is out of range says nothing reliable about the real count.
             EXPECT_EQ(u.GetCrewCount(CrewType::Axe), 0);
             EXPECT_EQ(u.GetCrewCount(CrewType::Spear), 1);
         }},
        {"negative crew", "CrewData", R"({"axeCrewCount":1,"spearCrewCount":-1,"rideCrewCount":0})",
         "spearCrewCount", [](U u) { EXPECT_EQ(u.GetCrewCount(CrewType::Spear), 0); }},
        {"crew past int", "CrewData", R"({"axeCrewCount":1,"spearCrewCount":0,"rideCrewCount":2147483648})",
         "rideCrewCount", [](U u) { EXPECT_EQ(u.GetCrewCount(CrewType::Ride), 0); }},
        {"a remainder as text", "BuildRemainData",
         R"({"AreaBuildRemainDatas":[{"areaNo":1,"id":1,"buildType":1,"remainCount":"50"},)"
         R"({"areaNo":1,"id":1,"buildType":2,"remainCount":12}]})",
         "AreaBuildRemainDatas/0/remainCount",
         [](U u) {
             EXPECT_FALSE(u.GetBuildRemainData(BuildType::House, 1, 1)) << "the entry is left out, not read as 0";
             const auto forge = u.GetBuildRemainData(BuildType::Forge, 1, 1);
             // The assertion leaves the lambda if the entry is missing, so the line after it
             // cannot read an empty optional.
             ASSERT_TRUE(forge.has_value());
             EXPECT_EQ(forge->remainCount, 12);
         }},
        {"a site of no kind", "BuildingData",
         R"({"AreaBuildingDatas":[{"areaNo":1,"id":1,"buildType":99},{"areaNo":1,"id":1,"buildType":1}]})",
         "AreaBuildingDatas/0/buildType",
         [](U u) {
             // Kind 99 matches no building, so that entry is dropped. The second entry has the
             // same area and id but a valid kind, and it must survive alone.
             EXPECT_EQ(u.areaBuildingSaveData().AreaBuildingDatas.size(), 1u);
             EXPECT_TRUE(u.IsBuildingData(1, 1, BuildType::House));
         }},
        {"a group of no kind", "ABTestData", R"({"abMode":7})", "abMode",
         [](U u) { EXPECT_EQ(u.ABTest(), ABMode::Default); }},
        {"a weapon past int", "WeaponData", R"({"WeaponDatas":[1,4294967296]})", "WeaponDatas/1",
         [](U u) { EXPECT_EQ(u.weaponSaveData().WeaponDatas, std::vector<int>{1}); }},
    };
    // The cases share one store and run in order, each starting from an emptied store and a fresh
    // World, so user data is loaded anew every time.
    for (const BadRecord& c : cases) {
        SCOPED_TRACE(c.what);
        // This also removes the .corrupt copy left by the case before, which could otherwise
        // satisfy or confuse the checks of the next one.
        store->DeleteAll();
        // The key is turned into a std::string because comparing two char pointers would compare
        // addresses. The text is kept in a variable since the copy put aside must equal what was
        // stored, which for the wallet is the encrypted form.
        const std::string stored = std::string(c.key) == "GameData" ? test::EncryptWallet(c.stored) : c.stored;
        store->SetString(c.key, stored);
        // The capture has to be in place before the load, because the line about the damaged
        // record is written while loading.
        LogCapture log;
        World session;
        UserDataManager& user = test::LoadedUserDataManager(session);
        c.expect(user);
        EXPECT_EQ(store->GetString(std::string(c.key) + ".corrupt"), stored);
        EXPECT_EQ(log.Count(std::string("Save record \"") + c.key + "\""), 1u);
        // Find gives the position of the line, and a negative one means there is none. The
        // assertion guards the indexing below; when it fails it ends the whole test, so the
        // remaining cases do not run.
        const long line = log.Find(std::string("Save record \"") + c.key + "\"");
        ASSERT_GE(line, 0);
        EXPECT_NE(log.lines()[line].text.find(std::string("field \"") + c.field + "\""), std::string::npos)
            << log.lines()[line].text;
        EXPECT_NE(log.lines()[line].text.find(std::string(c.key) + ".corrupt"), std::string::npos);
    }
}

// The counterpart of the damage cases: every number sits exactly on a limit, such as level 20 of
// 20, crew level 10 of 10 and gold at the largest int. A check written with the wrong comparison,
// off by one, would fail here.
TEST_F(DamagedRecordsTest, InRangeValuesAtTheEdgesLoadAsStored) {
    store->SetString("GameData", test::EncryptWallet(Wallet("2147483647", "0", "1")));
    store->SetString("PlayerUpgradeData", R"({"hpLevel":20,"damageLevel":1,"speedLevel":20,"carryLevel":1})");
    store->SetString("CrewUpgradeData", R"({"axeLevel":10,"spearLevel":1,"rideLevel":1})");
    store->SetString("CrewData", R"({"axeCrewCount":3,"spearCrewCount":3,"rideCrewCount":2})");
    LogCapture log;
    UserDataManager& user = test::LoadedUserDataManager(world);
    EXPECT_EQ(user.Gold(), 2147483647);
    EXPECT_EQ(user.GetPlayerUpgradeDataLevel(PlayerUpgradeType::Hp), 20);
    EXPECT_EQ(user.GetCrewUpgradeDataLevel(CrewType::Axe), 10);
    EXPECT_EQ(user.GetCrewCount(CrewType::Ride), 2);
    EXPECT_FALSE(log.Contains("damaged"));
    // All keys are searched, not only the four stored above, so a copy put aside for any other
    // record would be caught as well.
    for (const std::string& key : store->Keys()) EXPECT_EQ(key.find(".corrupt"), std::string::npos) << key;
}

TEST(DamagedRecordsWithoutTables, LevelsAtTheTopOfIntDoNotWrapWhenRaised) {
    // Without tables to compare with, a stored level is only known to be at least 1.
    SetSettingsStore(std::make_unique<MemorySettingsStore>());
    // This is a plain TEST and not part of the fixture, so no tables or tuning are set up and the
    // stored 2147483647 is accepted on load.
    World bare;
    Settings().SetString("PlayerUpgradeData",
                         R"({"hpLevel":2147483647,"damageLevel":1,"speedLevel":1,"carryLevel":1})");
    Settings().SetString("CrewUpgradeData", R"({"axeLevel":2147483647,"spearLevel":1,"rideLevel":1})");
    UserDataManager& user = test::LoadedUserDataManager(bare);
    // Adding 1 to the largest int is undefined behaviour in C++. Each raise must leave the level
    // where it is, which the two expectations check.
    user.SetPlayerUpgrade(PlayerUpgradeType::Hp);
    user.SetCrewUpgrade(CrewType::Axe);
    EXPECT_EQ(user.GetPlayerUpgradeDataLevel(PlayerUpgradeType::Hp), 2147483647);
    EXPECT_EQ(user.GetCrewUpgradeDataLevel(CrewType::Axe), 2147483647);
    // Without a fixture there is no TearDown, so the store is dropped by hand. Only EXPECT checks
    // stand above; a failing ASSERT would return early and leave the store in place for later
    // tests.
    SetSettingsStore(nullptr);
}

} // namespace
} // namespace chiefdom
