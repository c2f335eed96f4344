/*
 * Checks that an Image keeps its fill amount within 0 to 1, whether set from code or read from a
 * template, and that fill origin, direction and amount together give the radial arc.
 */
#include "engine/ui/Image.h"

#include "engine/assets/Serialize.h"
#include "engine/assets/Template.h"
#include "engine/core/World.h"
#include "engine/platform/Log.h"

#include <gtest/gtest.h>

using namespace chiefdom;

namespace {

TEST(ImageTest, FillAmountIsClampedToZeroToOne) {
    struct Case {
        float set, expected;
    };
    const Case cases[] = {{0.3f, 0.3f}, {-0.5f, 0.0f}, {1.7f, 1.0f}, {0.0f, 0.0f}, {1.0f, 1.0f}};
    World world;
    Image& image = world.CreateGameObject("Fill").AddComponent<Image>();
    for (const Case& c : cases) {
        image.SetFillAmount(c.set);
        EXPECT_FLOAT_EQ(image.fillAmount(), c.expected) << c.set;
    }
}

TEST(ImageTest, AuthoredFillIsClampedAndTheRadialArcFollowsOriginAndWinding) {
    World world;
    TemplateBuilder b(world);
    LogCapture log;
    GameObject* g = b.BuildJson(nlohmann::json::parse(R"({"name": "Portal", "components": [
        {"type": "Image", "sprite": "ring:#40C0FF", "imageType": "Filled", "fillMethod": "Radial360",
         "fillOrigin": 2, "fillClockwise": true, "fillAmount": 3.5}]})"),
                                "inline", nullptr);
    ASSERT_NE(g, nullptr);
    // The streamed front() is evaluated only when the check fails, that is, when there is a line
    // to show.
    EXPECT_TRUE(log.lines().empty()) << log.lines().front().text;
    Image& image = *g->GetComponent<Image>();
    EXPECT_EQ(image.type, ImageType::Filled);
    EXPECT_FLOAT_EQ(image.fillAmount(), 1.0f);

    image.SetFillAmount(0.25f);
    // Angles run anticlockwise from the right, so 90 is the top and 270 the bottom. The sweep is
    // the amount times 360, negative when clockwise: 0.25 gives -90.
    Image::Arc arc = image.RadialArc();
    EXPECT_FLOAT_EQ(arc.startDegrees, 90.0f) << "from the top";
    EXPECT_FLOAT_EQ(arc.sweepDegrees, -90.0f) << "clockwise";
    image.fillOrigin = 0;
    image.fillClockwise = false;
    arc = image.RadialArc();
    EXPECT_FLOAT_EQ(arc.startDegrees, 270.0f) << "from the bottom";
    EXPECT_FLOAT_EQ(arc.sweepDegrees, 90.0f);
}

} // namespace
