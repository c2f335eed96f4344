// The live stage: what Init registers and restores, the start-up routine for a first run and a later
// one, the rescan after the walkable world changes, the unlock queue and an area's opening celebration.
#include "game/stage/Stage.h"

#include "engine/anim/Animation.h"
#include "engine/assets/Serialize.h" // LoadContext, for Template.h
#include "engine/assets/Template.h"
#include "engine/nav/NavGraph.h"
#include "engine/platform/Log.h"
#include "engine/platform/SettingsStore.h"
#include "engine/time/Time.h"
#include "game/characters/CameraController.h"
#include "game/data/SaveTestSupport.h"
#include "game/flow/GamePlayManager.h"
#include "game/flow/TutorialInfo.h"
#include "game/stage/StageArea.h"

#include <gtest/gtest.h>

#include <memory>

namespace chiefdom {
namespace {

using nlohmann::json;

// Two areas (the second authored inactive), a barrier with a falling prop and a camera stop, an unlock
// prop, the tutorial with its fence, and a small walkable graph.
json StageJson(bool withGraph = true) {
    // The falling animation lasts half a second and does not play by itself, so seeing it play
    // means that the area's opening started it.
    json fall = {{"type", "Animation"},
                 {"playAutomatically", false},
                 {"clip", "Fall"},
                 {"clips", json::array({{{"name", "Fall"}, {"length", 0.5}}})}};
    json children = json::array();
    // Left out on request, so that one test can build a stage that has no graph.
    if (withGraph)
        children.push_back(
            {{"name", "NavGraph"},
             {"components", json::array({{{"type", "NavGraph"}, {"center", {0, 0, 20}}, {"size", {20, 40}}}})}});
    // Strings starting with "@" refer to objects by their path in this template. The fence, posts
    // and camera stop share the parent Barrier, so removing the barrier removes all three. The
    // area's reward names a house in area 2, a site this stage does not have.
    children.push_back(
        {{"name", "Area_1"},
         {"components",
          json::array({{{"type", "StageArea"},
                        {"areaLevel", 1},
                        {"areaLine", "@Area_1/Line"},
                        {"areaLockInfos", json::array({{{"areaLock", "@Area_1/Barrier/Fence"},
                                                        {"areaLockProp", "@Area_1/Barrier/Posts"},
                                                        {"unlockTarget", "@Area_1/Barrier/Stop"}}})},
                        {"areaUnLockInfos",
                         json::array({{{"destroyProp", "@Area_1/Crate"},
                                       {"unLockBuildInfo", {{"areaNo", 2}, {"id", 1}, {"buildType", "House"}}},
                                       {"isTargetCamera", true}}})}}})},
         {"children", json::array({{{"name", "Barrier"},
                                    {"position", {0, 0, 20}},
                                    {"children", json::array({{{"name", "Fence"}},
                                                              {{"name", "Posts"}, {"components", json::array({fall})}},
                                                              {{"name", "Stop"}, {"position", {0, 0, 0}}}})}},
                                   {{"name", "Crate"}, {"position", {8, 0, 10}}},
                                   {{"name", "Line"}}})}});
    children.push_back({{"name", "Area_2"},
                        {"active", false},
                        {"components", json::array({{{"type", "StageArea"}, {"areaLevel", 2}}})}});
    // A second area with level 1 under another name, to check that lookups and the saved opening
    // go by number and can cover several areas.
    children.push_back({{"name", "Area_1b"}, {"components", json::array({{{"type", "StageArea"}, {"areaLevel", 1}}})}});
    // The fence is authored inactive and listed both among the props to show and among those to
    // clear. A first run has to switch it on, and a finished tutorial has to switch it off.
    children.push_back(
        {{"name", "Tutorial"},
         {"components",
          json::array({{{"type", "TutorialInfo_A"},
                        {"desc", "Hunt the pigs"},
                        {"tutoInfo", {{"props", {"@Tutorial/Fence"}}, {"clearOpenProps", {"@Tutorial/Fence"}}}}}})},
         {"children", json::array({{{"name", "Fence"}, {"active", false}}})}});
    return {{"name", "Stage_T"}, {"components", json::array({{{"type", "Stage"}}})}, {"children", children}};
}

// Wraps the JSON as a template held in memory, so Instantiate can build it like a loaded one. The
// path and file are just labels here; nothing is read from disk.
PrefabRef Prefab(json root) {
    auto t = std::make_shared<Template>();
    t->path = "Test/Stage_T";
    t->file = "memory:Stage_T";
    t->root = std::move(root);
    return PrefabRef(t, t->path);
}

// One lerp time serves both the camera's movement and its turning. The offset puts the camera 10
// above and 8 behind its target.
CameraInfo Record(CameraType type, float lerp) {
    CameraInfo info;
    info.cameraType = type;
    info.lerpTime = lerp;
    info.lerpRotTime = lerp;
    info.distance = {0, 10, -8};
    return info;
}

// Works on the small stage above instead of shipped content, which keeps clip lengths, positions
// and delays under the tests' control. The stage has areas but no sites, so unlock entries are put
// straight into areaUnLockInfos where a test needs them to play.
class StageTest : public testing::Test {
protected:
    // The settings store has to be in place before the user data loads. The camera gets short
    // records for the stop view and both kinds of unlock visit, the views that the stage switches
    // to in these tests.
    void SetUp() override {
        SetSettingsStore(std::make_unique<MemorySettingsStore>());
        save = &test::LoadedUserDataManager(world);
        play = &world.CreateGameObject("GamePlayManager").AddComponent<GamePlayManager>();
        camera = &world.CreateGameObject("Main Camera").AddComponent<CameraController>();
        camera->cameraInfo_Stop = Record(CameraType::Stop, 0.2f);
        camera->cameraInfo_AreaUnLock = Record(CameraType::AreaUnLock, 0.2f);
        camera->cameraInfo_BuildUnLock = Record(CameraType::BuildUnLock, 0.2f);
    }
    void TearDown() override { SetSettingsStore(nullptr); }

