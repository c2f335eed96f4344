/*
 * Loads a slider template under a test canvas, then changes its value, bounds or direction and
 * checks the number it reports against the rectangle it draws. The fixture keeps raw pointers to
 * the slider and its fill, both owned by the world, and starts afresh for each test. Drawn results
 * are read either as the fill's edges in bar units or as its anchors, which hold the normalized
 * value directly.
 */
#include "engine/ui/Slider.h"

#include "UITestSupport.h"
#include "engine/assets/Resources.h"
#include "engine/platform/Log.h"
#include "engine/ui/Image.h"

#include <gtest/gtest.h>

using namespace chiefdom;
using namespace chiefdom::testing_ui;

namespace {

// A 200 x 20 bar from 0 to 200 whose fill area is 190 wide, centred on the bar.
class SliderTest : public testing::Test {
protected:
    // The asset root is switched to the test data for the load alone. It is put back before the
    // first ASSERT, because a failing ASSERT returns from SetUp and would leave later tests with
    // the wrong root.
    void SetUp() override {
        Assets::SetRoot(std::string(CHIEFDOM_TEST_DATA) + "/assets");
        LogCapture log;
        GameObject* g = Instantiate(Resources::Load("Test/UISlider"), &canvas.transform());
        Assets::SetRoot(CHIEFDOM_ASSET_DIR);
        ASSERT_NE(g, nullptr);
        ASSERT_TRUE(log.lines().empty()) << log.lines().front().text;
        slider = g->GetComponent<Slider>();
        ASSERT_NE(slider, nullptr);
        fill = slider->fillRect.get();
        ASSERT_NE(fill, nullptr);
    }

    // The fill's left and right edges in the bar's local units.
    Vector2 FillSpan() {
        // Corners 0 and 2 are diagonal opposites, so their x values give both edges. Going back to
        // bar space takes out the canvas scale.
        const auto corners = fill->GetWorldCorners();
        const Transform& bar = slider->transform();
        return {bar.InverseTransformPoint(corners[0]).x, bar.InverseTransformPoint(corners[2]).x};
    }

    // Members are initialised in this order: the screen size must be set and the world built
    // before MakeCanvas uses them.
    ScreenSize screen{1080, 1920};
    World world;
    Canvas& canvas = MakeCanvas(world);
    Slider* slider = nullptr;
    RectTransform* fill = nullptr;
};

// 50 of 0 to 200 is 0.25, so the fill ends at -95 + 0.25 * 190 = -47.5.
TEST_F(SliderTest, AuthoredValueSetsTheFillAtLoad) {
    EXPECT_FLOAT_EQ(slider->value(), 50);
    EXPECT_FLOAT_EQ(slider->normalizedValue(), 0.25f);
    ExpectVec2(FillSpan(), Vector2(-95, -47.5f));
    ExpectVec3(slider->handleRect->transform().localPosition(), Vector3(-50, 0, 0));
}

TEST_F(SliderTest, ValueIsClampedAndRoundedAndTheFillFollows) {
    struct Case {
        bool whole;
        float set;
        float value;
        float right; // the fill's right edge
    };
    // The right edge is -95 + value / 200 * 190. For 100.6 in whole numbers the value becomes 101,
    // and 0.505 * 190 - 95 = 0.95.
    const Case cases[] = {
        {false, 100, 100, 0},     {false, 250, 200, 95},       {false, -10, 0, -95},
        {false, 20.5f, 20.5f, -75.525f}, {true, 100.6f, 101, 0.95f}, {true, 0.4f, 0, -95},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.set << (c.whole ? " whole" : ""));
        slider->SetWholeNumbers(c.whole);
        slider->SetValue(c.set);
        EXPECT_FLOAT_EQ(slider->value(), c.value);
        RefreshUI(world);
        const Vector2 span = FillSpan();
        EXPECT_NEAR(span.x, -95, 1e-3f);
        EXPECT_NEAR(span.y, c.right, 1e-3f);
    }
}

TEST_F(SliderTest, NewBoundsClampTheValue) {
    slider->SetValue(200);
    slider->SetMaxValue(100);
    EXPECT_FLOAT_EQ(slider->value(), 100);
    EXPECT_FLOAT_EQ(slider->normalizedValue(), 1);
    // Minimum and maximum are now both 100. The empty range reads as 0 instead of dividing by
    // zero.
    slider->SetMinValue(100);
    EXPECT_FLOAT_EQ(slider->normalizedValue(), 0) << "equal bounds";
    // The minimum goes down first, since a maximum of 40 would lie below the present minimum of
    // 100.
    slider->SetMinValue(0);
    slider->SetMaxValue(40);
    slider->SetValue(10);
    EXPECT_FLOAT_EQ(slider->normalizedValue(), 0.25f);
}

// The repeated 80 is silent, and 500 is reported as the clamped 200, not as the value asked for.
TEST_F(SliderTest, ValueChangesAreReportedOnce) {
    std::vector<float> seen;
    slider->onValueChanged.push_back([&](float v) { seen.push_back(v); });
    slider->SetValue(80);
    slider->SetValue(80);
    slider->SetValue(500);
    slider->SetValueWithoutNotify(10);
    EXPECT_EQ(seen, (std::vector<float>{80, 200}));
    EXPECT_FLOAT_EQ(slider->value(), 10);
}

TEST_F(SliderTest, FilledImagesAndOtherDirections) {
    // The type is a plain field, so it is set before SetValue, whose update then drives fillAmount
    // instead of the anchors.
    fill->GetComponent<Image>()->type = ImageType::Filled;
    slider->SetValue(150);
    EXPECT_FLOAT_EQ(fill->GetComponent<Image>()->fillAmount(), 0.75f);
    ExpectVec2(fill->anchorMax(), Vector2(1, 1)); // a filled image spans the whole area

    fill->GetComponent<Image>()->type = ImageType::Simple;
    slider->direction = SliderDirection::RightToLeft;
    // Writing direction redraws nothing by itself. Reversed, the fill keeps its right anchor at 1
    // and starts at 1 - 0.75 = 0.25.
    slider->UpdateVisuals();
    ExpectVec2(fill->anchorMin(), Vector2(0.25f, 0));
    ExpectVec2(fill->anchorMax(), Vector2(1, 1));
    slider->direction = SliderDirection::BottomToTop;
    slider->UpdateVisuals();
    // The horizontal anchors are back to 0 and 1, so a change of axis rewrites both axes.
    ExpectVec2(fill->anchorMin(), Vector2(0, 0));
    ExpectVec2(fill->anchorMax(), Vector2(1, 0.75f));
}

} // namespace
