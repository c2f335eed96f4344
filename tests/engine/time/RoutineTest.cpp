/*
 * Checks how a world's scheduler starts, resumes and ends coroutine routines. The fixture holds
 * one world with one object, whose component's routines write to a log or a counter as they pass
 * their waits; the tests start them, step the world by hand and compare what was recorded.
 * Starting a routine runs its body up to the first wait at once, and the later parts run inside
 * world steps. Waits in seconds are measured in scaled game time, so their length in frames
 * depends on the time scale.
 */
#include "engine/core/World.h"
#include "engine/platform/Log.h"
#include "engine/time/Time.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

using namespace chiefdom;

namespace {

constexpr float kFrame = 1.0f / 60.0f;

struct Host : Component {
    std::vector<std::string> log;
    int ticks = 0;

    Routine Waiter(float s) {
        log.push_back("begin");
        co_await Seconds{s};
        log.push_back("end@" + std::to_string(Time::frameCount));
    }
    Routine Ticker() {
        while (true) {
            ++ticks;
            co_await NextFrame{};
        }
    }
    Routine Child() {
        log.push_back("child begin");
        co_await Seconds{0.1f};
        log.push_back("child end");
    }
    Routine Parent() {
        log.push_back("parent begin");
        co_await Child();
        log.push_back("parent end");
    }
    Routine Watcher(const bool* flag) {
        co_await WaitUntil{[flag] { return *flag; }};
        log.push_back("seen");
    }
};

// Counts frame times to `seconds` the way game routines do by hand, and notes the frame it ends on.
Routine CountByHand(float seconds, long& endedOn) {
    float counted = 0.0f;
    // With `<=` a sum equal to the bound still waits once more: a bound of 0.5 in frames of 0.125
    // ends on the fifth frame, at 0.625. A bound of zero waits one frame; a negative or NaN bound
    // fails the comparison at once and never suspends.
    while (counted <= seconds) {
        co_await NextFrame{};
        counted += Time::deltaTime;
    }
    endedOn = Time::frameCount;
}

// endedOn stays a reference inside the coroutine, so the caller's variable must live until the
// routine ends or is stopped. It is written only once the wait is over.
Routine CountByScheduler(float seconds, long& endedOn) {
    co_await CountFrameTimes{seconds};
    endedOn = Time::frameCount;
}

struct RoutineTest : testing::Test {
    void Frames(int n) {
        for (int i = 0; i < n; ++i) world.Step(kFrame);
    }
    World world;
    GameObject& obj = world.CreateGameObject("Host");
    Host& host = obj.AddComponent<Host>();
};

TEST_F(RoutineTest, RunsToTheFirstWaitAtOnceAndWaitsScaledSeconds) {
    host.StartRoutine(host.Waiter(0.5f));
    EXPECT_EQ(host.log, (std::vector<std::string>{"begin"}));
    Frames(29);
    EXPECT_EQ(host.log.size(), 1u);
    Frames(1);
    ASSERT_EQ(host.log.size(), 2u);
    EXPECT_EQ(host.log[1], "end@30") << "0.5 s at 60 frames a second ends in frame 30";
}

TEST_F(RoutineTest, TimeScaleStretchesAndZeroHoldsWaits) {
    Time::timeScale = 0.0f;
    host.StartRoutine(host.Waiter(0.1f));
    world.Run(5.0f);
    EXPECT_EQ(host.log.size(), 1u);
    Time::timeScale = 0.5f;
    Frames(11); // 11/120 s of game time
    EXPECT_EQ(host.log.size(), 1u);
    // The twelfth frame brings the sum to 12/120 = 0.1 s; the five seconds run at scale zero added
    // nothing.
    Frames(1);
    EXPECT_EQ(host.log.size(), 2u);
}

TEST_F(RoutineTest, NextFrameResumesOncePerFrameNeverInTheStartingFrame) {
    host.StartRoutine(host.Ticker());
    EXPECT_EQ(host.ticks, 1);
    world.Step(kFrame);
    world.Step(kFrame);
    EXPECT_EQ(host.ticks, 3);
}

TEST_F(RoutineTest, AwaitingAnotherRoutineResumesWhenItEnds) {
    host.StartRoutine(host.Parent());
    EXPECT_EQ(host.log, (std::vector<std::string>{"parent begin", "child begin"}));
    world.Run(0.2f);
    EXPECT_EQ(host.log, (std::vector<std::string>{"parent begin", "child begin", "child end", "parent end"}));
}

TEST_F(RoutineTest, WaitUntilChecksEachFrame) {
    bool flag = false;
    host.StartRoutine(host.Watcher(&flag));
    world.Run(0.5f);
    EXPECT_TRUE(host.log.empty());
    flag = true;
    world.Step(kFrame);
    EXPECT_EQ(host.log, (std::vector<std::string>{"seen"}));
}

TEST_F(RoutineTest, StopEndsARoutineAndAStoppedHandleIsHarmless) {
    RoutineHandle h = host.StartRoutine(host.Ticker());
    EXPECT_TRUE(host.IsRoutineRunning(h));
    world.Step(kFrame);
    // StopRoutine clears the handle it is given, so a copy taken beforehand is needed to test a
    // handle that still refers to the ended routine.
    RoutineHandle copy = h;
    host.StopRoutine(h);
    EXPECT_FALSE(h);
    EXPECT_FALSE(host.IsRoutineRunning(copy));
    world.Run(0.5f);
    EXPECT_EQ(host.ticks, 2);
    host.StopRoutine(copy);
}

TEST_F(RoutineTest, DeactivationStopsRoutinesButDisablingTheComponentDoesNot) {
    host.StartRoutine(host.Ticker());
    host.SetEnabled(false);
    world.Run(0.1f);
    // One tick at the start and six in 0.1 s at 60 frames a second make 7. The count is still 7
    // after reactivation, since a stopped routine is not revived.
    EXPECT_EQ(host.ticks, 7);
    obj.SetActive(false);
    world.Run(0.1f);
    obj.SetActive(true);
    world.Run(0.1f);
    EXPECT_EQ(host.ticks, 7);
}

TEST_F(RoutineTest, InactiveObjectsRefuseToStartRoutines) {
    LogCapture log;
    obj.SetActive(false);
    RoutineHandle h = host.StartRoutine(host.Ticker());
    EXPECT_FALSE(h);
    // Calling Ticker() only creates the coroutine; its body would first run in StartRoutine, which
    // refuses here, so not even the first tick happens.
    EXPECT_EQ(host.ticks, 0);
    EXPECT_TRUE(log.Contains("inactive"));
}

TEST_F(RoutineTest, DestructionStopsRoutinesIncludingNestedOnes) {
    host.StartRoutine(host.Parent());
    world.Destroy(obj);
    world.Step(kFrame);
    world.Run(0.5f); // must not resume frames of the destroyed host
    EXPECT_EQ(world.routines().count(), 0u);
}

TEST_F(RoutineTest, ARoutineMayDeactivateItsOwnObject) {
    struct SelfStopper : Component {
        int after = 0;
        Routine Run() {
            co_await NextFrame{};
            // This is called from the very routine being stopped. A coroutine frame may not be
            // destroyed while it is executing, so the stop can only take effect at the next wait.
            gameObject().SetActive(false);
            ++after; // the routine runs on to its next wait, then ends
            co_await NextFrame{};
            ++after;
        }
    };
    auto& s = obj.AddComponent<SelfStopper>();
    s.StartRoutine(s.Run());
    world.Run(0.2f);
    EXPECT_EQ(s.after, 1);
    EXPECT_EQ(world.routines().count(), 0u);
}

// The scheduler's count of frame times ends a wait on the frame a routine's own loop of NextFrame waits
// would, to the bit: for bounds on and between frame sums, zero, negative and not a number, with frame
// times that do not add up exactly and time scales that change under way, stop time or slow it.
TEST_F(RoutineTest, CountFrameTimesEndsOnTheFrameAHandCountedLoopDoes) {
    struct Case {
        const char* name;
        float seconds;
        float frame;
        float (*scale)(int frame);
    };
    const auto steady = [](int) { return 1.0f; };
    const auto paused = [](int f) { return f >= 5 && f < 40 ? 0.0f : 1.0f; };
    const auto varying = [](int f) { return 0.25f + 0.37f * static_cast<float>(f % 7); };
    const Case cases[] = {
        {"a few frames", 0.1f, kFrame, steady},
        {"exactly on a sum of frames", 0.5f, 0.125f, steady},
        {"a long wait of uneven frames", 3.7f, 1.0f / 61.0f, steady},
        {"zero", 0.0f, kFrame, steady},
        {"negative", -1.0f, kFrame, steady},
        {"not a number", std::numeric_limits<float>::quiet_NaN(), kFrame, steady},
        {"time stopped under way", 0.4f, kFrame, paused},
        {"time scale changing every frame", 1.3f, kFrame, varying},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        long byHand = -1, byScheduler = -1;
        host.StartRoutine(CountByHand(c.seconds, byHand));
        host.StartRoutine(CountByScheduler(c.seconds, byScheduler));
        // Negative and NaN bounds have already ended inside StartRoutine, so their frames are
        // compared here; for the other bounds both values are still -1.
        EXPECT_EQ(byHand, byScheduler);
        // The limit ends the loop if a routine never finishes; the longest bound, 3.7 s in frames
        // of 1/61 s, needs about 226.
        for (int f = 0; f < 2000 && byHand < 0; ++f) {
            Time::timeScale = c.scale(f);
            world.Step(c.frame);
            EXPECT_EQ(byHand < 0, byScheduler < 0) << "frame " << Time::frameCount;
        }
        Time::timeScale = 1.0f;
        // Without this check two routines that never ended would pass as equal, both at -1.
        EXPECT_GE(byHand, 0);
        EXPECT_EQ(byHand, byScheduler);
    }
}

// A routine stopped, or whose object is destroyed, while it counts frame times never resumes.
TEST_F(RoutineTest, CountFrameTimesEndsQuietlyWithItsRoutine) {
    long stopped = -1, orphaned = -1;
    RoutineHandle h = host.StartRoutine(CountByScheduler(0.2f, stopped));
    GameObject& other = world.CreateGameObject("Other");
    Host& otherHost = other.AddComponent<Host>();
    otherHost.StartRoutine(CountByScheduler(0.2f, orphaned));
    Frames(3);
    host.StopRoutine(h);
    world.DestroyImmediate(other);
    // With the three before, 33 frames make 0.55 s, well beyond the 0.2 s bound, so a routine
    // still alive would have written its frame number by now.
    Frames(30);
    EXPECT_EQ(stopped, -1);
    EXPECT_EQ(orphaned, -1);
    EXPECT_EQ(world.routines().count(), 0u);
}

} // namespace
