/*
 * Checks curve evaluation at times whose values can be worked out by hand: between keys, on keys,
 * before the first and past the last. Wrap modes fold an outside time back into the key range, and
 * one curve is decoded from JSON instead of built in code.
 */
#include "engine/assets/Serialize.h"
#include "engine/core/AnimationCurve.h"

#include <gtest/gtest.h>

using namespace chiefdom;

namespace {

TEST(AnimationCurve, LinearRampAndClampedEnds) {
    AnimationCurve c = AnimationCurve::Linear(0, 0, 1, 1);
    const std::pair<float, float> cases[] = {{-1, 0}, {0, 0}, {0.25f, 0.25f}, {0.5f, 0.5f}, {1, 1}, {3, 1}};
    for (auto [t, v] : cases) EXPECT_NEAR(c.Evaluate(t), v, 1e-5f) << t;
}

TEST(AnimationCurve, WrapModesRepeatOrMirror) {
    // The ramp gains 0.5 per second. Looping turns 2.5 into 0.5, giving 0.25; mirroring turns it
    // into 1.5, giving 0.75; looping -0.5 also lands on 1.5.
    AnimationCurve c = AnimationCurve::Linear(0, 0, 2, 1);
    c.postWrapMode = WrapMode::Loop;
    EXPECT_NEAR(c.Evaluate(2.5f), 0.25f, 1e-5f);
    c.postWrapMode = WrapMode::PingPong;
    EXPECT_NEAR(c.Evaluate(2.5f), 0.75f, 1e-5f);
    c.preWrapMode = WrapMode::Loop;
    EXPECT_NEAR(c.Evaluate(-0.5f), 0.75f, 1e-5f);
}

TEST(AnimationCurve, FlatTangentsEaseAndKeysAreHit) {
    AnimationCurve c = AnimationCurve::EaseInOut(0, 0, 1, 1);
    EXPECT_NEAR(c.Evaluate(0.5f), 0.5f, 1e-5f);
    EXPECT_LT(c.Evaluate(0.1f), 0.1f) << "slow start";
    AnimationCurve k({{0, 1, 0, 0}, {1, 5, 0, 0}, {2, 3, 0, 0}});
    EXPECT_FLOAT_EQ(k.Evaluate(1.0f), 5.0f);
    // Without keys the result is 0; a lone key's value holds far past its time.
    EXPECT_FLOAT_EQ(AnimationCurve().Evaluate(3.0f), 0.0f);
    EXPECT_FLOAT_EQ(AnimationCurve({{0.5f, 7, 0, 0}}).Evaluate(9.0f), 7.0f);
}

TEST(AnimationCurve, AuthoredAsJson) {
    AnimationCurve c;
    LoadContext ctx;
    nlohmann::json j = nlohmann::json::parse(
        R"({"keys":[{"time":0,"value":0,"outTangent":1},{"time":1,"value":1,"inTangent":1}],"postWrapMode":"Loop"})");
    Decode(j, c, ctx);
    EXPECT_EQ(ctx.errors, 0);
    EXPECT_EQ(c.postWrapMode, WrapMode::Loop);
    EXPECT_NEAR(c.Evaluate(1.5f), 0.5f, 1e-5f);
}

} // namespace
