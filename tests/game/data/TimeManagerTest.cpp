// The game clock under the engine's time scale.
#include "game/data/TimeManager.h"

#include "engine/time/Time.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace chiefdom {
namespace {

constexpr float kFrame = 1.0f / 60.0f;

class TimeManagerTest : public testing::Test {
protected:
    // The time scale is static, so it is reset on both sides of a test; a scale of 0 left behind
    // would freeze the scaled clock of the next one.
    void SetUp() override {
        Time::Reset();
        clock = &world.CreateGameObject("TimeManager").AddComponent<TimeManager>();
    }
    void TearDown() override { Time::Reset(); }

    void Frames(int n) {
        for (int i = 0; i < n; ++i) world.Step(kFrame);
    }

    World world;
    TimeManager* clock = nullptr;
};

TEST_F(TimeManagerTest, ClocksFollowTheTimeScale) {
    struct Case {
        float scale;
        float scaledPerFrame;
    };
    for (const Case& c : {Case{1.0f, kFrame}, Case{0.5f, kFrame * 0.5f}, Case{0.0f, 0.0f}}) {
        SCOPED_TRACE(c.scale);
        Time::timeScale = c.scale;
        // The clocks run on from case to case, so differences are measured. 30 frames are 0.5 s of
        // game time at any scale, but 0.25 s of scaled time at 0.5 and none at 0.
        const float game = clock->GetGameTime();
        const float scaled = clock->GetScaledGameTime();
        Frames(30);
        EXPECT_NEAR(clock->GetGameTime() - game, 30 * kFrame, 1e-4f);
        EXPECT_NEAR(clock->GetScaledGameTime() - scaled, 30 * c.scaledPerFrame, 1e-4f);
        EXPECT_NEAR(clock->GetMyTime(), c.scaledPerFrame, 1e-6f);
    }
}

TEST_F(TimeManagerTest, OwnScaleOnlyScalesTheFrameTime) {
    clock->timeScale = 2.0f;
    Frames(3);
    // The clock's own scale doubles the frame time to 1/30 s, while the accumulated scaled time
    // stays at 3/60 s.
    EXPECT_NEAR(clock->GetMyTime(), 2.0f * kFrame, 1e-6f);
    EXPECT_NEAR(clock->scaledGameTime, 3 * kFrame, 1e-5f);
}

TEST_F(TimeManagerTest, ActionsRunEachFrameInOrderAfterTheClocks) {
    std::vector<std::string> calls;
    const int a = clock->AddTimeControlAction([&] { calls.push_back("a " + std::to_string(clock->gameTime > 0)); });
    int b = 0;
    // b is captured by reference, so the action sees the id assigned after it was created. It
    // removes itself while the actions are running, and c must still get its turn in that frame.
    b = clock->AddTimeControlAction([&] {
        calls.push_back("b");
        clock->RemoveTimeControlAction(b); // once only
    });
    clock->AddTimeControlAction([&] { calls.push_back("c"); });
    Frames(2);
    EXPECT_EQ(calls, (std::vector<std::string>{"a 1", "b", "c", "a 1", "c"}));
    clock->RemoveTimeControlAction(a);
    calls.clear();
    Frames(1);
    EXPECT_EQ(calls, (std::vector<std::string>{"c"}));
}

} // namespace
} // namespace chiefdom
