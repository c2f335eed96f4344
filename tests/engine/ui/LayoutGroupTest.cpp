/*
 * Lays out boxes of known size with the vertical, horizontal and grid groups and compares where
 * they end up with positions worked out by hand. Container and Children build the tree, a layout
 * pass or a direct ApplyLayout call arranges it, and ExpectPlaced measures the result through
 * Placed. Expected rectangles have y running down from the parent's top, although the interface's
 * own y axis points up.
 */
#include "engine/ui/LayoutGroup.h"

#include "UITestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using namespace chiefdom;
using namespace chiefdom::testing_ui;

namespace {

class LayoutGroupTest : public testing::Test {
protected:
    ScreenSize screen{1080, 1920};
    World world;
    Canvas& canvas = MakeCanvas(world);

    RectTransform& Container(Vector2 size) { return AddBox(canvas.transform(), "Container", Vector2(0), size); }
    std::vector<RectTransform*> Children(RectTransform& parent, const std::vector<Vector2>& sizes) {
        std::vector<RectTransform*> out;
        for (size_t i = 0; i < sizes.size(); ++i)
            out.push_back(&AddBox(parent.transform(), "Item" + std::to_string(i), Vector2(0), sizes[i]));
        return out;
    }
    // The child's upper-left corner and size, measured right and down from the parent's upper-left corner.
    static Rect Placed(const RectTransform& child, const RectTransform& parent) {
        // Corners start at the lower left and go clockwise, so 1 is the upper left and 3 the lower
        // right. Taking them back into the parent's space removes the canvas scale, and
        // subtracting from yMax turns y downwards.
        const auto c = child.GetWorldCorners();
        const Vector3 ul = parent.transform().InverseTransformPoint(c[1]);
        const Vector3 lr = parent.transform().InverseTransformPoint(c[3]);
        const Rect p = parent.rect();
        return {ul.x - p.xMin(), p.yMax() - ul.y, lr.x - ul.x, ul.y - lr.y};
    }
    static void ExpectPlaced(const RectTransform& child, const RectTransform& parent, Rect expected) {
        SCOPED_TRACE(child.gameObject().name);
        const Rect r = Placed(child, parent);
        EXPECT_NEAR(r.x, expected.x, 1e-3f);
        EXPECT_NEAR(r.y, expected.y, 1e-3f);
        EXPECT_NEAR(r.width, expected.width, 1e-3f);
        EXPECT_NEAR(r.height, expected.height, 1e-3f);
    }
};

TEST_F(LayoutGroupTest, VerticalStacksActiveChildrenWithPaddingSpacingAndAlignment) {
    RectTransform& box = Container({400, 600});
    auto& group = box.gameObject().AddComponent<VerticalLayoutGroup>();
    group.padding = {10, 10, 20, 20};
    group.spacing = 5;
    group.childAlignment = TextAnchor::UpperCenter;
    group.childForceExpandWidth = group.childForceExpandHeight = false;
    auto items = Children(box, {{100, 50}, {200, 60}, {50, 50}, {150, 40}});
    items[2]->gameObject().SetActive(false);
    RefreshUI(world);
    // Width inside the padding is 380, so a 100 wide child is centred at 10 + (380 - 100) / 2 =
    // 150. Going down, the second starts at 20 + 50 + 5 = 75 and the last at 75 + 60 + 5 = 140,
    // since the inactive one takes neither height nor spacing.
    ExpectPlaced(*items[0], box, {150, 20, 100, 50});
    ExpectPlaced(*items[1], box, {100, 75, 200, 60});
    ExpectPlaced(*items[3], box, {125, 140, 150, 40});

    items[2]->gameObject().SetActive(true);
    world.Step(1.0f / 60.0f); // laid out again in the frame's interface pass
    ExpectPlaced(*items[2], box, {175, 140, 50, 50});
    ExpectPlaced(*items[3], box, {125, 195, 150, 40});
}

TEST_F(LayoutGroupTest, HorizontalExpandsOrAlignsItsRow) {
    RectTransform& box = Container({600, 100});
    auto& group = box.gameObject().AddComponent<HorizontalLayoutGroup>();
    group.spacing = 10;
    group.childAlignment = TextAnchor::MiddleLeft;
    group.childControlWidth = group.childControlHeight = true;
    auto items = Children(box, {{100, 40}, {100, 40}, {200, 40}});
    group.ApplyLayout();
    // 180 spare units, 60 more for each; heights fill the row.
    ExpectPlaced(*items[0], box, {0, 0, 160, 100});
    ExpectPlaced(*items[1], box, {170, 0, 160, 100});
    ExpectPlaced(*items[2], box, {340, 0, 260, 100});

    group.childControlWidth = group.childControlHeight = false;
    group.childForceExpandWidth = false;
    group.childAlignment = TextAnchor::MiddleRight;
    // While it controlled the children the group gave them new sizes, such as 160 x 100; the
    // original ones are put back before testing plain alignment.
    for (RectTransform* r : items) r->SetSizeDelta({r == items[2] ? 200.0f : 100.0f, 40});
    group.ApplyLayout();
    // The row needs 100 + 100 + 200 plus two gaps of 10, that is 420, so right alignment starts it
    // at 600 - 420 = 180. Vertically (100 - 40) / 2 = 30.
    ExpectPlaced(*items[0], box, {180, 30, 100, 40});
    ExpectPlaced(*items[1], box, {290, 30, 100, 40});
    ExpectPlaced(*items[2], box, {400, 30, 200, 40});

    group.reverseArrangement = true;
    group.ApplyLayout();
    ExpectPlaced(*items[2], box, {180, 30, 200, 40});
    ExpectPlaced(*items[0], box, {500, 30, 100, 40});

    items[1]->gameObject().AddComponent<LayoutElement>().ignoreLayout = true;
    group.reverseArrangement = false;
    group.ApplyLayout();
    // Without the ignored child the row is 100 + 10 + 200 = 310 wide and starts at 290; its gap
    // goes too.
    ExpectPlaced(*items[0], box, {290, 30, 100, 40});
    ExpectPlaced(*items[2], box, {400, 30, 200, 40});
}

TEST_F(LayoutGroupTest, GridFillsRowsFromTheStartCorner) {
    RectTransform& box = Container({330, 400});
    auto& grid = box.gameObject().AddComponent<GridLayoutGroup>();
    grid.cellSize = {100, 100};
    grid.spacing = {10, 10};
    // Sizes of 1 x 1 show that the grid replaces a child's own size with cellSize.
    auto items = Children(box, {{1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}});

    struct Case {
        const char* what;
        GridConstraint constraint;
        int count;
        TextAnchor align;
        GridCorner corner;
        GridAxis axis;
        std::vector<Vector2> cells; // upper-left corners
    };
    // Three cells and two gaps take 320 of the 330 units, so a flexible grid fits three across.
    // Two columns take 210, hence the centred start at (330 - 210) / 2 = 60. From the lower right
    // the filling order is mirrored, but the block of 210 x 320 still sits at the upper left, so
    // the first cell is at (110, 220).
    const Case cases[] = {
        {"flexible: three fit across", GridConstraint::Flexible, 0, TextAnchor::UpperLeft, GridCorner::UpperLeft,
         GridAxis::Horizontal, {{0, 0}, {110, 0}, {220, 0}, {0, 110}, {110, 110}}},
        {"two columns, centred", GridConstraint::FixedColumnCount, 2, TextAnchor::UpperCenter, GridCorner::UpperLeft,
         GridAxis::Horizontal, {{60, 0}, {170, 0}, {60, 110}, {170, 110}, {60, 220}}},
        {"two columns from the lower right", GridConstraint::FixedColumnCount, 2, TextAnchor::UpperLeft,
         GridCorner::LowerRight, GridAxis::Horizontal, {{110, 220}, {0, 220}, {110, 110}, {0, 110}, {110, 0}}},
        {"columns first", GridConstraint::FixedRowCount, 2, TextAnchor::UpperLeft, GridCorner::UpperLeft,
         GridAxis::Vertical, {{0, 0}, {0, 110}, {110, 0}, {110, 110}, {220, 0}}},
    };
    // The grid is shared, so a case sets all five fields and nothing carries over from the one
    // before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        grid.constraint = c.constraint;
        grid.constraintCount = c.count;
        grid.childAlignment = c.align;
        grid.startCorner = c.corner;
        grid.startAxis = c.axis;
        grid.ApplyLayout();
        for (size_t i = 0; i < items.size(); ++i)
            ExpectPlaced(*items[i], box, {c.cells[i].x, c.cells[i].y, 100, 100});
    }
}

} // namespace
