// The stage-progress records: their operations, and every record's way through the SQLite store and back.
#include "game/data/UserDataManager.h"

#include "engine/assets/Serialize.h"
#include "game/data/SaveTestSupport.h"
#include "game/data/TempFiles.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace chiefdom {
namespace {

// The spy store wraps the in-memory one and notes the key of each write, so tests can check how
// often a record is saved as well as what it holds. The store must be set before the user data is
// loaded from it, and the raw pointer ends with TearDown.
class ProgressRecordsTest : public testing::Test {
protected:
    void SetUp() override {
        auto spy = std::make_unique<test::SpyStore>(std::make_unique<MemorySettingsStore>());
        store = spy.get();
        SetSettingsStore(std::move(spy));
        user = &test::LoadedUserDataManager(world);
        // Anything written during loading is forgotten here, so the counts in the tests cover only
        // their own calls.
        store->writes.clear();
    }
    void TearDown() override { SetSettingsStore(nullptr); }

    World world;
    test::SpyStore* store = nullptr;
    UserDataManager* user = nullptr;
};

TEST_F(ProgressRecordsTest, FinishedSitesAreAddedOnceAndWrittenEveryTime) {
    EXPECT_FALSE(user->IsBuildingData(1, 2, BuildType::House));
    // The argument order differs between the calls: this lookup takes the kind first, while the
    // setter and the yes/no check take area, id and kind. Area and id are both ints, so swapping
    // them would still compile.
    EXPECT_FALSE(user->GetBuildingData(BuildType::House, 1, 2).has_value());
    user->SetBuildingData(1, 2, BuildType::House);
    user->SetBuildingData(1, 2, BuildType::House);
    user->SetBuildingData(1, 2, BuildType::Forge);
    EXPECT_TRUE(user->IsBuildingData(1, 2, BuildType::House));
    EXPECT_FALSE(user->IsBuildingData(1, 3, BuildType::House)); // all three parts of the key count
    EXPECT_FALSE(user->IsBuildingData(2, 2, BuildType::House));
    ASSERT_TRUE(user->GetBuildingData(BuildType::Forge, 1, 2).has_value());
    // Three calls give three writes but only two entries: the repeated House is not added again,
    // yet the record is saved anyway.
    EXPECT_EQ(store->writes, (std::vector<std::string>(3, "BuildingData")));
    // The stored text is compared exactly, so the field names, their order and the kind numbers,
    // House as 1 and Forge as 2, are part of the save format. Changing any of them would break
    // existing saves as well as this test.
    EXPECT_EQ(store->GetString("BuildingData"),
              R"({"AreaBuildingDatas":[{"areaNo":1,"id":2,"buildType":1},{"areaNo":1,"id":2,"buildType":2}]})");
}

TEST_F(ProgressRecordsTest, RemainingCountKeepsOneEntryPerSiteWithTheLatestCount) {
    EXPECT_FALSE(user->GetBuildRemainData(BuildType::House, 1, 1).has_value());
    // The second call finds the site by area, id and kind and overwrites 10 with 7. The third has
    // another id and gets its own entry, which makes two in total.
    user->SetBuildRemainData(1, 1, BuildType::House, 10);
    user->SetBuildRemainData(1, 1, BuildType::House, 7);
    user->SetBuildRemainData(1, 2, BuildType::House, 3);
    ASSERT_EQ(user->areaBuildRemainSaveData().AreaBuildRemainDatas.size(), 2u);
    EXPECT_EQ(user->GetBuildRemainData(BuildType::House, 1, 1)->remainCount, 7);
    EXPECT_EQ(user->GetBuildRemainData(BuildType::House, 1, 2)->remainCount, 3);
    EXPECT_EQ(store->GetString("BuildRemainData"),
              R"({"AreaBuildRemainDatas":[{"areaNo":1,"id":1,"buildType":1,"remainCount":7},)"
              R"({"areaNo":1,"id":2,"buildType":1,"remainCount":3}]})");
}

TEST_F(ProgressRecordsTest, UnlockedSitesMatchByAreaAndKindOnly) {
    // The id is stored but plays no part in the match. After (2, 1, House), the call with id 3
    // adds nothing, although it still writes, and a query for id 7 answers true.
    user->SetUnLockBuildingData(2, 1, BuildType::House);
    user->SetUnLockBuildingData(2, 3, BuildType::House); // the area already has an unlocked house
    EXPECT_EQ(user->areaUnLockBuildingSaveData().AreaUnLockBuildingDatas.size(), 1u);
    EXPECT_EQ(store->writes, (std::vector<std::string>(2, "UnLockBuildingData")));
    EXPECT_TRUE(user->IsUnLockBuildingData(2, 7, BuildType::House));
    EXPECT_FALSE(user->IsUnLockBuildingData(2, 1, BuildType::Forge));
    EXPECT_FALSE(user->IsUnLockBuildingData(3, 1, BuildType::House));
}

TEST_F(ProgressRecordsTest, LastBuildHouseIsTheHighestAreaWithAnUnlockedHouseAndAtLeastOne) {
    EXPECT_EQ(user->LastBuildHouse(), 1);
    // The Forge in area 4 must not count, though it is the highest area. Area 3 is then unlocked
    // before area 2, so the answer 3 shows that the highest area wins and not the latest one.
    user->SetUnLockBuildingData(4, 1, BuildType::Forge);
    EXPECT_EQ(user->LastBuildHouse(), 1);
    user->SetUnLockBuildingData(3, 1, BuildType::House);
    user->SetUnLockBuildingData(2, 1, BuildType::House);
    EXPECT_EQ(user->LastBuildHouse(), 3);
}

TEST_F(ProgressRecordsTest, ChiefUpgradesRaiseTheirOwnLevel) {
    struct Case {
        PlayerUpgradeType type;
        const char* stored;
    };
    // The rows build on one another and must stay in this order: each expected text includes the
    // raises of all rows before it. None and Max have no level of their own, so their rows repeat
    // the text of the Carry row.
    const Case cases[] = {
        {PlayerUpgradeType::Speed, R"({"hpLevel":1,"damageLevel":1,"speedLevel":2,"carryLevel":1})"},
        {PlayerUpgradeType::Hp, R"({"hpLevel":2,"damageLevel":1,"speedLevel":2,"carryLevel":1})"},
        {PlayerUpgradeType::Damage, R"({"hpLevel":2,"damageLevel":2,"speedLevel":2,"carryLevel":1})"},
        {PlayerUpgradeType::Carry, R"({"hpLevel":2,"damageLevel":2,"speedLevel":2,"carryLevel":2})"},
        {PlayerUpgradeType::None, R"({"hpLevel":2,"damageLevel":2,"speedLevel":2,"carryLevel":2})"},
        {PlayerUpgradeType::Max, R"({"hpLevel":2,"damageLevel":2,"speedLevel":2,"carryLevel":2})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(EnumName(c.type)));
        user->SetPlayerUpgrade(c.type);
        EXPECT_EQ(store->GetString("PlayerUpgradeData"), c.stored);
    }
    // Six calls give six writes, so None and Max save the record even though they change nothing.
    EXPECT_EQ(store->writes, (std::vector<std::string>(6, "PlayerUpgradeData")));
    user->SetPlayerUpgrade(PlayerUpgradeType::Hp);
    // Hp was raised once in the loop and once more here, from 1 to 3, while Speed stays at 2. A
    // type without a level reads as 1, the same as a level never raised.
    EXPECT_EQ(user->GetPlayerUpgradeDataLevel(PlayerUpgradeType::Hp), 3);
    EXPECT_EQ(user->GetPlayerUpgradeDataLevel(PlayerUpgradeType::Speed), 2);
    EXPECT_EQ(user->GetPlayerUpgradeDataLevel(PlayerUpgradeType::None), 1);
    EXPECT_EQ(user->PlayerUpgradeLevel().size(), 4u);
}

TEST_F(ProgressRecordsTest, CrewUpgradesRaiseTheirOwnLevel) {
    // Ride goes from 1 to 3 in two raises and Axe from 1 to 2, so a raise that landed on the wrong
    // crew would show in the stored text.
    user->SetCrewUpgrade(CrewType::Ride);
    user->SetCrewUpgrade(CrewType::Ride);
    user->SetCrewUpgrade(CrewType::Axe);
    user->SetCrewUpgrade(CrewType::Fire); // not a crew with a level: nothing changes, still written
    EXPECT_EQ(store->GetString("CrewUpgradeData"), R"({"axeLevel":2,"spearLevel":1,"rideLevel":3})");
    EXPECT_EQ(store->writes.size(), 4u);
    EXPECT_EQ(user->GetCrewUpgradeDataLevel(CrewType::Ride), 3);
    EXPECT_EQ(user->GetCrewUpgradeDataLevel(CrewType::Spear), 1);
    EXPECT_EQ(user->GetCrewUpgradeDataLevel(CrewType::Fire), 1);
    EXPECT_EQ(user->GetCrewUpgradeDataLevel(CrewType::None), 1);
}

TEST_F(ProgressRecordsTest, CrewCountsPerTypeAndOtherTypesOnlyRewrite) {
    user->SetCrewData(CrewType::Axe, 2);
    user->SetCrewData(CrewType::Spear, 4);
    user->SetCrewData(CrewType::Ride, 1);
    // None has no count to set, so the 9 must appear nowhere in the record, yet the call still
    // makes the fourth write.
    user->SetCrewData(CrewType::None, 9);
    EXPECT_EQ(store->writes, (std::vector<std::string>(4, "CrewData")));
    EXPECT_EQ(store->GetString("CrewData"), R"({"axeCrewCount":2,"spearCrewCount":4,"rideCrewCount":1})");
    EXPECT_EQ(user->GetCrewCount(CrewType::Spear), 4);
    // A type without a count reads as 0 here, unlike the levels, where such a type reads as 1.
    EXPECT_EQ(user->GetCrewCount(CrewType::None), 0);
    EXPECT_EQ(user->GetCrewCount(CrewType::Fire), 0);
}

TEST_F(ProgressRecordsTest, WeaponsAndConqueredTribesAreWrittenOnlyWhenNew) {
    user->AddWeapon(WeaponType::Spear);
    user->AddWeapon(WeaponType::Spear);
    EXPECT_TRUE(user->IsGetWeapon(WeaponType::Spear));
    EXPECT_FALSE(user->IsGetWeapon(WeaponType::Axe));
    user->SetTribeData(2, 1);
    user->SetTribeData(2, 1);
    EXPECT_TRUE(user->IsAllKillTribe(2, 1));
    EXPECT_FALSE(user->IsAllKillTribe(2, 2));
    // Four calls leave only two writes. Unlike finished sites or open tribes, a repeat here does
    // not touch the store.
    EXPECT_EQ(store->writes, (std::vector<std::string>{"WeaponData", "TribeData"}));
    EXPECT_EQ(store->GetString("WeaponData"), R"({"WeaponDatas":[2]})");
    EXPECT_EQ(store->GetString("TribeData"), R"({"TribeDatas":[{"areaNo":2,"id":1}]})");
}

TEST_F(ProgressRecordsTest, OpenTribesAreAddedOnceAndWrittenEveryTime) {
    // The repeat adds no second 3 to the list, but the record is written both times.
    user->SetTribeOpenData(3);
    user->SetTribeOpenData(3);
    EXPECT_TRUE(user->IsOpenTribe(3));
    EXPECT_FALSE(user->IsOpenTribe(2));
    EXPECT_EQ(store->writes, (std::vector<std::string>(2, "TribeOpenData")));
    EXPECT_EQ(store->GetString("TribeOpenData"), R"({"TribeOpenDatas":[3]})");
}

TEST_F(ProgressRecordsTest, FinishedTutorialsAppendWithoutCheck) {
    EXPECT_FALSE(user->IsFinishTutorial(TutorialType::Main));
    user->AddFinishTutorial(TutorialType::Main);
    user->AddFinishTutorial(TutorialType::Main);
    EXPECT_TRUE(user->IsFinishTutorial(TutorialType::Main));
    // Finishing the same tutorial twice leaves it in the list twice. The check above only asks
    // whether it is there, so the duplicate does not change its answer.
    EXPECT_EQ(store->GetString("TutorialData"), R"({"TutorialFinishDatas":[1,1]})");
}

TEST_F(ProgressRecordsTest, ABGroupIsStoredAndReRead) {
    user->SetABTest(ABMode::B);
    EXPECT_EQ(user->ABTest(), ABMode::B);
    EXPECT_EQ(store->GetString("ABTestData"), R"({"abMode":2})");
    // Writing to the store directly, past the user data object, shows that LoadABTestData reads
    // the record again: the group changes from B, stored as 2, to A, stored as 1.
    store->SetString("ABTestData", R"({"abMode":1})");
    user->LoadABTestData();
    EXPECT_EQ(user->ABTest(), ABMode::A);
    store->DeleteKey("ABTestData");
    user->LoadABTestData(); // nothing stored: the group stays
    EXPECT_EQ(user->ABTest(), ABMode::A);
}

// Every record, changed by its own operations, comes back the same from the file after a restart.
TEST(ProgressRecordsRoundTrip, EveryRecordSurvivesARestartThroughTheSettingsFile) {
    // The folder is declared outside both blocks so that the file outlives the first session and
    // the second can open it.
    test::TempDir dir;
    std::vector<std::string> before;
    // Each record is turned into its JSON text, so two sessions can be compared as lists of
    // strings. A new record has to be added here and changed in the first block; otherwise the
    // test would not notice that it gets lost.
    const auto snapshot = [](const UserDataManager& u) {
        return std::vector<std::string>{
            ToJsonText(u.userSaveData()),          ToJsonText(u.playerSaveData()),
            ToJsonText(u.gamePlayTime()),          ToJsonText(u.userEtcInfo()),
            ToJsonText(u.areaBuildingSaveData()),  ToJsonText(u.areaBuildRemainSaveData()),
            ToJsonText(u.areaUnLockBuildingSaveData()), ToJsonText(u.playerUpgradeSaveData()),
            ToJsonText(u.crewUpgradeSaveData()),   ToJsonText(u.crewSaveData()),
            ToJsonText(u.weaponSaveData()),        ToJsonText(u.tribeSaveData()),
            ToJsonText(u.tribeOpenSaveData()),     ToJsonText(u.tutorialSaveData()),
            ToJsonText(u.abTestData()),
        };
    };
    {
        SetSettingsStore(OpenSettingsStore(dir.path().string()));
        // Play time is never written by the game; a value put there by hand must still come back.
        Settings().SetString("GamePlayTime", R"({"playTime":42})");
        World world;
        UserDataManager& user = test::LoadedUserDataManager(world);
        // The calls below touch the records one after another. A record still at its first-run
        // value would compare equal after the restart even if it had never been saved.
        user.AddGold(120, false);
        user.AddTeeth(8, false);
        user.SetArea(2);
        user.AddPlayerExp(33);
        user.SetSoundState(1);
        user.SetVibState(1);
        user.SetBuildingData(1, 1, BuildType::House);
        user.SetBuildRemainData(1, 2, BuildType::SpearHouse, 5);
        user.SetUnLockBuildingData(1, 2, BuildType::SpearHouse);
        user.SetPlayerUpgrade(PlayerUpgradeType::Carry);
        user.SetCrewUpgrade(CrewType::Spear);
        user.SetCrewData(CrewType::Spear, 3);
        user.AddWeapon(WeaponType::Spear);
        user.SetTribeData(2, 4);
        user.SetTribeOpenData(2);
        user.AddFinishTutorial(TutorialType::Main);
        user.SetABTest(ABMode::A);
        // The snapshot is taken while the first session is still alive; only the strings and the
        // file pass on to the second.
        before = snapshot(user);
        SetSettingsStore(nullptr); // closes the file
    }
    {
        auto spy = std::make_unique<test::SpyStore>(OpenSettingsStore(dir.path().string()));
        // The reference is taken before the store is handed over and must not be used after the
        // final reset, which destroys the spy.
        test::SpyStore& reopened = *spy;
        SetSettingsStore(std::move(spy));
        World world;
        UserDataManager& user = test::LoadedUserDataManager(world);
        EXPECT_EQ(snapshot(user), before);
        // Loading intact records must be a pure read: a rewrite, or a copy put aside as damaged,
        // would appear in this list.
        EXPECT_TRUE(reopened.writes.empty());
        // These fixed numbers back up the comparison, which alone would also pass if both sessions
        // had wrongly kept the first-run values. The levels are 2 because each was raised once
        // from 1.
        EXPECT_EQ(user.Gold(), 120);
        EXPECT_EQ(user.PlayArea(), 2);
        EXPECT_EQ(user.GamePlayTime(), 42);
        EXPECT_EQ(user.GetCrewUpgradeDataLevel(CrewType::Spear), 2);
        EXPECT_EQ(user.GetPlayerUpgradeDataLevel(PlayerUpgradeType::Carry), 2);
        SetSettingsStore(nullptr);
    }
}

} // namespace
} // namespace chiefdom