    // Tests that depend on saved progress write it before this call, since Init restores the areas
    // from the save.
    Stage& Build(json root = StageJson()) {
        GameObject* g = Instantiate(Prefab(std::move(root)));
        stage = g->GetComponent<Stage>();
        stage->Init();
        return *stage;
    }
    // Looks up a path below the stage and returns null if nothing is there, so a test can also use
    // it to show that an object was removed.
    GameObject* Child(const char* path) const {
        Transform* t = stage->transform().Find(path);
        return t ? &t->gameObject() : nullptr;
    }
    // Has no null check, so it is meant for areas that are known to exist.
    StageArea& Area(const char* name) const { return *Child(name)->GetComponent<StageArea>(); }

    World world;
    UserDataManager* save = nullptr;
    GamePlayManager* play = nullptr;
    CameraController* camera = nullptr;
    Stage* stage = nullptr;
};

TEST_F(StageTest, InitTakesEveryAreaInTreeOrderAndWakesTheInactiveOnes) {
    Build();
    ASSERT_EQ(stage->stageAreaList.size(), 3u);
    EXPECT_EQ(stage->stageAreaList[0]->AreaNo(), 1);
    EXPECT_EQ(stage->stageAreaList[1]->AreaNo(), 2);
    // Authored inactive, so Init must have switched it on.
    EXPECT_TRUE(Child("Area_2")->activeSelf());
    EXPECT_TRUE(stage->pathGraph);

    // Both areas with level 1 come back in tree order; a number that no area has gives an empty
    // list, not an error.
    auto first = stage->GetStageAreas(1);
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0]->gameObject().name, "Area_1");
    EXPECT_EQ(first[1]->gameObject().name, "Area_1b");
    EXPECT_TRUE(stage->GetStageAreas(5).empty());
}

