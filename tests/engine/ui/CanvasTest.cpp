/*
 * Checks how a canvas is sized and placed for a screen, how screen points convert to points in its
 * rectangles, and how canvas groups combine. The scale factor is the number of pixels per canvas
 * unit, so a 540 by 960 screen at 0.5 still gives a 1080 by 1920 canvas. Without a camera the
 * canvas lies in world space at one unit per pixel; with one it is fitted to the view at
 * planeDistance. The camera tests run once for each projection, and two of them change one input
 * after another on the same canvas to expose stale results.
 */
#include "engine/ui/Canvas.h"

#include "UITestSupport.h"
#include "engine/ui/RectTransformUtility.h"

#include <gtest/gtest.h>

#include <functional>

using namespace chiefdom;
using namespace chiefdom::testing_ui;

namespace {

TEST(CanvasScalerTest, ScaleFactorForScreenSizes) {
    struct Case {
        Vector2 screen;
        ScreenMatchMode mode;
        // 0 follows the width and 1 the height; values between blend the logarithms of the two
        // ratios. At 1920x1080 these are 1.778 and 0.5625, and a match of 0.5 gives sqrt(1.778 *
        // 0.5625) = 1. Expand takes the smaller ratio and Shrink the larger.
        float match;
        float expected;
    };
    const Case cases[] = {
        {{540, 960}, ScreenMatchMode::MatchWidthOrHeight, 0.0f, 0.5f},
        {{1080, 1920}, ScreenMatchMode::MatchWidthOrHeight, 0.0f, 1.0f},
        {{1080, 1920}, ScreenMatchMode::MatchWidthOrHeight, 1.0f, 1.0f},
        {{1920, 1080}, ScreenMatchMode::MatchWidthOrHeight, 0.0f, 1920.0f / 1080.0f},
        {{1920, 1080}, ScreenMatchMode::MatchWidthOrHeight, 1.0f, 1080.0f / 1920.0f},
        {{1920, 1080}, ScreenMatchMode::MatchWidthOrHeight, 0.5f, 1.0f}, // half way in log space
        {{1920, 1080}, ScreenMatchMode::Expand, 0.0f, 1080.0f / 1920.0f},
        {{1920, 1080}, ScreenMatchMode::Shrink, 0.0f, 1920.0f / 1080.0f},
    };
    World world;
    CanvasScaler& scaler = world.CreateGameObject("S").AddComponent<CanvasScaler>();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.screen.x << "x" << c.screen.y << " match " << c.match);
        scaler.screenMatchMode = c.mode;
        scaler.matchWidthOrHeight = c.match;
        EXPECT_NEAR(scaler.ScaleFactorFor(c.screen), c.expected, 1e-4f);
    }
    scaler.uiScaleMode = ScaleMode::ConstantPixelSize;
    scaler.scaleFactor = 2.0f;
    EXPECT_FLOAT_EQ(scaler.ScaleFactorFor({540, 960}), 2.0f);
}

