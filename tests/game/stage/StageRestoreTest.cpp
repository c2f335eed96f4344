// The shipped first stage built into a small world: what it registers, where the chief starts for each
// saved progress, and a site unlock played through the stage's queue with its camera visit.
#include "game/stage/Stage.h"

#include "engine/assets/Resources.h"
#include "engine/platform/SettingsStore.h"
#include "game/characters/CameraController.h"
#include "game/characters/Player.h"
#include "game/data/SaveTestSupport.h"
#include "game/flow/GamePlayManager.h"
#include "game/stage/StageArea.h"
#include "game/stage/StageBuild.h"

#include <gtest/gtest.h>

#include <memory>

namespace chiefdom {
namespace {

// Runs on the shipped stage and camera templates, so the counts, names and positions expected here
// have to follow changes to that content. Tests that need saved progress write it to save before
// calling Build, because the stage restores itself from the save.
class StageRestoreTest : public testing::Test {
protected:
    void SetUp() override {
        // Installed before the user data manager is loaded, so each test begins from an empty save
        // and leaves nothing in stored settings.
        SetSettingsStore(std::make_unique<MemorySettingsStore>());
        save = &test::LoadedUserDataManager(world);
        play = &world.CreateGameObject("GamePlayManager").AddComponent<GamePlayManager>();
        GameObject* cameraObject = Instantiate(Resources::Load("Managers/CameraController"));
        ASSERT_NE(cameraObject, nullptr);
        camera = cameraObject->GetComponent<CameraController>();
    }
    void TearDown() override { SetSettingsStore(nullptr); }

    // Kept out of SetUp so that a test can prepare the save first. The null check is an EXPECT
    // because gtest's fatal assertions work only in functions returning void.
    Stage& Build() {
        GameObject* g = Instantiate(Resources::Load("Stage/Stage_1"));
        EXPECT_NE(g, nullptr);
        stage = g->GetComponent<Stage>();
        stage->Init();
        return *stage;
    }
    Vector3 ChiefPosition() const { return stage->player->transform().position(); }
    Vector3 LoadPoint(StageBuild& site) const { return Stage::PlayerLoadPosition(site); }