TEST_F(StageTest, AClosedAreaShowsItsBarrierAndPropsAndHidesItsLine) {
    Build();
    EXPECT_FALSE(Area("Area_1").IsOpenArea());
    EXPECT_TRUE(Child("Area_1/Barrier/Fence")->activeSelf());
    EXPECT_TRUE(Child("Area_1/Barrier/Posts")->activeSelf());
    EXPECT_TRUE(Child("Area_1/Crate")->activeSelf());
    EXPECT_FALSE(Child("Area_1/Line")->activeSelf());
    // The barrier's entry stays in the list while the area is closed; an opened area is left with
    // an empty list.
    EXPECT_EQ(Area("Area_1").areaLockInfos.size(), 1u);
}

TEST_F(StageTest, AnAreaStoredOpenComesBackWithoutItsBarrierAndProps) {
    save->SetTribeOpenData(1);
    Build();
    StageArea& area = Area("Area_1");
    EXPECT_TRUE(area.IsOpenArea());
    EXPECT_TRUE(area.areaLockInfos.empty());
    // Restoring hides the crate at once, but its destruction takes effect later. That is why the
    // lookups for missing objects come after a frame has passed.
    EXPECT_FALSE(Child("Area_1/Crate")->activeSelf());
    world.Step(1.0f / 60.0f);
    EXPECT_EQ(Child("Area_1/Barrier"), nullptr); // the barrier's whole group
    EXPECT_EQ(Child("Area_1/Crate"), nullptr);
    EXPECT_NE(Child("Area_1/Line"), nullptr);
    // One record opens both areas numbered 1, while area 2 stays closed.
    EXPECT_TRUE(Area("Area_1b").IsOpenArea()); // the record is by area number
    EXPECT_FALSE(Area("Area_2").IsOpenArea());
}

TEST_F(StageTest, AFirstRunStartsTheTutorialAndKeepsItsProps) {
    Build();
    world.Run(0.25f);
    EXPECT_TRUE(stage->IsInitStageDone());
    EXPECT_EQ(stage->tutorialInfo.get(), Child("Tutorial")->GetComponent<TutorialInfo_A>());
    // The fence was authored inactive, so the tutorial has switched it on.
    EXPECT_TRUE(Child("Tutorial/Fence")->activeSelf());
    EXPECT_FALSE(play->IsJoystick);
    EXPECT_EQ(play->CurrentTutorialType(), TutorialType::Main);
    EXPECT_EQ(play->NotiDesc, "Hunt the pigs");
    // A second more is well beyond the delay after which a finished tutorial is removed, so this
    // one is staying.
    world.Run(1.0f);
    EXPECT_NE(Child("Tutorial"), nullptr);
}

TEST_F(StageTest, AFinishedTutorialClearsItsPropsAndGoesHalfASecondLater) {
    save->AddFinishTutorial(TutorialType::Main);
    // Any value other than 1 would do: it makes the reset of the play area visible.
    save->SetArea(4);
    Build();
    // Switched on by hand, because the fence is authored inactive and the check below would
    // otherwise pass without any clearing.
    Child("Tutorial/Fence")->SetActive(true);
    world.Run(0.25f);
    EXPECT_FALSE(Child("Tutorial/Fence")->activeSelf());
    EXPECT_EQ(play->CurrentTutorialType(), TutorialType::None);
    EXPECT_EQ(save->PlayArea(), 1); // no base camp: the play area starts over
    // 0.65 s in total and the tutorial is still there; at 0.85 s it is gone. That fits a start-up
    // finishing within the first 0.25 s plus the half-second delay.
    world.Run(0.4f);
    EXPECT_NE(Child("Tutorial"), nullptr);
    world.Run(0.2f);
    EXPECT_EQ(Child("Tutorial"), nullptr);
}

TEST_F(StageTest, ARescanBakesTheGraphHalfASecondAfterTheRequest) {
    Build();
    world.Run(0.1f);
    NavGraph* graph = stage->pathGraph.get();
    ASSERT_NE(graph, nullptr);
    // The version rises with each bake, so comparing it shows when the rescan really happens.
    const int before = graph->version();
    stage->OnPathScan();
    // 0.45 s after the request nothing has been baked; 0.1 s later, at 0.55 s, the new version is
    // there.
    world.Run(0.45f);
    EXPECT_EQ(graph->version(), before);
    world.Run(0.1f);
    EXPECT_GT(graph->version(), before);
}

