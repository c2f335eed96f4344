// The game camera: easing toward its goal per mode, unlock visits and their remaining distance, the
// battle offset, shakes and zoom bounds.
#include "game/characters/CameraController.h"

#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Layers.h"
#include "engine/time/Time.h"
#include "engine/ui/Renderers.h"

#include <gtest/gtest.h>

namespace chiefdom {
namespace {

constexpr float kFrame = 1.0f / 60.0f;

// One share serves both position and rotation. Tests that need them to differ overwrite a field of
// the record afterwards.
CameraInfo Record(CameraType type, float lerp, Vector3 distance = {0, 10, -10}, Vector3 rotation = {45, 0, 0}) {
    CameraInfo info;
    info.cameraType = type;
    info.lerpTime = lerp;
    info.lerpRotTime = lerp;
    info.distance = distance;
    info.rotation = rotation;
    return info;
}

class CameraControllerTest : public testing::Test {
protected:
    // The chief stays at the origin, so his goal equals the record's distance. The lot's area goal
    // is (20, 0, 30) + (0, 20, -14) = (20, 20, 16).
    void SetUp() override {
        camera = &world.CreateGameObject("Main Camera").AddComponent<CameraController>();
        chief = &world.CreateGameObject("Chief").transform();
        lot = &world.CreateGameObject("Lot").transform();
        lot->SetPosition({20, 0, 30});
        camera->cameraInfo_Move = Record(CameraType::Move, 0.5f);
        camera->cameraInfo_Stop = Record(CameraType::Stop, 0.5f);
        camera->cameraInfo_AreaUnLock = Record(CameraType::AreaUnLock, 0.25f, {0, 20, -14});
        camera->cameraInfo_BuildUnLock = Record(CameraType::BuildUnLock, 0.25f, {0, 14, -10});
    }

    Vector3 position() const { return camera->transform().position(); }

