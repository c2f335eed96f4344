/*
 * Plays clips on a popup made from a test template and moves the world on by hand, then compares
 * the events heard, the clip's state and the values written to the object and its child. Events
 * reach the shared list g_animHeard through the receiver component on the popup. Play only selects
 * a clip and sets it to its start; events and track values follow when the world is stepped. The
 * asset root, the time scale and the event list outlive a single test, so the fixture sets or
 * restores them around each one.
 */
#include "AnimTestSupport.h"

#include "engine/anim/Animation.h"
#include "engine/assets/Resources.h"
#include "engine/core/World.h"
#include "engine/platform/Log.h"
#include "engine/time/Time.h"

#include <gtest/gtest.h>

using namespace chiefdom;

namespace {

using Names = std::vector<std::string>;
constexpr float kFrame = 1.0f / 60.0f;

// The world is a member, so it already exists when SetUp instantiates the popup. A failed
// assertion in SetUp keeps the test body from running, so the bodies can use the three pointers
// without checking them.
class AnimationTest : public testing::Test {
protected:
    void SetUp() override {
        // Must come before the load, which looks for the template under this root.
        Assets::SetRoot(std::string(CHIEFDOM_TEST_DATA) + "/assets");
        g_animHeard.clear();
        label = Instantiate(Resources::Load("Test/AnimPopup"));
        ASSERT_NE(label, nullptr);
        animation = label->GetComponent<Animation>();
        ASSERT_NE(animation, nullptr);
        alpha = label->GetComponentInChildren<AnimTestAlpha>();
        ASSERT_NE(alpha, nullptr);
    }
    void TearDown() override {
        // One test sets the time scale to 0, which would hold the clips of tests run after it in
        // the same process.
        Time::timeScale = 1.0f;
        Assets::SetRoot(CHIEFDOM_ASSET_DIR);
    }

