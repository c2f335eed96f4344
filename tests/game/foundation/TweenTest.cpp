// The time-driven tweens (cycle ends, ping-pong and loop pauses, the local variants) and the
// curve-driven ones (stop after the last key, rollback, missing targets, clamping).
#include "game/foundation/Tween.h"
#include "game/foundation/TweenCurve.h"

#include "engine/core/World.h"
#include "engine/platform/Random.h"
#include "engine/time/Time.h"
#include "engine/ui/Image.h"
#include "engine/ui/Renderers.h"
#include "engine/ui/Text.h"

#include <gtest/gtest.h>

#include <vector>

namespace chiefdom {
namespace {

// One frame of a 60 Hz clock. The tolerances below are sized against it: a tween covering 10 units
// in 2 s moves about 0.083 units per step.
constexpr float kFrame = 1.0f / 60.0f;

class TweenTest : public testing::Test {
protected:
    // The time scale is static and outlives each test's world, so it is put back on both sides of
    // a test to keep one test's value from reaching the next.
    void SetUp() override { Time::timeScale = 1.0f; }
    void TearDown() override { Time::timeScale = 1.0f; }

    // A disabled tween on its own object: set it up, then Play().
    template <class T>
    T& Make(const char* name = "Tweened") {
        // Each call creates a new object, so a test may call this repeatedly without two tweens
        // sharing one transform.
        GameObject& g = world.CreateGameObject(name);
        return g.AddComponent<T>();
    }
    void Run(float seconds) { world.Run(seconds, kFrame); }
    // Reads the tween's own transform, not its target's; the two differ once SetTarget has been
    // called.
    float X(const Tween& t) const { return t.transform().localPosition().x; }

