/*
 * Checks how anchors, pivot, anchored position and size delta turn into rectangles, local
 * positions and world corners, and back again when code moves a transform. The tests share a
 * canvas with a stretched panel and a badge pinned to the panel's upper-right corner, so a change
 * to the screen or the panel has to travel down to the badge. Changes to the screen, the parent or
 * the panel's size are followed by RefreshUI, which runs the interface pass, before results are
 * read. Expected numbers are in canvas units, except for world corners, which include the canvas
 * scale.
 */
#include "engine/ui/RectTransform.h"

#include "UITestSupport.h"
#include "engine/assets/Resources.h"
#include "engine/platform/Log.h"

#include <gtest/gtest.h>

#include <functional>

using namespace chiefdom;
using namespace chiefdom::testing_ui;

namespace {

// 540 x 960 pixels against a 1080 x 1920 reference: the canvas is 1080 x 1920 units at scale 0.5,
// an overlay (no camera) with its lower-left screen corner at the origin.
class RectTransformTest : public testing::Test {
protected:
    // Declaration order matters: the canvas needs the world, the panel the canvas and the badge
    // the panel.
    ScreenSize screen{540, 960};
    World world;
    Canvas& canvas = MakeCanvas(world);
    // Stretched over the canvas, 50 units in from the sides and 100 from top and bottom, moved by (10, 20).
    RectTransform& panel = AddRect(canvas.transform(), "Panel", Vector2(0), Vector2(1), Vector2(0.5f), Vector2(10, 20),
                                   Vector2(-100, -200));
    // 100 x 50, its upper-right corner 5 units in from the panel's upper-right corner.
    RectTransform& badge =
        AddRect(panel.transform(), "Badge", Vector2(1), Vector2(1), Vector2(1), Vector2(-5, -5), Vector2(100, 50));
};

TEST_F(RectTransformTest, AnchorsPivotAndSizeDeltaGiveRectsAndLocalPositions) {
    EXPECT_EQ(canvas.rectTransform().rect(), Rect(-540, -960, 1080, 1920));
    // A rectangle is measured from its own pivot. The panel is 1080 - 100 by 1920 - 200 units with
    // a central pivot, so it starts at (-490, -860).
    EXPECT_EQ(panel.rect(), Rect(-490, -860, 980, 1720));
    ExpectVec3(panel.transform().localPosition(), Vector3(10, 20, 0));
    EXPECT_EQ(badge.rect(), Rect(-100, -50, 100, 50));
    // Local position runs from the parent's pivot to the badge's own: the panel's upper-right
    // corner (490, 860) less 5.
    ExpectVec3(badge.transform().localPosition(), Vector3(485, 855, 0));
    ExpectVec2(badge.anchoredPosition(), Vector2(-5, -5));
    // Offsets are the distances of the corners from their anchors: 10 + 100 / 2 = 60 at the lower
    // left and 10 - 100 / 2 = -40 at the upper right.
    ExpectVec2(panel.offsetMin(), Vector2(60, 120));
    ExpectVec2(panel.offsetMax(), Vector2(-40, -80));
}

TEST_F(RectTransformTest, WorldCornersFollowTheCanvasScale) {
    const auto p = panel.GetWorldCorners();
    ExpectVec3(p[0], Vector3(30, 60, 0)); // lower left: 270 + 0.5 * (10 - 490), 480 + 0.5 * (20 - 860)
    ExpectVec3(p[1], Vector3(30, 920, 0));
    ExpectVec3(p[2], Vector3(520, 920, 0));
    ExpectVec3(p[3], Vector3(520, 60, 0));
    const auto b = badge.GetWorldCorners();
    // The badge's pivot is its upper-right corner, so x is 270 + 0.5 * (10 + 485) = 517.5.
    ExpectVec3(b[2], Vector3(517.5f, 917.5f, 0));
    ExpectVec3(b[0], Vector3(467.5f, 892.5f, 0));
}

TEST_F(RectTransformTest, ScreenChangesKeepAnchoredPositionsAndMoveWithTheAnchors) {
    struct Case {
        int w, h;
        Vector2 canvasSize;
        Vector3 badgeTopRight; // world
    };
    // In the landscape case the panel is 607.5 - 200 = 407.5 units tall, and half of that is the
    // 203.75 in the expected height.
    const Case cases[] = {
        {1080, 1920, {1080, 1920}, {540 + 495, 960 + 875, 0}},
        // Landscape, matching the width: scale 1920 / 1080, the canvas only 607.5 units tall.
        {1920, 1080, {1080, 607.5f}, {960 + 495 * (1920.0f / 1080), 540 + (20 + 203.75f - 5) * (1920.0f / 1080), 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        Device::SetScreenSize(c.w, c.h);
        RefreshUI(world);
        ExpectVec2(canvas.rectTransform().rect().size(), c.canvasSize, 1e-2f);
        ExpectVec2(badge.anchoredPosition(), Vector2(-5, -5));
        ExpectVec2(panel.anchoredPosition(), Vector2(10, 20));
        ExpectVec3(badge.GetWorldCorners()[2], c.badgeTopRight, 0.05f);
    }
}

TEST_F(RectTransformTest, MovingTheTransformFromCodeMovesTheAnchoredPosition) {
    badge.transform().SetLocalPosition(Vector3(400, 800, 3));
    // The badge's anchor is the panel's upper-right corner at (490, 860), so the anchored position
    // becomes (-90, -60).
    ExpectVec2(badge.anchoredPosition(), Vector2(400 - 490, 800 - 860));
    // The pass must accept the moved position and not put the badge back at its former anchored
    // one.
    RefreshUI(world);
    ExpectVec3(badge.transform().localPosition(), Vector3(400, 800, 3));

    badge.SetAnchoredPosition(Vector2(0, 0));
    ExpectVec3(badge.transform().localPosition(), Vector3(490, 860, 3)); // z is left alone
}

TEST_F(RectTransformTest, ChangingAnchorsOrPivotKeepsTheAnchoredPosition) {
    // The pivot is the point that the anchored position places, so the local position stays while
    // the rectangle now extends up and right from it.
    badge.SetPivot(Vector2(0, 0));
    ExpectVec2(badge.anchoredPosition(), Vector2(-5, -5));
    EXPECT_EQ(badge.rect(), Rect(0, 0, 100, 50));
    ExpectVec3(badge.transform().localPosition(), Vector3(485, 855, 0));

    // Both anchors go to the panel's lower-left corner (-490, -860), and the same -5 is applied
    // from there.
    badge.SetAnchors(Vector2(0), Vector2(0));
    ExpectVec3(badge.transform().localPosition(), Vector3(-495, -865, 0));
}

TEST_F(RectTransformTest, SizesAndOffsetsKeepTheAnchors) {
    panel.SetSizeWithCurrentAnchors(RectTransform::Axis::Horizontal, 500);
    EXPECT_FLOAT_EQ(panel.rect().width, 500);
    // Between stretched anchors the size delta is what is added to the anchored span: 500 - 1080 =
    // -580. The badge's anchors coincide, so its delta is simply its size.
    ExpectVec2(panel.sizeDelta(), Vector2(-580, -200));

    badge.SetSizeWithCurrentAnchors(RectTransform::Axis::Vertical, 80);
    EXPECT_FLOAT_EQ(badge.rect().height, 80);

    // With both offsets at zero the corners lie on the anchors, so the panel fills the canvas, and
    // its earlier shift of (10, 20) is gone as well.
    panel.SetOffsetMin(Vector2(0, 0));
    panel.SetOffsetMax(Vector2(0, 0));
    EXPECT_EQ(panel.rect(), Rect(-540, -960, 1080, 1920));
    ExpectVec2(panel.anchoredPosition(), Vector2(0, 0));
}

TEST_F(RectTransformTest, ReparentingKeepsLocalValuesOrTheWorldPose) {
    GameObject& other = world.CreateGameObject("Other", &canvas.transform());
    RectTransform& box = other.AddComponent<RectTransform>();
    box.SetAnchors(Vector2(0), Vector2(0)); // lower-left corner of the canvas
    box.SetSizeDelta(Vector2(10, 10));
    box.SetAnchoredPosition(Vector2(0));

    // Local values kept: the badge keeps its anchored position against the new parent.
    badge.transform().SetParent(&other.transform(), false);
    RefreshUI(world);
    ExpectVec2(badge.anchoredPosition(), Vector2(-5, -5));
    ExpectVec3(badge.transform().localPosition(), Vector3(0, 0, 0)); // the box's upper right (5, 5) - 5

    // World pose kept: the anchored position is measured against the new parent instead.
    const Vector3 before = badge.transform().position();
    badge.transform().SetParent(&panel.transform(), true);
    RefreshUI(world);
    ExpectVec3(badge.transform().position(), before, 1e-2f);
    const Vector3 local = badge.transform().localPosition();
    // The panel's upper-right corner is subtracted again. The tolerance is wider because the pose
    // went through world space and back.
    ExpectVec2(badge.anchoredPosition(), Vector2(local.x - 490, local.y - 860), 1e-2f);
}

TEST_F(RectTransformTest, TemplateValuesDriveTheTransformAndCopiesKeepThem) {
    Assets::SetRoot(std::string(CHIEFDOM_TEST_DATA) + "/assets");
    LogCapture log;
    GameObject* g = Instantiate(Resources::Load("Test/UIRects"), &canvas.transform());
    // The asset root is shared by the whole program, so it is put back before the assertion below,
    // which would leave the test early on failure.
    Assets::SetRoot(CHIEFDOM_ASSET_DIR);
    ASSERT_NE(g, nullptr);
    EXPECT_TRUE(log.lines().empty()) << log.lines().front().text;
    RectTransform* top = g->transform().Find("TopBar")->gameObject().GetComponent<RectTransform>();
    ASSERT_NE(top, nullptr);
    // The bar's pivot is on its top edge, hence y from -100 to 0, and that edge lies on the canvas
    // top at 960.
    EXPECT_EQ(top->rect(), Rect(-540, -100, 1080, 100));
    ExpectVec3(top->transform().localPosition(), Vector3(0, 960, 0));

    top->SetAnchoredPosition(Vector2(0, -30));
    // Copying after the move shows that the copy takes the current value and not the template's:
    // 960 - 30 = 930.
    GameObject* copy = Instantiate(*g, &canvas.transform());
    ASSERT_NE(copy, nullptr);
    RectTransform* copyTop = copy->transform().Find("TopBar")->gameObject().GetComponent<RectTransform>();
    ExpectVec2(copyTop->anchoredPosition(), Vector2(0, -30));
    ExpectVec3(copyTop->transform().localPosition(), Vector3(0, 930, 0));
}

TEST_F(RectTransformTest, APopupBuiltAloneFillsTheLayerItIsAttachedTo) {
    Assets::SetRoot(std::string(CHIEFDOM_TEST_DATA) + "/assets");
    GameObject* popup = Instantiate(Resources::Load("Test/UIRects"));
    Assets::SetRoot(CHIEFDOM_ASSET_DIR);
    ASSERT_NE(popup, nullptr);
    popup->transform().SetParent(&panel.transform(), false);
    RectTransform& rt = *popup->GetComponent<RectTransform>();
    // A zero size delta adds nothing to the span between the anchors, so the popup comes out
    // exactly as large as the panel.
    rt.SetSizeDelta(Vector2(0));
    RefreshUI(world);
    EXPECT_EQ(rt.rect(), panel.rect());
    ExpectVec3(popup->transform().localPosition(), Vector3(0));
    // Equal rectangles say nothing about where they lie; the corners compare position and scale
    // too.
    const auto a = rt.GetWorldCorners(), b = panel.GetWorldCorners();
    for (int i = 0; i < 4; ++i) ExpectVec3(a[i], b[i]);
}

} // namespace

// The interface pass leaves alone the rectangles nothing touched since it last brought them in line; every
// change a rectangle depends on must still reach it on the next pass.
TEST_F(RectTransformTest, ThePassBringsInLineWhatChangedSinceTheLastOneAndOnlyThat) {
    GameObject& other = world.CreateGameObject("Other", &canvas.transform());
    RectTransform& box = other.AddComponent<RectTransform>();
    box.SetAnchors(Vector2(0), Vector2(0));
    box.SetSizeDelta(Vector2(10, 10));
    box.SetAnchoredPosition(Vector2(0));
    // Brings the new box in line first, so that the "nothing" case below really starts with
    // nothing pending.
    RefreshUI(world);
    const UISystem& ui = world.GetSystem<UISystem>();
    struct Case {
        const char* what;
        std::function<void()> change;
        std::function<void()> check;
    };
    // Set by one case's change and read by its check. The lambdas capture it by reference, so it
    // has to be declared before the table.
    GameObject* late = nullptr;
    const Case cases[] = {
        {"nothing", [] {}, [&] { EXPECT_EQ(ui.counters().rects, 0u) << "no rectangle measured again"; }},
        {"the parent was resized",
         [&] { panel.SetSizeDelta(Vector2(-300, -400)); },
         [&] {
             ExpectVec3(badge.transform().localPosition(), Vector3(385, 755, 0)); // (390, 760) less 5
             ExpectVec2(badge.anchoredPosition(), Vector2(-5, -5));
         }},
        {"the parent was resized while the child was hidden",
         [&] {
             badge.gameObject().SetActive(false);
             // This pass runs with the badge hidden, and the one after the resize uses up the
             // panel's change. Showing the badge again must therefore be enough to have it
             // measured against the panel's new size.
             RefreshUI(world);
             panel.SetSizeDelta(Vector2(-100, -200));
             RefreshUI(world);
             badge.gameObject().SetActive(true);
         },
         [&] { ExpectVec3(badge.transform().localPosition(), Vector3(485, 855, 0)); }},
        {"the screen changed", [&] { Device::SetScreenSize(1080, 1920); },
         [&] {
             ExpectVec2(canvas.rectTransform().rect().size(), Vector2(1080, 1920));
             ExpectVec3(badge.GetWorldCorners()[2], Vector3(540 + 495, 960 + 875, 0), 0.05f);
         }},
        {"a child was added and then its parent was resized",
         [&] {
             late = &world.CreateGameObject("Late", &panel.transform());
             RectTransform& r = late->AddComponent<RectTransform>();
             r.SetAnchors(Vector2(0), Vector2(0));
             r.SetPivot(Vector2(0));
             r.SetSizeDelta(Vector2(20, 20));
             r.SetAnchoredPosition(Vector2(1, 2));
             // Lets a pass see the new child before the resize, so the resize alone has to reach
             // it.
             RefreshUI(world);
             panel.SetSizeDelta(Vector2(-500, -600));
         },
         [&] {
             // The panel is 580 x 1320 now; its lower-left corner is (-290, -660).
             ExpectVec3(late->transform().localPosition(), Vector3(-289, -658, 0));
         }},
        {"code moved a rectangle, then it moved to another parent keeping its local values",
         [&] {
             badge.transform().SetLocalPosition(Vector3(100, 200, 0)); // anchored (100 - 290, 200 - 660)
             // The pass takes up the moved position as (-190, -460); the new parent must then use
             // that value and not the earlier (-5, -5).
             RefreshUI(world);
             badge.transform().SetParent(&other.transform(), false);
         },
         [&] {
             ExpectVec2(badge.anchoredPosition(), Vector2(-190, -460));
             ExpectVec3(badge.transform().localPosition(), Vector3(5 - 190, 5 - 460, 0));
         }},
    };
    // Nothing is undone between cases: a case starts from the panel size, screen and parents left
    // by the one before, so reordering them changes the expected numbers.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        RefreshUI(world);
        c.check();
    }
    // The last case's changes were handled inside the loop, so this pass has nothing left to do.
    RefreshUI(world);
    EXPECT_EQ(ui.counters().rects, 0u) << "and a quiet pass after all that measures nothing again";
}