    World world;
    UserDataManager* save = nullptr;
    GamePlayManager* play = nullptr;
    CameraController* camera = nullptr;
    Stage* stage = nullptr;
};

TEST_F(StageRestoreTest, TheFirstStageRegistersItsChiefSitesAreasAndGraph) {
    Build();
    EXPECT_TRUE(stage->player);
    EXPECT_EQ(play->Player(), stage->player.get());
    EXPECT_TRUE(stage->pathGraph);
    EXPECT_EQ(stage->stagePlayerAreaList.size(), 3u);
    EXPECT_EQ(stage->stageBuildList.size(), 6u);
    ASSERT_EQ(stage->stageAreaList.size(), 4u);
    // The list order matches the area numbers: index 0 holds area 1, index 3 holds area 4.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(stage->stageAreaList[static_cast<size_t>(i)]->AreaNo(), i + 1);
    // Three sites share area 1 and id 1, so the building type is a necessary part of the key.
    for (BuildType type : {BuildType::House, BuildType::SpearHouse, BuildType::Forge})
        EXPECT_NE(stage->GetStagBuild(1, 1, type), nullptr) << EnumName(type);
    EXPECT_EQ(stage->GetStagBuild(1, 1, BuildType::AxeHouse), nullptr); // area and id match, the kind does not
    EXPECT_EQ(stage->GetStagBuild(2, 2, BuildType::House), nullptr);
}

TEST_F(StageRestoreTest, TheBaseCampIsTheHouseOfTheNewestUnlockedHouseArea) {
    Build();
    StageBuild* house1 = stage->GetStagBuild(1, 1, BuildType::House);
    StageBuild* house2 = stage->GetStagBuild(2, 1, BuildType::House);
    ASSERT_TRUE(house1 && house2);
    // With nothing unlocked, the house of area 1 is the fallback, so a base camp exists even on an
    // empty save.
    EXPECT_EQ(stage->GetBaseCamp(), house1); // no unlocked house at all
    save->SetUnLockBuildingData(1, 1, BuildType::House);
    save->SetUnLockBuildingData(2, 1, BuildType::House);
    // The unlocks were stored after Init, so the base camp is worked out from the save when asked
    // and not fixed at build time. With both houses unlocked, the one in area 2 wins.
    EXPECT_EQ(stage->GetBaseCamp(), house2);
}

TEST_F(StageRestoreTest, ALaterRunPutsTheChiefAtHisBaseCampAndDropsTheTutorial) {
    // All three records are written before Build: the finished tutorial, the house that becomes
    // the base camp, and the opening of area 1.
    save->AddFinishTutorial(TutorialType::Main);
    save->SetUnLockBuildingData(2, 1, BuildType::House);
    save->SetTribeOpenData(1);
    Build();
    world.Run(0.35f);
    StageBuild* camp = stage->GetStagBuild(2, 1, BuildType::House);
    ASSERT_NE(camp, nullptr);
    // Only the horizontal distance counts, so a difference in height between the load point and
    // the chief does not matter.
    EXPECT_LT(Vec3::DistanceXZ(ChiefPosition(), LoadPoint(*camp)), 0.5f);
    EXPECT_EQ(camp->StateName(), "unlocked");
    EXPECT_EQ(play->CurrentTutorialType(), TutorialType::None);
    // The tutorial object outlives the start-up by a short delay, so it is looked for only after
    // 0.85 s in all.
    world.Run(0.5f);
    EXPECT_EQ(stage->transform().Find("Tutorial"), nullptr);
    EXPECT_TRUE(stage->stageAreaList[0]->IsOpenArea());
    // The barrier of area 1 is gone because that area is recorded as open; area 2 has no such
    // record and keeps its barrier.
    EXPECT_EQ(stage->transform().Find("Area_1/Barrier_1"), nullptr);
    EXPECT_NE(stage->transform().Find("Area_2/Barrier_2"), nullptr);
}

TEST_F(StageRestoreTest, AFirstRunLeavesTheChiefAtTheTutorialStartBehindItsFence) {
    Build();
    world.Run(0.35f);
    EXPECT_EQ(play->CurrentTutorialType(), TutorialType::Main);
    EXPECT_TRUE(stage->transform().Find("Tutorial/TutorialFence")->gameObject().activeSelf());
    // The empty save leaves him at the tutorial's start point instead of a site's load point.
    EXPECT_LT(Vec3::DistanceXZ(ChiefPosition(), {0, 0, 6}), 0.5f);
    for (const Ref<StageBuild>& site : stage->stageBuildList) EXPECT_EQ(site->StateName(), "locked");
}

TEST_F(StageRestoreTest, ASiteUnlockVisitsItsLotAndOffersIt) {
    Build();
    // The start-up routine is over before the request, so the camera changes below come from the
    // unlock alone.
    world.Run(0.5f);
    AreaUnLockInfo entry;
    entry.unLockBuildInfo = {1, 1, BuildType::House};
    entry.isTargetCamera = true;
    stage->UnLockPlayerArea({entry});
    EXPECT_TRUE(save->IsUnLockBuildingData(1, 1, BuildType::House)); // stored before it plays
    // The entry stays queued while it plays, even though the save already has it. Quitting during
    // the camera visit would therefore not lose the unlock.
    ASSERT_EQ(stage->areaUnLockInfos.size(), 1u);
    world.Run(0.15f);
    StageBuild* house = stage->GetStagBuild(1, 1, BuildType::House);
    EXPECT_EQ(camera->CameraType(), CameraType::BuildUnLock);
    // The entry names no prop to destroy, so the camera visits the site's own unlock object.
    EXPECT_EQ(camera->unLockTarget.get(), &house->UnLockBuildObj()->transform());
    // Long enough for the camera's flight, the showing and the return; the flight time depends on
    // the shipped camera settings.
    world.Run(8.0f);
    EXPECT_EQ(house->StateName(), "unlocked");
    EXPECT_TRUE(stage->areaUnLockInfos.empty());
    EXPECT_TRUE(house->UnLockBuildObj()->activeSelf());
    EXPECT_EQ(camera->CameraType(), CameraType::Stop);
    EXPECT_EQ(camera->target.get(), &stage->player->transform());
}

TEST_F(StageRestoreTest, AnEntryNamingNoSiteIsNeitherStoredNorQueued) {
    Build();
    world.Run(0.5f);
    AreaUnLockInfo entry;
    // The shipped stage has no house with id 1 in area 4. Such an entry is dropped before the save
    // is touched, and the camera stays where it was.
    entry.unLockBuildInfo = {4, 1, BuildType::House};
    stage->UnLockPlayerArea({entry});
    EXPECT_TRUE(stage->areaUnLockInfos.empty());
    EXPECT_FALSE(save->IsUnLockBuildingData(4, 1, BuildType::House));
    EXPECT_EQ(camera->CameraType(), CameraType::Stop);
}

} // namespace
} // namespace chiefdom
