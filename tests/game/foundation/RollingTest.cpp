// The rolling counter and slider: the count over the duration, the final text with and without a
// limit, and a counter that is not active.
#include "game/foundation/RollingNumber.h"
#include "game/foundation/RollingSlider.h"

#include "engine/core/World.h"
#include "engine/time/Time.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"

#include <gtest/gtest.h>

#include <string>

namespace chiefdom {
namespace {

constexpr float kFrame = 1.0f / 60.0f;

// The counter is never told which text to drive, so it relies on the Text on its own object, which
// is added first and is there when the counter is created.
class RollingTest : public testing::Test {
protected:
    void SetUp() override {
        // The time scale is static and one test sets it to 0, so it is put back before each test.
        Time::timeScale = 1.0f;
        GameObject& g = world.CreateGameObject("Counter");
        text = &g.AddComponent<Text>();
        text->text = "100";
        number = &g.AddComponent<RollingNumber>();
    }
    // stoi stops at the first character that is not a digit, so "40/50" would read as 40.
    int Shown() const { return std::stoi(text->text); }

    World world;
    Text* text = nullptr;
    RollingNumber* number = nullptr;
};

TEST_F(RollingTest, CountsDownOverAboutOneSecondAndEndsOnTheTarget) {
    // The arguments are the start, the target and the limit; a limit of 0 leaves the slash out of
    // the text.
    number->PlayToTime(100, 40, 0);
    int previous = 100;
    int frames = 0;
    bool reachedEarly = false;
    while (frames < 120) {
        world.Step(kFrame);
        ++frames;
        const int now = Shown();
        EXPECT_LE(now, previous);
        previous = now;
        // Frame 30 is half a second in. An even roll from 100 to 40 would show 70 there, and the
        // band of 55 to 85 leaves room for another curve.
        if (frames == 30) {
            EXPECT_GT(now, 55);
            EXPECT_LT(now, 85);
        }
        // Frame 50 is 0.83 s in, when the target must not be showing yet.
        if (frames == 50) reachedEarly = now == 40;
    }
    EXPECT_FALSE(reachedEarly);
    EXPECT_EQ(text->text, "40");
    EXPECT_FLOAT_EQ(number->m_currentValue, 40.0f);
}

TEST_F(RollingTest, WithALimitTheTextShowsValueSlashLimit) {
    number->PlayToTime(100, 40, 50);
    world.Run(0.5f, kFrame);
    EXPECT_NE(text->text.find("/50"), std::string::npos);
    world.Run(1.0f, kFrame);
    EXPECT_EQ(text->text, "40/50");
}

TEST_F(RollingTest, AnInactiveCounterKeepsItsTextButStoresTheValues) {
    // Switched off before the call: PlayToTime must take the values without starting a roll, so
    // the current value stays at the start, 100.
    number->gameObject().SetActive(false);
    number->PlayToTime(100, 40, 0);
    world.Run(2.0f, kFrame);
    EXPECT_EQ(text->text, "100");
    EXPECT_FLOAT_EQ(number->m_nextValue, 40.0f);
    EXPECT_FLOAT_EQ(number->m_currentValue, 100.0f);
}

TEST_F(RollingTest, ThePausedGameHoldsTheRoll) {
    number->PlayToTime(100, 40, 0);
    // Paused after the roll has begun. Two seconds of frames must not move it, and it then
    // finishes without a second PlayToTime.
    Time::timeScale = 0.0f;
    world.Run(2.0f, kFrame);
    EXPECT_EQ(text->text, "100");
    Time::timeScale = 1.0f;
    world.Run(1.5f, kFrame);
    EXPECT_EQ(text->text, "40");
}

TEST_F(RollingTest, TheSliderRollsItsValueUnroundedToTheTarget) {
    GameObject& g = world.CreateGameObject("Bar");
    Slider& slider = g.AddComponent<Slider>();
    // Raised first so that the roll from 10 to 20 lies within the slider's range.
    slider.SetMaxValue(100.0f);
    RollingSlider& roll = g.AddComponent<RollingSlider>();
    roll.PlayToTime(10.0f, 20.0f);
    world.Run(0.5f, kFrame);
    // Half way the value should be near 15; it passes between whole numbers, so a band is checked.
    EXPECT_GT(slider.value(), 12.0f);
    EXPECT_LT(slider.value(), 18.0f);
    world.Run(1.0f, kFrame);
    EXPECT_FLOAT_EQ(slider.value(), 20.0f);
    EXPECT_FLOAT_EQ(roll.m_currentValue, 20.0f);
}

} // namespace
} // namespace chiefdom
