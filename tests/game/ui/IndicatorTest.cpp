// The dinosaur's target warning (its anchor, following, switching off) and the overlay indicator.
#include "game/ui/TargetIndicator.h"
#include "game/ui/TargetWarning.h"

#include "engine/assets/Resources.h"
#include "engine/core/World.h"
#include "engine/platform/SettingsStore.h"
#include "engine/ui/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UISystem.h"
#include "game/data/SaveTestSupport.h"
#include "game/ui/UIManager.h"

#include <gtest/gtest.h>

namespace chiefdom {
namespace {

constexpr float kFrame = 1.0f / 60.0f;

// While the head exists, the second On call with the tail changes nothing: the marker sits at (1,
// 3, 5) and then moves with the head to (2, 3, 6). Positions are compared only after a Step,
// because the marker catches up with its anchor in the frame update.
TEST(TargetWarningTest, TheFirstAnchorIsKeptAndFollowedUntilItIsGone) {
    World world;
    GameObject* marker = Instantiate(Resources::Load("Prefab/UI/TargetWarning"));
    ASSERT_NE(marker, nullptr);
    TargetWarning* warning = marker->GetComponent<TargetWarning>();
    ASSERT_NE(warning, nullptr);
    GameObject& head = world.CreateGameObject("Head");
    GameObject& tail = world.CreateGameObject("Tail");
    head.transform().SetPosition({1, 3, 5});
    warning->On(&head.transform());
    warning->On(&tail.transform());
    world.Step(kFrame);
    EXPECT_EQ(marker->transform().position(), Vector3(1, 3, 5));
    head.transform().SetPosition({2, 3, 6});
    world.Step(kFrame);
    EXPECT_EQ(marker->transform().position(), Vector3(2, 3, 6));

    world.Destroy(head);
    // Two steps give the marker a whole update after the head is gone, so the check below does not
    // depend on when in a frame the destruction takes effect.
    world.Step(kFrame);
    world.Step(kFrame);
    EXPECT_EQ(marker->transform().position(), Vector3(2, 3, 6)); // stays where it last was

    warning->Off();
    EXPECT_FALSE(marker->activeSelf());
}

TEST(TargetIndicatorTest, AnIndicatorIsCreatedOnTheOverlayCanvasForItsObject) {
    World world;
    // The settings store is global, so a memory-only one goes in before the user data loads and is
    // taken out again at the end of the test.
    SetSettingsStore(std::make_unique<MemorySettingsStore>());
    test::LoadedUserDataManager(world);
    Instantiate(Resources::Load("Prefab/UI/Canvas"));
    UIManager& ui = world.CreateGameObject("UIManager").AddComponent<UIManager>();
    GameObject& cam = world.CreateGameObject("MainCamera");
    cam.tag = "MainCamera";
    cam.AddComponent<Camera>();
    // The camera looks along (0, -1, 1), which decides the three cases below: a target at (500, 0,
    // 0) is in front but far to the right, (200, 0, -400) lies behind, and the origin is at the
    // centre of the view.
    cam.transform().SetPosition({0, 10, -10});
    cam.transform().LookAt(Vector3(0.0f));

    GameObject& totem = world.CreateGameObject("Totem");
    AddTargetInticatorCanvas& add = totem.AddComponent<AddTargetInticatorCanvas>();
    add.SetTarget();
    TargetIndicatorInCavas* indicator = add.Indicator();
    ASSERT_NE(indicator, nullptr);
    EXPECT_EQ(indicator->transform().parent(), &ui.CanvasOverlay()->transform());
    EXPECT_EQ(indicator->objectWorld.get(), &add);
    EXPECT_EQ(indicator->Target.get(), &totem.transform());
    EXPECT_EQ(indicator->transform().localScale(), Vector3(0.3f));
    EXPECT_NE(indicator->thisObject.get(), nullptr);
    EXPECT_NE(indicator->mainCanvas.get(), nullptr);

    // Far off to the side: held inside the canvas with its arrow showing.
    totem.transform().SetPosition({500, 0, 0});
    world.Step(kFrame);
    const Rect area = indicator->mainCanvas->rect();
    const Vector3 at = indicator->transform().localPosition();
    EXPECT_GT(at.x, 0.0f);
    EXPECT_LE(at.x, area.xMax());
    EXPECT_TRUE(indicator->indicadorImg->activeSelf());
    EXPECT_TRUE(indicator->indicadorImgBg->activeSelf());
    // Behind the camera: held at the edge on the side the target lies.
    totem.transform().SetPosition({200, 0, -400});
    world.Step(kFrame);
    // A point behind the camera projects mirrored, so its plain projection would fall on the left.
    // A positive x shows that the flip is undone for a target at x = 200.
    EXPECT_GT(indicator->transform().localPosition().x, 0.0f);
    EXPECT_TRUE(indicator->indicadorImg->activeSelf());
    // In view the target speaks for itself: neither arrow nor background.
    totem.transform().SetPosition({0, 0, 0});
    world.Step(kFrame);
    EXPECT_FALSE(indicator->indicadorImg->activeSelf());
    EXPECT_FALSE(indicator->indicadorImgBg->activeSelf());
    SetSettingsStore(nullptr);
}

} // namespace
} // namespace chiefdom
