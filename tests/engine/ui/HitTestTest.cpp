/*
 * Builds small interface trees on one canvas and checks which button a screen point reaches and
 * what a press then does. AddButton gives a box an Image and a Button whose listener pushes the
 * button's name onto clicks, so that vector records presses in order. UIHitTest answers with a
 * button or null, UIRaycast tells whether the interface was hit at all, and the Click functions
 * press and report success as a bool. Points go through At, so an expected hit can be worked out
 * from box positions and sizes.
 */
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"

#include "UITestSupport.h"
#include "engine/platform/Log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace chiefdom;
using namespace chiefdom::testing_ui;

namespace {

// 1080 x 1920 screen and canvas, seen through an orthographic interface camera; screen point
// (540 + x, 960 + y) lies on canvas point (x, y).
class HitTestTest : public testing::Test {
protected:
    ScreenSize screen{1080, 1920};
    // Must stay above the camera and the canvas: members are initialised in declaration order, and
    // both are created in this world.
    World world;
    Camera& uiCamera = MakeCamera(world, "UICamera", Vector3(0, 500, 0), true, 960.0f);
    Canvas& canvas = MakeCanvas(world, "Canvas", &uiCamera);
    std::vector<std::string> clicks;

    // The listener copies the name, since the parameter is a reference that may be gone by the
    // time of the click.
    Button& AddButton(Transform& parent, const std::string& name, Vector2 pos, Vector2 size) {
        RectTransform& rt = AddBox(parent, name, pos, size);
        rt.gameObject().AddComponent<Image>();
        Button& b = rt.gameObject().AddComponent<Button>();
        b.onClick.AddListener([this, name] { clicks.push_back(name); });
        return b;
    }
    static Vector2 At(float x, float y) { return {540 + x, 960 + y}; }
};

TEST_F(HitTestTest, TheLaterOfOverlappingSiblingsIsOnTop) {
    Button& back = AddButton(canvas.transform(), "Back", Vector2(0, 0), Vector2(400, 400));
    Button& front = AddButton(canvas.transform(), "Front", Vector2(100, 0), Vector2(200, 200));
    // Back covers x from -200 to 200 and Front from 0 to 200, so 120 lies in both and -150 in Back
    // alone.
    EXPECT_EQ(UIHitTest(world, At(120, 10)), &front);
    EXPECT_EQ(UIHitTest(world, At(-150, 10)), &back);
    EXPECT_EQ(UIHitTest(world, At(300, 10)), nullptr) << "outside both";

    front.transform().SetAsFirstSibling();
    EXPECT_EQ(UIHitTest(world, At(120, 10)), &back);
    EXPECT_TRUE(ClickAt(world, At(120, 10)));
    EXPECT_EQ(clicks, (std::vector<std::string>{"Back"}));
}

TEST_F(HitTestTest, ChildGraphicsPassTheTapToTheirButton) {
    Button& b = AddButton(canvas.transform(), "Buy", Vector2(0, 0), Vector2(300, 100));
    RectTransform& label = AddBox(b.transform(), "Label", Vector2(0, 0), Vector2(280, 80));
    label.gameObject().AddComponent<Text>().text = "Buy";
    RectTransform& icon = AddBox(label.transform(), "Icon", Vector2(0, 0), Vector2(40, 40));
    icon.gameObject().AddComponent<Image>();
    // At the centre the icon is the topmost graphic. It sits two levels below the button, so the
    // search for a button has to climb past the label.
    EXPECT_EQ(UIHitTest(world, At(0, 0)), &b);
    EXPECT_EQ(UIHitTest(world, At(130, 0)), &b) << "on the button, outside the label";
}

// The cases fall into two kinds. What takes Over out of the raycast lets the tap through to Under;
// what merely stops Over from being pressed still catches the tap, and the answer is null, not
// Under.
TEST_F(HitTestTest, SkipsWhatCannotTakeTheTap) {
    Button& under = AddButton(canvas.transform(), "Under", Vector2(0, 0), Vector2(400, 400));
    Button& over = AddButton(canvas.transform(), "Over", Vector2(0, 0), Vector2(200, 200));
    const Vector2 p = At(0, 0);
    ASSERT_EQ(UIHitTest(world, p), &over);

    struct Case {
        const char* what;
        std::function<void()> apply, undo;
        Button* expected;
    };
    Image& overImage = *over.GetComponent<Image>();
    CanvasGroup& group = over.gameObject().AddComponent<CanvasGroup>();
    const Case cases[] = {
        {"inactive", [&] { over.gameObject().SetActive(false); }, [&] { over.gameObject().SetActive(true); }, &under},
        {"raycastTarget off", [&] { overImage.raycastTarget = false; }, [&] { overImage.raycastTarget = true; },
         &under},
        {"graphic disabled", [&] { overImage.SetEnabled(false); }, [&] { overImage.SetEnabled(true); }, &under},
        {"group lets raycasts through", [&] { group.blocksRaycasts = false; }, [&] { group.blocksRaycasts = true; },
         &under},
        // Not interactable: the tap lands on it and does nothing, as on the real thing.
        {"not interactable", [&] { over.interactable = false; }, [&] { over.interactable = true; }, nullptr},
        {"group not interactable", [&] { group.interactable = false; }, [&] { group.interactable = true; }, nullptr},
        {"button disabled", [&] { over.SetEnabled(false); }, [&] { over.SetEnabled(true); }, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.apply();
        EXPECT_EQ(UIHitTest(world, p), c.expected);
        c.undo();
        // Over must be hit again after undo, or the next case would start from the wrong state and
        // could pass for the wrong reason.
        EXPECT_EQ(UIHitTest(world, p), &over);
    }
    EXPECT_TRUE(clicks.empty());
}

TEST_F(HitTestTest, APanelWithoutAButtonSwallowsTheTap) {
    AddButton(canvas.transform(), "Under", Vector2(0, 0), Vector2(400, 400));
    RectTransform& blocker = AddBox(canvas.transform(), "Blocker", Vector2(0, 0), Vector2(1080, 1920));
    blocker.gameObject().AddComponent<Image>().color = Color::Clear();
    // Null here means no button, not that nothing was hit; UIRaycast tells the two apart. At x =
    // 700 the point is past the blocker's edge at 540, so even the raycast is empty.
    EXPECT_EQ(UIHitTest(world, At(0, 0)), nullptr);
    EXPECT_FALSE(ClickAt(world, At(0, 0)));
    EXPECT_TRUE(UIRaycast(world, At(0, 0)).has_value()) << "the tap is the interface's, not the world's";
    EXPECT_FALSE(UIRaycast(world, At(700, 0)).has_value());
    EXPECT_TRUE(clicks.empty());
}

TEST_F(HitTestTest, AButtonWithoutAGraphicStillTakesTaps) {
    RectTransform& rt = AddBox(canvas.transform(), "Bare", Vector2(0, 0), Vector2(100, 100));
    Button& b = rt.gameObject().AddComponent<Button>();
    // With no graphic to hit, the button's own rectangle has to count; it reaches 50 units from
    // the centre.
    EXPECT_EQ(UIHitTest(world, At(10, 10)), &b);
}

TEST_F(HitTestTest, CanvasSortingOrderDecidesAcrossCanvases) {
    Canvas& top = MakeCanvas(world, "Popups", &uiCamera, 10);
    Button& popup = AddButton(top.transform(), "Popup", Vector2(0, 0), Vector2(200, 200));
    Button& hud = AddButton(canvas.transform(), "Hud", Vector2(0, 0), Vector2(200, 200));
    EXPECT_EQ(UIHitTest(world, At(0, 0)), &popup) << "created first but sorted above";

    top.sortingOrder = -1;
    EXPECT_EQ(UIHitTest(world, At(0, 0)), &hud);

    // A nested canvas that overrides sorting lifts its subtree.
    GameObject& nested = world.CreateGameObject("Nested", &canvas.transform());
    nested.AddComponent<RectTransform>();
    Canvas& n = nested.AddComponent<Canvas>();
    n.overrideSorting = true;
    n.sortingOrder = 20;
    Button& lifted = AddButton(nested.transform(), "Lifted", Vector2(0, 0), Vector2(200, 200));
    // As last sibling Hud comes after Nested, so plain sibling order would favour Hud. Lifted can
    // win only through its canvas's order of 20, and loses once the override is off.
    hud.transform().SetAsLastSibling();
    EXPECT_EQ(UIHitTest(world, At(0, 0)), &lifted);
    n.overrideSorting = false;
    EXPECT_EQ(UIHitTest(world, At(0, 0)), &hud);
}

TEST_F(HitTestTest, DrawOrderListsParentsBeforeChildrenAndCanvasesBySortingOrder) {
    Canvas& over = MakeCanvas(world, "Over", &uiCamera, 5);
    AddButton(over.transform(), "O", Vector2(0), Vector2(10, 10));
    Button& a = AddButton(canvas.transform(), "A", Vector2(0), Vector2(10, 10));
    AddButton(a.transform(), "A1", Vector2(0), Vector2(10, 10));
    AddButton(canvas.transform(), "B", Vector2(0), Vector2(10, 10));
    std::vector<std::string> names;
    // Over is created before A, but its order of 5 puts O last. A1 comes before B, so a subtree is
    // finished before the next sibling starts.
    for (const UIElement& e : world.GetSystem<UISystem>().CollectElements()) names.push_back(e.object->name);
    EXPECT_EQ(names, (std::vector<std::string>{"A", "A1", "B", "O"}));
}

TEST_F(HitTestTest, ClickButtonAndClickPathPressOnlyWhatCanBePressed) {
    Button& b = AddButton(canvas.transform(), "Ok", Vector2(0), Vector2(10, 10));
    EXPECT_TRUE(ClickButton(b));
    EXPECT_TRUE(ClickPath(world, "Canvas/Ok"));
    b.interactable = false;
    EXPECT_FALSE(ClickButton(b));
    // Capturing starts after the refused ClickButton, so the "cannot be pressed" line has to come
    // from ClickPath.
    LogCapture log;
    EXPECT_FALSE(ClickPath(world, "Canvas/Ok"));
    EXPECT_FALSE(ClickPath(world, "Canvas/Missing"));
    EXPECT_FALSE(ClickPath(world, "Canvas"));
    EXPECT_TRUE(log.Contains("cannot be pressed"));
    EXPECT_TRUE(log.Contains("no object at 'Canvas/Missing'"));
    EXPECT_TRUE(log.Contains("'Canvas' has no Button"));
    EXPECT_EQ(clicks, (std::vector<std::string>{"Ok", "Ok"}));
}

TEST_F(HitTestTest, ListenersRunInOrderAndCanCloseTheButton) {
    Button& b = AddButton(canvas.transform(), "Close", Vector2(0), Vector2(10, 10));
    const int second = b.onClick.AddListener([&] { clicks.push_back("second"); });
    b.onClick.AddListener([&] { world.DestroyImmediate(b.gameObject()); });
    b.onClick.AddListener([&] { clicks.push_back("after close"); });
    b.onClick.RemoveListener(second);
    // The button is destroyed halfway through its own event, yet the listener after that one still
    // has to run. From here on b dangles and must not be used.
    EXPECT_TRUE(ClickAt(world, At(0, 0)));
    EXPECT_FALSE(ClickAt(world, At(0, 0))) << "the button closed itself";
    EXPECT_EQ(clicks, (std::vector<std::string>{"Close", "after close"}));
}

} // namespace