    World world;
    CameraController* camera = nullptr;
    Transform* chief = nullptr;
    Transform* lot = nullptr;
};

// Starting from the origin, the goal is (0, 10, -10), so y must mirror z at every share. The share
// is taken per step and not scaled by the frame time: 0.5 covers half the gap in a single 1/60 s
// step.
TEST_F(CameraControllerTest, EasesTheGivenShareOfTheGapEachFrame) {
    struct Case {
        float lerp;
        float expectedZ; // goal z is -10 from 0: one step covers lerp (clamped to 0..1) of it
    };
    for (Case c : {Case{1.0f, -10.0f}, Case{0.0f, 0.0f}, Case{2.5f, -10.0f}, Case{0.5f, -5.0f}, Case{-1.0f, 0.0f}}) {
        SCOPED_TRACE(c.lerp);
        // Back to the origin, so that every case starts with the full gap of 10.
        camera->transform().SetPosition(Vec3::zero);
        camera->cameraInfo_Move.lerpTime = c.lerp;
        camera->SetTarget(chief, CameraType::Move);
        camera->FollowStep(kFrame);
        EXPECT_NEAR(position().z, c.expectedZ, 1e-4f);
        EXPECT_NEAR(position().y, -c.expectedZ, 1e-4f);
    }
}

TEST_F(CameraControllerTest, ModeNoneRestsAndATargetlessModeLeavesPositionAndRotationAlone) {
    camera->transform().SetPosition({1, 2, 3});
    world.Run(0.5f);
    EXPECT_EQ(position(), Vector3(1, 2, 3));

    // Rotation could ease without a target, since the record holds its angle. The exact comparison
    // below shows that a missing target stops it as well.
    camera->SetCameraType(CameraType::Move); // no target yet
    const Quaternion before = camera->transform().rotation();
    world.Run(0.5f);
    EXPECT_EQ(position(), Vector3(1, 2, 3));
    EXPECT_EQ(camera->transform().rotation(), before);
}

TEST_F(CameraControllerTest, AnUnlockVisitLeavesTheChiefAndReportsTheRemainingDistance) {
    camera->SetTarget(chief, CameraType::Move);
    // Zero also means that there is no visit, so a caller cannot tell arrival from absence by this
    // number alone.
    EXPECT_FLOAT_EQ(camera->GetUnLockTargetDistance(), 0.0f); // no unlock target

    camera->SetTarget(lot, CameraType::AreaUnLock);
    // The two targets exclude each other: an unlock mode stores its transform in unLockTarget and
    // clears the one being followed.
    EXPECT_FALSE(camera->target);
    EXPECT_EQ(camera->unLockTarget.get(), lot);
    const Vector3 watch = lot->position() + Vector3(0, 20, -14);
    EXPECT_NEAR(camera->GetUnLockTargetDistance(), Vec3::Distance(position(), watch), 1e-4f);

    // The visit always arrives: a quarter of the gap per frame.
    float last = camera->GetUnLockTargetDistance();
    int frames = 0;
    // The gap starts near 32.5 and keeps three quarters per frame, so it drops below 0.2 after
    // about 18 frames. The limit of 600 only stops a camera that fails to arrive from looping
    // forever.
    while (camera->GetUnLockTargetDistance() >= 0.2f && frames < 600) {
        world.Step(kFrame);
        EXPECT_LT(camera->GetUnLockTargetDistance(), last);
        last = camera->GetUnLockTargetDistance();
        ++frames;
    }
    EXPECT_LT(frames, 600);

    // The chief moving changes nothing until the visit ends with Stop on him.
    chief->SetPosition({0, 0, 50});
    world.Run(0.5f);
    EXPECT_LT(Vec3::Distance(position(), watch), 0.2f);
    // Stop hands the camera back to the chief, now at z = 50, so the goal is (0, 10, 40). Halving
    // a gap of about 33 for 60 frames ends far inside the tolerance.
    camera->SetTarget(chief, CameraType::Stop);
    EXPECT_FALSE(camera->unLockTarget);
    EXPECT_FLOAT_EQ(camera->GetUnLockTargetDistance(), 0.0f);
    world.Run(1.0f);
    EXPECT_LT(Vec3::Distance(position(), Vector3(0, 10, 40)), 0.01f);
}

// The two unlock modes differ in when they take their offset: the area visit copies it inside
// SetTarget, the building visit in FollowStep. Between SetTarget and that step, distance still
// holds the former mode's offset.
TEST_F(CameraControllerTest, TheBuildingVisitTakesItsOffsetWithTheNextFollowStep) {
    camera->SetTarget(chief, CameraType::Move);
    // Without this step the follow offset would not yet be in distance for the check below.
    camera->FollowStep(kFrame);
    camera->SetTarget(lot, CameraType::BuildUnLock);
    EXPECT_EQ(camera->distance, Vector3(0, 10, -10)); // still the follow offset
    camera->FollowStep(kFrame);
    EXPECT_EQ(camera->distance, Vector3(0, 14, -10));

    camera->SetTarget(lot, CameraType::AreaUnLock);
    EXPECT_EQ(camera->distance, Vector3(0, 20, -14)); // copied at once
}

TEST_F(CameraControllerTest, ARecordTunedDuringPlayTakesEffectTheNextFrame) {
    camera->SetTarget(chief, CameraType::Move);
    // The record is changed after SetTarget, so the step must read it afresh and not rely on
    // values taken when the mode began.
    camera->cameraInfo_Move.distance = {0, 30, -5};
    camera->cameraInfo_Move.lerpTime = 1.0f;
    camera->FollowStep(kFrame);
    EXPECT_NEAR(glm::length(position() - Vector3(0, 30, -5)), 0.0f, 1e-4f);
}

TEST_F(CameraControllerTest, TheBattleOffsetAppliesWhileFollowingTheChiefOnly) {
    camera->battleAddPos = {0, 3, -2};
    // A share of 1 lands on the goal in a single step, so each check sees the exact offset.
    camera->cameraInfo_Move.lerpTime = 1.0f;
    camera->cameraInfo_AreaUnLock.lerpTime = 1.0f;
    camera->SetTarget(chief, CameraType::Move);
    camera->OnBattle(true);
    camera->FollowStep(kFrame);
    // The battle offset is added to the record's: 10 + 3 = 13 and -10 - 2 = -12.
    EXPECT_NEAR(glm::length(position() - Vector3(0, 13, -12)), 0.0f, 1e-4f);

    // Battle is still on here: the visit ignores the offset without the flag having to be cleared.
    camera->SetTarget(lot, CameraType::AreaUnLock);
    camera->FollowStep(kFrame);
    EXPECT_NEAR(glm::length(position() - (lot->position() + Vector3(0, 20, -14))), 0.0f, 1e-4f);

    camera->OnBattle(false);
    camera->SetTarget(chief, CameraType::Move);
    camera->FollowStep(kFrame);
    EXPECT_NEAR(glm::length(position() - Vector3(0, 10, -10)), 0.0f, 1e-4f);
}

// addLerpTime grows by the frame time and buildEnterAddLerpTime is its ceiling. Three steps of
// 0.02 give 0.06, and ten more would make 0.26 but stop at 0.1. After leaving, it falls and rests
// at exactly 0 instead of going negative.
TEST_F(CameraControllerTest, InsideASiteTheEasingQuickensUpToItsCapAndRelaxesAfter) {
    camera->buildEnterAddLerpTime = 0.1f;
    camera->SetTarget(chief, CameraType::Move);
    camera->OnEnterBuild(true);
    for (int i = 0; i < 3; ++i) camera->FollowStep(0.02f);
    EXPECT_NEAR(camera->addLerpTime, 0.06f, 1e-5f);
    for (int i = 0; i < 10; ++i) camera->FollowStep(0.02f);
    EXPECT_FLOAT_EQ(camera->addLerpTime, 0.1f);
    camera->OnEnterBuild(false);
    for (int i = 0; i < 10; ++i) camera->FollowStep(0.02f);
    EXPECT_FLOAT_EQ(camera->addLerpTime, 0.0f);
}

TEST_F(CameraControllerTest, InsideASiteTheCameraComesDownWhileFollowingTheChiefOnly) {
    camera->buildEnterAddYPos = -4.0f;
    camera->cameraInfo_Move.lerpTime = 1.0f;
    camera->cameraInfo_Stop.lerpTime = 1.0f;
    camera->cameraInfo_AreaUnLock.lerpTime = 1.0f;
    camera->SetTarget(chief, CameraType::Move);
    camera->OnEnterBuild(true);
    camera->FollowStep(kFrame);
    // The height is 10 - 4 = 6, while z is left alone.
    EXPECT_NEAR(glm::length(position() - Vector3(0, 6, -10)), 0.0f, 1e-4f);

    // The site has not been left yet, so this shows that the mode, not the flag, keeps the visit
    // at its full height.
    camera->SetTarget(lot, CameraType::AreaUnLock);
    camera->FollowStep(kFrame);
    EXPECT_NEAR(glm::length(position() - (lot->position() + Vector3(0, 20, -14))), 0.0f, 1e-4f) << "a visit is framed as authored";

    camera->SetTarget(chief, CameraType::Stop);
    camera->OnEnterBuild(false);
    camera->FollowStep(kFrame);
    EXPECT_NEAR(glm::length(position() - Vector3(0, 10, -10)), 0.0f, 1e-4f);
}

TEST_F(CameraControllerTest, RotationEasesTowardTheModesAngle) {
    // Rotation has its own share: lerpTime stays at 0.5, yet one step closes the whole angle.
    camera->cameraInfo_Move.lerpRotTime = 1.0f;
    camera->SetTarget(chief, CameraType::Move);
    camera->FollowStep(kFrame);
    EXPECT_LT(Quat::Angle(camera->transform().rotation(), Quat::Euler(45, 0, 0)), 0.01f);
}

TEST_F(CameraControllerTest, ASecondShakeDuringAShakeDoesNothing) {
    camera->shakeDuration = 0.2f;
    camera->Shake();
    EXPECT_TRUE(camera->shake);
    // Counted after the first shake has started, so the check holds whatever other routines the
    // world runs.
    const size_t running = world.routines().count();
    camera->Shake();
    // The boss shake respects the same flag, so neither kind can stack on the other.
    camera->ShakeEnemyBoss();
    EXPECT_EQ(world.routines().count(), running);
    // Longer than the 0.2 s shake, so its routine ends and clears the flag, which lets the next
    // one start.
    world.Run(0.3f);
    EXPECT_FALSE(camera->shake);
    camera->Shake();
    EXPECT_TRUE(camera->shake);
}

TEST_F(CameraControllerTest, AWallBetweenTheCameraAndItsViewIsHiddenUntilTheViewClears) {
    // Layer names are shared by the whole process, so they are reset at the end to keep later
    // tests unaffected.
    ASSERT_TRUE(LayerMask::SetLayerName(20, "Wall"));
    GameObject& wall = world.CreateGameObject("Wall");
    wall.layer = 20;
    wall.transform().SetPosition({0, 0, 5});
    // The box reaches from z = 4.5 to 5.5 and 2 units to either side of the axis, straight ahead
    // of an unturned camera at the origin.
    wall.AddComponent<BoxCollider>().size = {4, 4, 1};
    // The renderer sits on a child, so hiding has to reach below the object that holds the
    // collider.
    MeshRenderer& look = world.CreateGameObject("Look", &wall.transform()).AddComponent<MeshRenderer>();
    world.Step(kFrame);

    camera->transform().SetPosition(Vec3::zero);
    camera->CheckHide();
    EXPECT_FALSE(look.enabled());
    camera->transform().SetPosition({50, 0, 0});
    // Hiding is undone only by a later check that finds the view clear, so CheckHide has to be
    // called again after the move.
    camera->CheckHide();
    EXPECT_TRUE(look.enabled());
    LayerMask::ResetLayerNames();
}

// Despite its name, SetZoomLevel takes a change, not a level. From 1, adding -3 gives -2, held at
// 0; adding 10 gives 11, held at 5; adding 2 gives 3.
TEST_F(CameraControllerTest, ZoomLevelStaysWithinZeroToFive) {
    struct Case {
        int add;
        int expected;
    };
    for (Case c : {Case{-3, 0}, Case{10, 5}, Case{2, 3}}) {
        camera->zoomLevel = 1;
        camera->SetZoomLevel(c.add);
        EXPECT_EQ(camera->zoomLevel, c.expected) << c.add;
    }
}

} // namespace
} // namespace chiefdom