    World world;
};

TEST_F(TweenTest, ATweenThatDoesNotPlayAwakeStartsDisabled) {
    TweenPosition& t = Make<TweenPosition>();
    EXPECT_FALSE(t.enabled());
    t.endPosition = {10, 0, 0};
    Run(1.0f);
    EXPECT_FLOAT_EQ(X(t), 0.0f);
}

TEST_F(TweenTest, OnceReachesItsEndPoseAfterPlayTimeAndDisablesItself) {
    TweenPosition& t = Make<TweenPosition>();
    t.playTime = 2.0f;
    t.endPosition = {10, 0, 0};
    t.Play();
    Run(1.0f);
    EXPECT_NEAR(X(t), 5.0f, 0.2f);
    EXPECT_TRUE(t.enabled());
    // The extra 0.05 s is three frames of slack, so rounding in the summed steps cannot leave the
    // tween just short of its 2 s end.
    Run(1.05f);
    EXPECT_FLOAT_EQ(X(t), 10.0f);
    EXPECT_FALSE(t.enabled());
    Run(1.0f);
    EXPECT_FLOAT_EQ(X(t), 10.0f); // keeps its last pose
}

TEST_F(TweenTest, PingPongPausesBetweenItsForwardAndBackwardCycles) {
    TweenPosition& t = Make<TweenPosition>();
    t.tweenPlayType = TweenPlayType::PingPong;
    t.playTime = 2.0f;
    t.playDelay = 0.5f;
    t.endPosition = {10, 0, 0};
    t.Play();
    struct Sample {
        float at;
        float x;
    };
    // forward 0..2, pause to 2.5, backward to 4.5, pause to 5, forward again.
    const std::vector<Sample> samples = {{1.0f, 5.0f}, {2.2f, 10.0f}, {2.45f, 10.0f}, {3.5f, 5.0f},
                                         {4.7f, 0.0f}, {4.95f, 0.0f}, {6.0f, 5.0f}};
    float now = 0.0f;
    for (const Sample& s : samples) {
        // Sample times are absolute while Run takes a duration, so only the difference is run: the
        // second sample needs 2.2 - 1.0 = 1.2 s. The 0.4 tolerance is nearly five frames of
        // movement at 5 units per second, which absorbs the rounding of several runs and pauses.
        Run(s.at - now);
        now = s.at;
        EXPECT_NEAR(X(t), s.x, 0.4f) << "at " << s.at << " s";
    }
    EXPECT_TRUE(t.enabled());
}

TEST_F(TweenTest, LoopWithRandomPausesWaitsBetweenZeroAndThePlayDelay) {
    // A fixed seed makes the drawn pauses repeatable, so the final check that the first two differ
    // does not hang on chance.
    Random::InitState(7);
    TweenScale& t = Make<TweenScale>();
    t.tweenPlayType = TweenPlayType::Loop;
    t.randPlay = true;
    t.playTime = 0.5f;
    t.playDelay = 3.0f;
    t.endScale = {2, 2, 2};
    t.Play();
    std::vector<float> pauses;
    float previousWait = 0.0f;
    // The cap is 40 s of frames. A cycle lasts at most 0.5 + 3 = 3.5 s, so six pauses need about
    // 21 s even if each is the longest possible, and a tween that never pauses still ends the
    // loop.
    for (int frame = 0; frame < 60 * 40 && pauses.size() < 6; ++frame) {
        world.Step(kFrame);
        // A draw is recognised by waitTime rising from one frame to the next, which relies on it
        // having run down since the last pause. The 1e-4 margin ignores rounding noise.
        if (t.waitTime > previousWait + 1e-4f) pauses.push_back(t.waitTime); // a new pause was drawn
        previousWait = t.waitTime;
    }
    // Fatal on purpose, because the last check indexes the first two entries.
    ASSERT_GE(pauses.size(), 4u);
    for (float p : pauses) {
        EXPECT_GE(p, 0.0f);
        EXPECT_LE(p, 3.0f);
    }
    EXPECT_NE(pauses[0], pauses[1]);
}

TEST_F(TweenTest, TheStartDelayHoldsTheFirstCycle) {
    TweenPosition& t = Make<TweenPosition>();
    t.startDelay = 1.0f;
    t.playTime = 1.0f;
    t.endPosition = {10, 0, 0};
    t.Play();
    Run(0.9f);
    EXPECT_FLOAT_EQ(X(t), 0.0f);
    // Now 1.5 s in total: 1 s of delay and then half of the 1 s cycle, hence about 5 of 10 units.
    Run(0.6f);
    EXPECT_NEAR(X(t), 5.0f, 0.5f);
}

TEST_F(TweenTest, PlayReverseRunsFromTheEndBackToTheStart) {
    TweenPosition& t = Make<TweenPosition>();
    t.playTime = 1.0f;
    t.endPosition = {10, 0, 0};
    t.PlayReverse();
    Run(0.5f);
    EXPECT_NEAR(X(t), 5.0f, 0.4f);
    // The half-way value would be the same in either direction, so it is the end at 0 rather than
    // 10 that proves the tween ran backwards.
    Run(0.6f);
    EXPECT_FLOAT_EQ(X(t), 0.0f);
    EXPECT_FALSE(t.enabled());
}

TEST_F(TweenTest, LocalPositionBobsVerticallyFromWhereItStoodUsingTheXComponents) {
    TweenPosition& t = Make<TweenPosition>();
    t.local = true;
    t.playTime = 1.0f;
    // Only the x components, 0 and 2, may count, and they act on y: the object stands at y = 1 and
    // ends at 1 + 2 = 3. The 7s and 9s would show up in the result if the wrong components were
    // read.
    t.startPosition = {0, 7, 7};
    t.endPosition = {2, 9, 9};
    t.transform().SetLocalPosition({3, 1, 4});
    t.Play();
    Run(1.1f);
    const Vector3 p = t.transform().localPosition();
    EXPECT_FLOAT_EQ(p.x, 3.0f);
    EXPECT_FLOAT_EQ(p.y, 3.0f);
    EXPECT_FLOAT_EQ(p.z, 4.0f);
}

// A local rotation adds the target's pose to its angles: 0 + 10 = 10 at the start and 90 + 10 =
// 100 at the end. Playing again must not add the pose a second time, nor take a half-turned pose
// as the new base, so each case plays three times and expects the same 10 and 100 after every
// Play.
TEST_F(TweenTest, LocalRotationPlaysFromItsAuthoredAnglesAroundTheTargetsPoseEveryTime) {
    struct Case {
        const char* what;
        float playedBefore; // seconds the earlier play ran before the next Play (its play time is 1 s)
    };
    const Case cases[] = {
        {"played again at once", 0.0f},
        {"played again half-way", 0.5f},
        {"played again after it ended", 1.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TweenRotation& t = Make<TweenRotation>();
        t.local = true;
        t.playTime = 1.0f;
        t.endEulerAngle = {0, 90, 0};
        t.transform().SetLocalEulerAngles({0, 10, 0});
        for (int play = 0; play < 3; ++play) {
            SCOPED_TRACE(play);
            t.Play();
            EXPECT_NEAR(t.transform().localEulerAngles().y, 10.0f, 1e-3f) << "starts from the authored angle";
            EXPECT_FLOAT_EQ(t.startEulerAngle.y, 10.0f);
            EXPECT_FLOAT_EQ(t.endEulerAngle.y, 100.0f);
            Run(c.playedBefore);
        }
        // The third play has already run for playedBefore seconds; another 1.5 s takes it past its
        // 1 s end in all three cases.
        Run(1.5f);
        EXPECT_NEAR(t.transform().localEulerAngles().y, 100.0f, 1e-3f) << "and ends on the authored angle";
    }
}

TEST_F(TweenTest, ATweenMovesItsTargetRatherThanItself) {
    GameObject& other = world.CreateGameObject("Other");
    TweenPosition& t = Make<TweenPosition>();
    t.SetTarget(&other.transform());
    t.playTime = 0.5f;
    t.endPosition = {4, 0, 0};
    t.Play();
    Run(0.6f);
    EXPECT_FLOAT_EQ(other.transform().localPosition().x, 4.0f);
    EXPECT_FLOAT_EQ(X(t), 0.0f);
}

// ---- TweenCurve ----

TEST_F(TweenTest, ACurveWithRollbackStopsOneFrameAfterItsLastKeyAndRestoresTheOrigin) {
    TweenCurvePosition& t = Make<TweenCurvePosition>();
    t.rollbackOrigin = true;
    t.From = {0, 0, 0};
    t.To = {10, 0, 0};
    // The origin differs from both From and To, so a rollback cannot be mistaken for either end of
    // the curve.
    t.transform().SetPosition({-3, 2, 1});
    int stops = 0;
    t.SetStopCallback([&] { ++stops; });
    world.Step(kFrame); // awake
    t.Play();
    int framesPlaying = 0;
    float lastX = 0.0f;
    // The 200-frame cap keeps a curve that never stops from hanging the test.
    while (t.isPlay() && framesPlaying < 200) {
        world.Step(kFrame);
        ++framesPlaying;
        // Sampled only while still playing, because the frame that stops the curve also puts the
        // object back at x = -3.
        if (t.isPlay()) lastX = t.transform().position().x;
    }
    // Time reaches 1 after 60 frames; it stops on the frame that passes it.
    EXPECT_GE(framesPlaying, 60);
    EXPECT_LE(framesPlaying, 61);
    EXPECT_NEAR(lastX, 10.0f, 0.2f);
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(t.transform().position(), Vector3(-3, 2, 1));
    EXPECT_FLOAT_EQ(t.time, 0.0f);
}

TEST_F(TweenTest, ALoopingCurvePlaysPastItsLastKeyUntilStopped) {
    TweenCurveScale& t = Make<TweenCurveScale>();
    t.animationCurve.postWrapMode = WrapMode::Loop;
    t.To = {3, 3, 3};
    world.Step(kFrame);
    t.Play();
    // Long enough to pass the last key at 1 s twice, which would end a curve that does not loop.
    Run(2.5f);
    EXPECT_TRUE(t.isPlay());
    t.Stop(true);
    EXPECT_FALSE(t.isPlay());
    EXPECT_EQ(t.transform().localScale(), Vector3(1.0f));
}

TEST_F(TweenTest, APlayWithoutATargetEndsAtOnce) {
    TweenCurveUIColor& t = Make<TweenCurveUIColor>(); // no Image on the object
    int stops = 0;
    t.SetStopCallback([&] { ++stops; });
    world.Step(kFrame);
    // No step follows this call, so both the stop and its callback have to happen inside Play
    // itself.
    t.Play();
    EXPECT_FALSE(t.isPlay());
    EXPECT_EQ(stops, 1);
}

TEST_F(TweenTest, PlayDoesNotRestartARunningPlayUnlessOverlaid) {
    TweenCurvePosition& t = Make<TweenCurvePosition>();
    t.To = {10, 0, 0};
    world.Step(kFrame);
    t.Play();
    Run(0.5f);
    const float before = t.time;
    t.Play();
    EXPECT_FLOAT_EQ(t.time, before);
    // Passing true restarts a running play: the time goes back to 0 and the tween goes on playing.
    t.Play(true);
    EXPECT_FLOAT_EQ(t.time, 0.0f);
    EXPECT_TRUE(t.isPlay());
}

TEST_F(TweenTest, ColoursFollowTheCurveUnclampedWhilePositionsClamp) {
    // A curve that overshoots to 2 at its end.
    const AnimationCurve overshoot = AnimationCurve::Linear(0.0f, 0.0f, 1.0f, 2.0f);
    GameObject& g = world.CreateGameObject("Both");
    g.AddComponent<Image>();
    TweenCurveUIColor& colour = g.AddComponent<TweenCurveUIColor>();
    TweenCurvePosition& move = g.AddComponent<TweenCurvePosition>();
    colour.animationCurve = overshoot;
    move.animationCurve = overshoot;
    colour.From = {0, 0, 0, 1};
    colour.To = {0.25f, 0, 0, 1};
    move.To = {10, 0, 0};
    world.Step(kFrame);
    colour.Play();
    move.Play();
    // With a factor of 2 the unclamped colour gives 0 + 0.25 * 2 = 0.5, still within a normal
    // channel's range, while the position is held at factor 1 and so ends at 10 instead of 20.
    colour.OnUpdate(2.0f);
    move.OnUpdate(2.0f);
    EXPECT_FLOAT_EQ(g.GetComponent<Image>()->color.r, 0.5f);
    EXPECT_FLOAT_EQ(g.transform().position().x, 10.0f);
}

TEST_F(TweenTest, TextAlphaRollbackKeepsTheLastAlphaSet) {
    GameObject& g = world.CreateGameObject("Label");
    Text& text = g.AddComponent<Text>();
    text.color = {1, 0, 0, 1};
    TweenCurveUITextAlpha& t = g.AddComponent<TweenCurveUITextAlpha>();
    t.From = 1.0f;
    t.To = 0.0f;
    world.Step(kFrame);
    t.Play();
    // Alpha runs from 1 down to 0, so 0.75 of the way leaves 0.25. The Stop(true) below keeps that
    // value instead of bringing back the label's original alpha of 1.
    t.OnUpdate(0.75f);
    EXPECT_FLOAT_EQ(text.color.a, 0.25f);
    t.Stop(true);
    EXPECT_FLOAT_EQ(text.color.r, 1.0f);
    EXPECT_FLOAT_EQ(text.color.a, 0.25f);
}

TEST_F(TweenTest, MeshAndSpriteColoursRollBackToTheColourBeforeThePlay) {
    GameObject& g = world.CreateGameObject("Shapes");
    MeshRenderer& mesh = g.AddComponent<MeshRenderer>();
    // A colour that is neither From nor To, so the last check can pass only if the earlier colour
    // really came back.
    mesh.SetColor({0.2f, 0.4f, 0.6f, 1});
    TweenCurveMeshColor& t = g.AddComponent<TweenCurveMeshColor>();
    t.rollbackOrigin = true;
    t.From = Color::White();
    t.To = Color::Red();
    world.Step(kFrame);
    t.Play();
    Run(0.5f);
    EXPECT_NE(mesh.GetColor(), Color({0.2f, 0.4f, 0.6f, 1}));
    Run(0.6f);
    EXPECT_FALSE(t.isPlay());
    EXPECT_EQ(mesh.GetColor(), Color({0.2f, 0.4f, 0.6f, 1}));
}

TEST_F(TweenTest, TheTargetVariantMovesBetweenTwoObjects) {
    GameObject& a = world.CreateGameObject("A");
    GameObject& b = world.CreateGameObject("B");
    a.transform().SetPosition({0, 0, 0});
    b.transform().SetPosition({0, 0, 8});
    TweenCurveTarget& t = Make<TweenCurveTarget>();
    t.From = &a;
    t.To = &b;
    world.Step(kFrame);
    t.Play();
    // From and To are objects here. Half-way between z = 0 and z = 8 is 4, and the later factor of
    // 1.5 is clamped to 8 rather than overshooting to 12.
    t.OnUpdate(0.5f);
    EXPECT_FLOAT_EQ(t.transform().position().z, 4.0f);
    t.OnUpdate(1.5f);
    EXPECT_FLOAT_EQ(t.transform().position().z, 8.0f);
}

TEST_F(TweenTest, AStopBeforeAnyPlayRestoresNothing) {
    TweenCurvePosition& t = Make<TweenCurvePosition>();
    t.transform().SetPosition({5, 5, 5});
    world.Step(kFrame);
    // No play has recorded an origin yet, so asking for a rollback must leave the object alone
    // instead of writing a default pose over (5, 5, 5).
    t.Stop(true);
    EXPECT_EQ(t.transform().position(), Vector3(5, 5, 5));
}

} // namespace
} // namespace chiefdom