    World world;
    GameObject* label = nullptr;
    Animation* animation = nullptr;
    AnimTestAlpha* alpha = nullptr;
};

TEST_F(AnimationTest, PlayByNameRunsTheClipForItsLengthThenStops) {
    ASSERT_NE(animation->GetClip("UI_DamageRight"), nullptr);
    EXPECT_FLOAT_EQ(animation->GetClip("UI_DamageRight")->length, 0.8f);
    EXPECT_EQ(animation->GetClip("UI_DamageLeft"), nullptr);
    EXPECT_EQ(animation->GetClipCount(), 3);
    EXPECT_FALSE(animation->IsPlaying()) << "playAutomatically is off";

    EXPECT_TRUE(animation->Play("UI_DamageRight"));
    EXPECT_TRUE(animation->IsPlaying());
    EXPECT_TRUE(animation->IsPlaying("UI_DamageRight"));
    EXPECT_FALSE(animation->IsPlaying("UI_DamageCenter"));
    // The clip lasts 0.8 s, so it is still playing after 0.7 s and over after 0.9 s.
    world.Run(0.7f);
    EXPECT_TRUE(animation->IsPlaying());
    world.Run(0.2f);
    EXPECT_FALSE(animation->IsPlaying());
    EXPECT_EQ(g_animHeard, Names{"label:Begin"});
}

TEST_F(AnimationTest, AnUnknownClipIsRefusedAndLoggedAndThePlayingOneGoesOn) {
    // Has to exist before the refused call to catch its message.
    LogCapture log;
    animation->Play("UI_DamageRight");
    EXPECT_FALSE(animation->Play("UI_DamageLeft"));
    EXPECT_TRUE(log.Contains("Animation on 'DamageLabel(Clone)': no clip named 'UI_DamageLeft'"));
    EXPECT_TRUE(animation->IsPlaying("UI_DamageRight"));
}

TEST_F(AnimationTest, PlayRestartsTheClipAndStopEndsIt) {
    animation->Play("UI_DamageRight");
    world.Run(0.5f);
    // Cross-fading to the clip already playing starts it again from 0 instead of letting it go on
    // from 0.5 s.
    EXPECT_TRUE(animation->CrossFade("UI_DamageRight"));
    EXPECT_FLOAT_EQ(animation->time(), 0.0f);
    world.Step(kFrame);
    EXPECT_EQ(g_animHeard, (Names{"label:Begin", "label:Begin"})) << "a restart is a new pass";

    animation->Stop();
    EXPECT_FALSE(animation->IsPlaying());
    EXPECT_EQ(animation->currentClipName(), "");
    // Longer than the whole clip, so any event still pending after the stop would be heard.
    world.Run(1.0f);
    EXPECT_EQ(g_animHeard.size(), 2u);
}

// The values are checked at 0.5, 0.75 and 1.25 s. The first two checks allow a tolerance because
// the clip is still moving, while the last comes after its end, where the final keys must hold
// exactly. The alpha target starts at -1, so reading 1 at the first check proves that the track
// wrote it.
TEST_F(AnimationTest, TracksMoveTheObjectAndFadeTheChildren) {
    animation->Play("UI_DamageCenter");
    world.Run(0.5f);
    EXPECT_NEAR(label->transform().localPosition().y, 1.0f, 0.05f);
    EXPECT_NEAR(alpha->alpha, 1.0f, 0.01f) << "held at the first key until it";
    world.Run(0.25f);
    EXPECT_NEAR(alpha->alpha, 0.5f, 0.05f);
    world.Run(0.5f);
    EXPECT_FLOAT_EQ(label->transform().localPosition().y, 2.0f) << "the last frame holds at the end";
    EXPECT_FLOAT_EQ(alpha->alpha, 0.0f);
    EXPECT_EQ(g_animHeard, Names{"label:Done"}) << "the end event of a non-looping clip, once";
}

TEST_F(AnimationTest, ALoopingClipRunsAtItsOwnSpeedUntilStopped) {
    // At speed 2 a pass takes 0.25 s, so one second holds four passes and four events. The
    // normalized time keeps counting passes and does not wrap, hence about 4.
    animation->Play("Spin"); // 0.5 s at speed 2, an event at 0.25
    world.Run(1.0f);
    EXPECT_EQ(g_animHeard.size(), 4u);
    EXPECT_TRUE(animation->IsPlaying("Spin"));
    EXPECT_NEAR(animation->normalizedTime(), 4.0f, 0.1f);

    Time::timeScale = 0.0f;
    world.Run(1.0f);
    EXPECT_EQ(g_animHeard.size(), 4u) << "time scale 0 holds the clip";
}

TEST_F(AnimationTest, PlayAutomaticallyStartsTheDefaultClipWhenActivated) {
    GameObject* popup = Instantiate(Resources::Load("Test/AnimPopup"));
    ASSERT_NE(popup, nullptr);
    auto* a = popup->GetComponent<Animation>();
    // The new popup is already active, so it is switched off first; the flag takes effect at the
    // next activation.
    popup->SetActive(false);
    a->playAutomatically = true;
    popup->SetActive(true);
    EXPECT_TRUE(a->IsPlaying("UI_DamageCenter"));
    // Long enough for the clip to end by itself, so the later check can only pass if the
    // activation started it again.
    world.Run(2.0f);
    EXPECT_FALSE(a->IsPlaying());
    popup->SetActive(false);
    popup->SetActive(true);
    EXPECT_TRUE(a->IsPlaying("UI_DamageCenter")) << "each activation plays it again";
}

TEST_F(AnimationTest, AListenerThatPlaysAnotherClipDropsTheRestOfTheOldOne) {
    AnimationClipInfo burst;
    burst.name = "Burst";
    burst.length = 1.0f;
    burst.events = {{0.1f, "a"}, {0.2f, "b"}, {0.3f, "c"}};
    animation->clips.push_back(burst);
    auto* receiver = label->GetComponent<AnimTestReceiver>();
    // The name check matters: the new clip's own Begin event also comes here and must not start it
    // over.
    receiver->onEvent = [this](const std::string& name) {
        if (name == "a") animation->Play("UI_DamageRight");
    };
    animation->Play("Burst");
    // A single step makes all three events due at once. The first switches clips, so b and c,
    // though already due, must not be delivered.
    world.Step(0.3f);
    EXPECT_EQ(g_animHeard, Names{"label:a"});
    EXPECT_TRUE(animation->IsPlaying("UI_DamageRight"));
    world.Step(kFrame);
    EXPECT_EQ(g_animHeard, (Names{"label:a", "label:Begin"})) << "the new clip starts on the next frame";
}

} // namespace
