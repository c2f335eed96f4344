// The stone portal: standing on it fills the icon over PortalWaitTime, then the jump freezes the chief
// and asks the stage to take him home; stepping off empties the icon and cancels it.
#include "game/stage/StagePortal.h"

#include "engine/physics/Collider.h"
#include "engine/platform/Joystick.h"
#include "engine/platform/SettingsStore.h"
#include "engine/ui/Image.h"
#include "game/data/GameConfigManager.h"
#include "game/data/SaveTestSupport.h"
#include "game/flow/GamePlayManager.h"
#include "game/stage/Stage.h"
#include "game/ui/UI_PortalInfo.h"

#include <gtest/gtest.h>

#include <memory>

namespace chiefdom {
namespace {

constexpr float kFrame = 1.0f / 60.0f;

// A hand-built portal, stage and icon. The tests call OnTriggerEnter and OnTriggerExit themselves
// with the colliders kept here, so no physical contact is needed and the moment of each touch is
// exact.
class StagePortalTest : public testing::Test {
protected:
    // The in-memory settings store goes in before the user data is loaded, so that the save comes
    // from it and not from stored settings. The wait time is fixed at 2 s, and every duration in
    // the tests is chosen around that.
    void SetUp() override {
        SetSettingsStore(std::make_unique<MemorySettingsStore>());
        test::LoadedUserDataManager(world);
        world.CreateGameObject("GameConfigManager").AddComponent<GameConfigManager>().PortalWaitTime = 2.0f;
        play = &world.CreateGameObject("GamePlayManager").AddComponent<GamePlayManager>();
        GameObject& stageObject = world.CreateGameObject("Stage");
        stage = &stageObject.AddComponent<Stage>();
        GameObject& portalObject = world.CreateGameObject("Portal", &stageObject.transform());
        portal = &portalObject.AddComponent<StagePortal>();
        GameObject& iconObject = world.CreateGameObject("PortalIcon");
        icon = &iconObject.AddComponent<UI_PortalInfo>();
        GameObject& fillObject = world.CreateGameObject("Fill", &iconObject.transform());
        icon->icon_Portal = &fillObject.AddComponent<Image>();
        portal->uiPortalInfo = icon; // as if made when the portal first became active
        // The icon starts hidden, so finding it active later proves that the portal showed it.
        iconObject.SetActive(false);

        GameObject& chief = world.CreateGameObject("Chief");
        chief.tag = "Player";
        chiefCollider = &chief.AddComponent<CapsuleCollider>();
        GameObject& pig = world.CreateGameObject("Pig");
        pig.tag = "Animal";
        otherCollider = &pig.AddComponent<SphereCollider>();
        // One frame passes before the test body, so its timings start in a world that is already
        // running.
        world.Step(kFrame);
    }
    void TearDown() override { SetSettingsStore(nullptr); }