TEST_F(StageTest, AStageWithoutAGraphSaysSoAndPlaysOn) {
    // Capturing starts before Build, because the message is logged while the stage is being set
    // up.
    LogCapture log;
    Build(StageJson(false));
    EXPECT_TRUE(log.Contains("the path-finding graph is missing"));
    stage->OnPathScan();
    // Longer than the half-second delay of a rescan, so the delayed part also runs its course
    // without a graph.
    world.Run(1.0f);
    EXPECT_TRUE(stage->IsInitStageDone());
}

TEST_F(StageTest, AnEntryWithoutPropOrCameraVisitIsDoneAfterEightTenthsOfASecond) {
    Build();
    world.Run(0.5f);
    // Move serves as a marker: it differs from the views the queue sets, so the checks can tell an
    // untouched camera from one sent back to Stop at the end.
    camera->SetCameraType(CameraType::Move);
    AreaUnLockInfo quiet;
    quiet.unLockBuildInfo = {3, 1, BuildType::RideHouse};
    stage->areaUnLockInfos.push_back(quiet);
    stage->UnLockBuild();
    // 0.75 s is just before the entry is done and 0.85 s just after. When the queue runs empty,
    // the camera goes to Stop even though it made no visit.
    world.Run(0.75f);
    EXPECT_EQ(stage->areaUnLockInfos.size(), 1u);
    EXPECT_EQ(camera->CameraType(), CameraType::Move); // the camera did not move
    world.Run(0.1f);
    EXPECT_TRUE(stage->areaUnLockInfos.empty());
    EXPECT_EQ(camera->CameraType(), CameraType::Stop);
}

// Each entry runs in the same order: show the prop, fly to it, keep it on show, hide it, wait,
// then leave the queue. The camera goes straight from one prop to the next and returns to Stop
// after the last.
TEST_F(StageTest, QueuedUnlocksPlayOneAfterAnotherAndTheCameraReturnsAfterTheLast) {
    Build();
    world.Run(0.5f);
    GameObject* crate = Child("Area_1/Crate"); // no animation: half a second on show
    // Hidden beforehand, so that its being active later shows the queue brought it up.
    crate->SetActive(false);
    GameObject& barrel = world.CreateGameObject("Barrel", &stage->transform(), false);
    barrel.transform().SetPosition({-8, 0, 12});
    Animation& burst = barrel.AddComponent<Animation>(); // its clip's length and a second on show
    burst.playAutomatically = false;
    burst.clips.push_back({});
    burst.clips.back().name = "Burst";
    burst.clips.back().length = 0.5f;
    burst.clip = "Burst";
    AreaUnLockInfo first, second;
    first.destroyProp = crate;
    first.unLockBuildInfo = {2, 1, BuildType::House};
    second.destroyProp = &barrel;
    second.unLockBuildInfo = {2, 1, BuildType::AxeHouse};
    stage->areaUnLockInfos = {first, second};
    stage->UnLockBuild();

    world.Run(0.15f);
    EXPECT_TRUE(crate->activeSelf());
    EXPECT_FALSE(barrel.activeSelf());
    EXPECT_EQ(camera->CameraType(), CameraType::BuildUnLock);
    EXPECT_EQ(camera->unLockTarget.get(), &crate->transform());

    // Steps until the camera is within 0.2 of its target. The flight's length is not fixed, so the
    // waits below count from arrival. The limit of 600 frames, 10 s, turns a camera that never
    // arrives into a failure instead of an endless loop.
    auto arrive = [&] {
        for (int i = 0; i < 600 && camera->GetUnLockTargetDistance() >= 0.2f; ++i) world.Step(1.0f / 60.0f);
        return camera->GetUnLockTargetDistance() < 0.2f;
    };
    ASSERT_TRUE(arrive());
    // The crate is on show for 0.5 s after arrival: still visible at 0.4 s, hidden at 0.6 s.
    world.Run(0.4f);
    EXPECT_TRUE(crate->activeSelf());
    world.Run(0.2f);
    EXPECT_FALSE(crate->activeSelf());
    // The crate's entry is still queued although the crate is hidden. An entry leaves at the end
    // of its turn, and the barrel waits for that.
    EXPECT_EQ(stage->areaUnLockInfos.size(), 2u);
    EXPECT_FALSE(barrel.activeSelf());
    world.Run(0.8f); // done 1.2 s after arrival; the next shows its prop 0.1 s later
    EXPECT_EQ(stage->areaUnLockInfos.size(), 1u);
    EXPECT_TRUE(barrel.activeSelf());
    // The target has already changed to the barrel here; the second arrival below would otherwise
    // be measured against the crate.
    EXPECT_EQ(camera->unLockTarget.get(), &barrel.transform());
    EXPECT_EQ(camera->CameraType(), CameraType::BuildUnLock);

    ASSERT_TRUE(arrive());
    world.Step(1.0f / 60.0f);
    EXPECT_TRUE(burst.IsPlaying());
    // The barrel stays for its 0.5 s clip plus 1 s, so 1.5 s. This check falls at about 1.37 s and
    // the one after the next run at about 1.57 s.
    world.Run(1.35f);
    EXPECT_TRUE(barrel.activeSelf());
    EXPECT_EQ(camera->CameraType(), CameraType::BuildUnLock);
    world.Run(0.2f);
    EXPECT_FALSE(barrel.activeSelf());
    // Hidden at 1.5 s, the entry ends 0.7 s later, as the crate's did between 0.5 s and 1.2 s.
    // That makes 2.2 s, and this run reaches about 2.32 s.
    world.Run(0.75f);
    EXPECT_TRUE(stage->areaUnLockInfos.empty());
    EXPECT_EQ(camera->CameraType(), CameraType::Stop);
}