TEST(CanvasTest, RootRectIsTheScreenOverTheScaleFactor) {
    struct Case {
        int w, h;
        Vector2 size;
    };
    // The width stays 1080 on each screen: for 1920x1080 the factor is 1920 / 1080 = 1.778, and
    // the height becomes 1080 / 1.778 = 607.5.
    const Case cases[] = {{540, 960, {1080, 1920}}, {1080, 1920, {1080, 1920}}, {1920, 1080, {1080, 607.5f}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        ScreenSize screen(c.w, c.h);
        World world;
        Canvas& canvas = MakeCanvas(world);
        EXPECT_EQ(canvas.EffectiveRenderMode(), RenderMode::ScreenSpaceOverlay) << "no camera: overlay";
        ExpectVec2(canvas.rectTransform().rect().size(), c.size, 1e-2f);
        // Overlay: one world unit per pixel, the screen's lower-left corner at the origin.
        const auto corners = canvas.rectTransform().GetWorldCorners();
        ExpectVec3(corners[0], Vector3(0, 0, 0), 1e-2f);
        ExpectVec3(corners[2], Vector3(c.w, c.h, 0), 1e-2f);
    }
}

class CameraCanvasTest : public testing::TestWithParam<bool> {
protected:
    ScreenSize screen{540, 960};
    World world;
    // Must be built after the world and before the canvas, which is given its address; members are
    // initialised in order of declaration.
    Camera& uiCamera = MakeUICamera();
    Canvas& canvas = MakeCanvas(world, "Canvas", &uiCamera);

    Camera& MakeUICamera() {
        // The parameter picks the projection, and the last argument with it: half the view's
        // height, 8, for orthographic, or the vertical angle, 40 degrees, for perspective.
        Camera& cam = MakeCamera(world, "UICamera", Vector3(100, 200, -50), GetParam(), GetParam() ? 8.0f : 40.0f);
        cam.transform().SetEulerAngles(Vector3(20, 30, 0));
        return cam;
    }
};

TEST_P(CameraCanvasTest, CanvasFacesItsCameraAndCoversTheView) {
    EXPECT_EQ(canvas.EffectiveRenderMode(), RenderMode::ScreenSpaceCamera);
    EXPECT_EQ(canvas.EventCamera(), &uiCamera);
    EXPECT_EQ(FindInterfaceCamera(world), &uiCamera);
    const auto corners = canvas.rectTransform().GetWorldCorners();
    ExpectVec3(uiCamera.WorldToScreenPoint(corners[0]), Vector3(0, 0, canvas.planeDistance), 1e-2f);
    ExpectVec3(uiCamera.WorldToScreenPoint(corners[2]), Vector3(540, 960, canvas.planeDistance), 1e-2f);

    // The camera moves: the next pass (or any conversion) puts the canvas in front of it again.
    uiCamera.transform().SetPosition(Vector3(0, 0, 0));
    RefreshUI(world);
    ExpectVec3(uiCamera.WorldToScreenPoint(canvas.rectTransform().GetWorldCorners()[1]),
               Vector3(0, 960, canvas.planeDistance), 1e-2f);
}

// The canvas keeps its placement while nothing it is placed from changes; each change below must show in
// the next pass as a fresh placement would.
TEST_P(CameraCanvasTest, EveryInputOfThePlacementShowsInTheNextPass) {
    GameObject& holder = world.CreateGameObject("Holder");
    // Refreshes first, as a change shows in the next pass, then sends two opposite corners back
    // through the camera; w and h are the screen's size in pixels.
    const auto coversTheScreen = [&](int w, int h) {
        RefreshUI(world);
        const auto corners = canvas.rectTransform().GetWorldCorners();
        ExpectVec3(uiCamera.WorldToScreenPoint(corners[0]), Vector3(0, 0, canvas.planeDistance), 1e-2f);
        ExpectVec3(uiCamera.WorldToScreenPoint(corners[2]), Vector3(w, h, canvas.planeDistance), 1e-2f);
    };
    struct Change {
        const char* what;
        // Changes pile up on the same canvas: the 720 by 1280 screen set in the second row stays
        // for the rows after it.
        std::function<void()> apply;
        int w, h;
    };
    const Change changes[] = {
        {"nothing", [] {}, 540, 960},
        {"the screen", [] { Device::SetScreenSize(720, 1280); }, 720, 1280},
        {"the camera's lens",
         [&] {
             if (uiCamera.orthographic) uiCamera.orthographicSize = 5.0f;
             else uiCamera.fieldOfView = 70.0f;
         },
         720, 1280},
        {"the camera turns", [&] { uiCamera.transform().SetEulerAngles(Vector3(-10, 80, 5)); }, 720, 1280},
        {"the plane distance", [&] { canvas.planeDistance = 30.0f; }, 720, 1280},
        {"code moved the canvas", [&] { canvas.transform().SetPosition(Vector3(1, 2, 3)); }, 720, 1280},
        {"the canvas under a scaled parent",
         [&] {
             // The canvas must cancel its parent's scale of 3; otherwise it would come out three
             // times too large and miss the screen's corners.
             holder.transform().SetLocalScale(Vector3(3, 3, 3));
             canvas.transform().SetParent(&holder.transform());
         },
         720, 1280},
        {"the parent grows again", [&] { holder.transform().SetLocalScale(Vector3(0.5f, 0.5f, 0.5f)); }, 720, 1280},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        c.apply();
        coversTheScreen(c.w, c.h);
    }
}

TEST_P(CameraCanvasTest, ScreenPointsConvertToCanvasPoints) {
    RectTransform& rt = canvas.rectTransform();
    struct Case {
        Vector2 screen;
        Vector2 local;
    };
    // A pixel is two canvas units here, counted from the screen's centre at (270, 480): (135, 720)
    // gives ((135 - 270) * 2, (720 - 480) * 2) = (-270, 480).
    const Case cases[] = {
        {{270, 480}, {0, 0}}, {{0, 0}, {-540, -960}}, {{540, 960}, {540, 960}}, {{135, 720}, {-270, 480}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.screen.x << "," << c.screen.y);
        Vector2 local;
        ASSERT_TRUE(RectTransformUtility::ScreenPointToLocalPointInRectangle(rt, c.screen, &uiCamera, local));
        ExpectVec2(local, c.local, 0.05f);
        // Hides the fixture's world inside this loop. It receives the point on the canvas plane,
        // which must project back to the pixel it came from.
        Vector3 world;
        ASSERT_TRUE(RectTransformUtility::ScreenPointToWorldPointInRectangle(rt, c.screen, &uiCamera, world));
        ExpectVec2(RectTransformUtility::WorldToScreenPoint(&uiCamera, world), c.screen, 0.05f);
    }

    RectTransform& box = AddBox(rt.transform(), "Box", Vector2(200, 300), Vector2(100, 100));
    // (200, 300) in canvas units is (370, 630) on a half-size screen.
    Vector2 local;
    ASSERT_TRUE(RectTransformUtility::ScreenPointToLocalPointInRectangle(box, Vector2(380, 640), &uiCamera, local));
    ExpectVec2(local, Vector2(20, 20), 0.05f);
    // The box reaches 50 units from its centre: this point is 20 pixels or 40 units away on each
    // axis, the next one 30 pixels or 60 units.
    EXPECT_TRUE(RectTransformUtility::RectangleContainsScreenPoint(box, Vector2(390, 650), &uiCamera));
    EXPECT_FALSE(RectTransformUtility::RectangleContainsScreenPoint(box, Vector2(400, 660), &uiCamera));
}

TEST_P(CameraCanvasTest, ConversionsFollowEveryChangeOfTheRectangleAndWhatItHangsFrom) {
    // On this half-size screen a screen point (x, y) is ((x - 270) * 2, (y - 480) * 2) in canvas units.
    RectTransform& rt = canvas.rectTransform();
    // A pointer, because a later step destroys this box and points a at a new one; b stays the
    // same box throughout.
    RectTransform* a = &AddBox(rt.transform(), "A", Vector2(200, 300), Vector2(100, 100));
    RectTransform& b = AddBox(rt.transform(), "B", Vector2(-300, -100), Vector2(100, 100));
    struct Step {
        const char* what;
        std::function<void()> apply;
        // Called after apply, so it returns the box that a points to at that moment, not the one
        // from when the table was built.
        std::function<RectTransform&()> into;
        Vector2 local;
    };
    // The written return type matters: without it the lambda would return a copy instead of the
    // box itself.
    const auto intoA = [&]() -> RectTransform& { return *a; };
    const auto intoB = [&]() -> RectTransform& { return b; };
    // The point asked for, (380, 640), is (220, 320) on the canvas, and the steps build on each
    // other. With A at B's origin and scale 2 the local point is (520, 420) / 2 = (260, 210). On
    // the full-size screen it is (380 - 540 - 50, 640 - 960 - 60) = (-210, -380).
    const Step steps[] = {
        {"into A", [] {}, intoA, {20, 20}},
        {"into B", [] {}, intoB, {520, 420}},
        {"into A again", [] {}, intoA, {20, 20}},
        {"A moves", [&] { a->SetAnchoredPosition(Vector2(0.0f)); }, intoA, {220, 320}},
        {"A grows", [&] { a->transform().SetLocalScale(Vector3(2.0f)); }, intoA, {110, 160}},
        {"A hangs from B", [&] { a->transform().SetParent(&b.transform(), false); }, intoA, {260, 210}},
        {"B moves under A",
         [&] { b.SetAnchoredPosition(Vector2(-200, -100)); }, intoA, {210, 210}},
        {"A is replaced",
         [&] {
             world.DestroyImmediate(a->gameObject());
             a = &AddBox(rt.transform(), "C", Vector2(50, 60), Vector2(100, 100));
         },
         intoA, {170, 260}},
        {"the camera moves, the canvas with it",
         [&] { uiCamera.transform().SetPosition(Vector3(-30, 5, 12)); }, intoA, {170, 260}},
        {"the camera turns", [&] { uiCamera.transform().SetEulerAngles(Vector3(-10, 75, 5)); }, intoA, {170, 260}},
        {"the screen grows to the canvas's size", [] { Device::SetScreenSize(1080, 1920); }, intoA, {-210, -380}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.apply();
        // The second round asks again with nothing changed, so a remembered result has to match
        // the fresh one.
        for (int again = 0; again < 2; ++again) {
            Vector2 local;
            ASSERT_TRUE(RectTransformUtility::ScreenPointToLocalPointInRectangle(step.into(), Vector2(380, 640), &uiCamera,
                                                                                  local));
            ExpectVec2(local, step.local, 0.05f);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(UICamera, CameraCanvasTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& i) {
                             return i.param ? "Orthographic" : "Perspective";
                         });

TEST(CanvasTest, OverlayConversionsUseScreenPixels) {
    ScreenSize screen(540, 960);
    World world;
    Canvas& canvas = MakeCanvas(world);
    RectTransform& box = AddBox(canvas.transform(), "Box", Vector2(-200, 0), Vector2(100, 100));
    Vector2 local;
    ASSERT_TRUE(RectTransformUtility::ScreenPointToLocalPointInRectangle(box, Vector2(170, 480), nullptr, local));
    ExpectVec2(local, Vector2(0, 0));
    EXPECT_TRUE(RectTransformUtility::RectangleContainsScreenPoint(box, Vector2(190, 500), nullptr));
    EXPECT_FALSE(RectTransformUtility::RectangleContainsScreenPoint(box, Vector2(250, 480), nullptr));
    // With no camera, world x and y are already pixels, and z is dropped.
    ExpectVec2(RectTransformUtility::WorldToScreenPoint(nullptr, Vector3(12, 34, 56)), Vector2(12, 34));
}

TEST(CanvasGroupTest, AlphaMultipliesAndFlagsCombineUpToAnIgnoringGroup) {
    World world;
    GameObject& a = world.CreateGameObject("A");
    GameObject& b = world.CreateGameObject("B", &a.transform());
    GameObject& c = world.CreateGameObject("C", &b.transform());
    CanvasGroup& ga = a.AddComponent<CanvasGroup>();
    CanvasGroup& gb = b.AddComponent<CanvasGroup>();
    ga.alpha = 0.5f;
    gb.alpha = 0.5f;
    ga.interactable = false;
    ga.blocksRaycasts = false;
    // C has no group of its own. The two above it give 0.5 * 0.5 = 0.25, and a refusal from A
    // alone is enough to forbid interaction and raycasts.
    EXPECT_FLOAT_EQ(CanvasGroup::AlphaOf(c), 0.25f);
    EXPECT_FALSE(CanvasGroup::AllowsInteraction(c));
    EXPECT_FALSE(CanvasGroup::AllowsRaycasts(c));

    gb.ignoreParentGroups = true;
    // The walk up ends at B, with B's own settings included, so A's alpha and refusals no longer
    // count.
    EXPECT_FLOAT_EQ(CanvasGroup::AlphaOf(c), 0.5f);
    EXPECT_TRUE(CanvasGroup::AllowsInteraction(c));
    EXPECT_TRUE(CanvasGroup::AllowsRaycasts(c));

    gb.SetEnabled(false); // a disabled group counts for nothing, its ignore flag neither
    EXPECT_FLOAT_EQ(CanvasGroup::AlphaOf(c), 0.5f);
    // The alpha of 0.5 now comes from A instead of B and looks the same as before; this refusal is
    // what shows that A counts again.
    EXPECT_FALSE(CanvasGroup::AllowsInteraction(c));
}

} // namespace