    World world;
    GamePlayManager* play = nullptr;
    Stage* stage = nullptr;
    StagePortal* portal = nullptr;
    UI_PortalInfo* icon = nullptr;
    Collider* chiefCollider = nullptr;
    Collider* otherCollider = nullptr;
};

TEST_F(StagePortalTest, StandingOnItFillsTheIconAndJumpsAfterTheWaitTime) {
    // The stick is held before stepping on, so that the jump has something to release; the check
    // near the end sees it let go.
    MainJoystick().SetTouched(true);
    MainJoystick().SetDirection({0, 1});
    portal->OnTriggerEnter(*chiefCollider);
    EXPECT_TRUE(icon->gameObject().activeSelf());
    EXPECT_TRUE(icon->isEnter);
    world.Run(1.0f);
    // 1 s of 2 s gives 0.5. One frame adds about 0.008, so the tolerance of 0.02 allows for about
    // two frames of slack.
    EXPECT_NEAR(icon->FillAmount(), 0.5f, 0.02f);
    EXPECT_FALSE(play->IsEnterPortal);
    // 1.95 s in total, just short of the wait time; the next run takes it to 2.05 s.
    world.Run(0.95f);
    EXPECT_FALSE(play->IsEnterPortal);
    world.Run(0.1f); // 2 s and a frame or two
    EXPECT_TRUE(play->IsEnterPortal);
    EXPECT_FALSE(MainJoystick().IsTouched());
    EXPECT_FLOAT_EQ(icon->FillAmount(), 0.0f);
    // The timing routine's handle is empty after the jump, so no countdown is left running on the
    // icon.
    EXPECT_FALSE(icon->checkTimeCo);
}

TEST_F(StagePortalTest, SteppingOffCancelsAndSteppingOnAgainStartsFromEmpty) {
    portal->OnTriggerEnter(*chiefCollider);
    world.Run(1.0f);
    portal->OnTriggerExit(*chiefCollider);
    EXPECT_FALSE(icon->gameObject().activeSelf());
    EXPECT_FLOAT_EQ(icon->FillAmount(), 0.0f);
    EXPECT_FALSE(icon->isEnter);
    // Waiting a full 2 s after stepping off shows that the half-finished countdown was stopped and
    // not merely hidden.
    world.Run(2.0f);
    EXPECT_FALSE(play->IsEnterPortal);

    portal->OnTriggerEnter(*chiefCollider);
    world.Step(kFrame);
    // One frame after stepping on again the fill is about 0.008. Had the earlier second been kept,
    // it would be near 0.5.
    EXPECT_LT(icon->FillAmount(), 0.05f);
    // With the single frame above this makes about 1.92 s, still too early; the last run brings it
    // to about 2.07 s.
    world.Run(1.9f);
    EXPECT_FALSE(play->IsEnterPortal);
    world.Run(0.15f);
    EXPECT_TRUE(play->IsEnterPortal);
}

TEST_F(StagePortalTest, OnlyTheChiefCountsAndNotDuringAJump) {
    portal->OnTriggerEnter(*otherCollider);
    EXPECT_FALSE(icon->gameObject().activeSelf());
    // The flag is set by hand to stand for a jump under way. While it is set, even the chief does
    // not bring up the icon.
    play->IsEnterPortal = true;
    portal->OnTriggerEnter(*chiefCollider);
    EXPECT_FALSE(icon->gameObject().activeSelf());
    // Leaving is filtered as entering is: the pig's exit keeps the flag, and the chief's exit
    // clears it, which frees the portal for the next use.
    portal->OnTriggerExit(*otherCollider);
    EXPECT_TRUE(play->IsEnterPortal);
    portal->OnTriggerExit(*chiefCollider);
    EXPECT_FALSE(play->IsEnterPortal);
}

TEST_F(StagePortalTest, StepsTowardTheEndWithoutOvershooting) {
    struct Case {
        float start, end, distance, expected;
    };
    // Going up, 0.9 + 0.25 would be 1.15 but stops at 1. Going down, 1 - 0.25 gives 0.75, so the
    // distance is given as a positive number and the direction follows from start and end. A
    // distance of 0 at the end stays put.
    for (Case c : {Case{0.0f, 1.0f, 0.25f, 0.25f}, Case{0.9f, 1.0f, 0.25f, 1.0f}, Case{1.0f, 1.0f, 0.0f, 1.0f},
                   Case{1.0f, 0.0f, 0.25f, 0.75f}, Case{0.5f, 1.0f, 0.5f, 1.0f}})
        EXPECT_FLOAT_EQ(UI_PortalInfo::GetMovedValue(c.start, c.end, c.distance), c.expected)
            << c.start << " -> " << c.end << " by " << c.distance;
    EXPECT_FLOAT_EQ(UI_PortalInfo::Abs(-2.5f), 2.5f);
}

TEST_F(StagePortalTest, TheIconShowsOnlyWhileTheChiefIsOnScreen) {
    // The third value is the depth: -1 lies behind the camera and fails even though x and y are on
    // the screen. The next case has a good depth but lies left of the screen edge.
    EXPECT_FALSE(StagePortal::IsTargetVisible({10, 10, -1}));
    EXPECT_FALSE(StagePortal::IsTargetVisible({-1, 10, 5}));
    EXPECT_TRUE(StagePortal::IsTargetVisible({10, 10, 5}));
}

} // namespace
} // namespace chiefdom