TEST_F(StageTest, TheCelebrationVisitsEachBarrierAndThenRemovesIt) {
    Build();
    world.Run(0.5f);
    StageArea& area = Area("Area_1");
    // Set by hand as after a won battle. The celebration has to clear it at the end, and keeps it
    // while barriers are being visited.
    play->IsVictoryBattle = true;
    // The routine is started on the area directly, so no battle has to be played to reach it.
    area.StartRoutine(area.AreaUnLock());
    world.Run(2.1f);
    EXPECT_EQ(camera->CameraType(), CameraType::AreaUnLock);
    EXPECT_EQ(camera->unLockTarget.get(), &Child("Area_1/Barrier/Stop")->transform());

    Animation* posts = Child("Area_1/Barrier/Posts")->GetComponent<Animation>();
    // Waits for the posts to start falling, for at most 600 frames. The flight decides when that
    // is, so no fixed time is used.
    for (int i = 0; i < 600 && !posts->IsPlaying(); ++i) world.Step(1.0f / 60.0f);
    EXPECT_TRUE(posts->IsPlaying());
    // The fall begins once the camera is near, so the player gets to see it.
    EXPECT_LT(camera->GetUnLockTargetDistance(), 1.0f);
    EXPECT_TRUE(play->IsVictoryBattle);

    world.Run(2.05f); // the barrier's second, then the popup's
    EXPECT_FALSE(play->IsVictoryBattle);
    EXPECT_EQ(camera->CameraType(), CameraType::Stop);
    // The camera turns back before the barrier goes. Its target during the visit was a child of
    // that barrier, so removing the barrier first would have taken the target away in mid-visit.
    EXPECT_NE(Child("Area_1/Barrier"), nullptr);
    world.Run(0.12f);
    EXPECT_EQ(Child("Area_1/Barrier"), nullptr);
    world.Run(0.2f);
    // The list is emptied after the barrier has gone, leaving the area in the same state as one
    // restored open from the save.
    EXPECT_TRUE(area.areaLockInfos.empty());
    // The area's reward went to the sites; none names this stage's sites, so nothing waits.
    EXPECT_TRUE(stage->areaUnLockInfos.empty());
}

} // namespace
} // namespace chiefdom
