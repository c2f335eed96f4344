/*
 * Plays an Animator loaded from a template frame by frame and checks which clip runs, how far it
 * has come and which events are heard. A state is requested through a trigger and an integer; the
 * next world step makes the switch, advances the clip and passes its events to the receivers on
 * the same object. These write "label:event" into the global g_animHeard, which Heard filters by
 * label. That list, the time scale and the asset root are shared by the whole process, so the
 * fixture sets or restores them around each test.
 */
#include "AnimTestSupport.h"

#include "engine/anim/Animator.h"
#include "engine/assets/Resources.h"
#include "engine/core/World.h"
#include "engine/platform/Log.h"
#include "engine/time/Time.h"

#include <gtest/gtest.h>

#include <functional>

using namespace chiefdom;

namespace {

using Names = std::vector<std::string>;
constexpr float kFrame = 1.0f / 60.0f;

// Sets the state the way characters do: the trigger first, then the integer.
class StateDriver : public Component {
public:
    // Empty once the animator is destroyed, which is why both methods test it first.
    Ref<Animator> animator;
    // Negative means that nothing is requested.
    int requested = -1;
    std::string seenInLateUpdate;
    void Update() override {
        if (requested < 0 || !animator) return;
        animator->SetTrigger("StateChange");
        animator->SetInteger("State", requested);
        // Cleared so that a request sets the trigger once. Otherwise the state would be requested
        // anew in every frame.
        requested = -1;
    }
    void LateUpdate() override {
        // Records what other components see after the animation step but still within the frame.
        if (animator) seenInLateUpdate = animator->GetCurrentClipName();
    }
};

Names Heard(std::string_view label) {
    Names out;
    // The colon is part of the prefix, so a label that merely begins with the same letters does
    // not match.
    const std::string prefix = std::string(label) + ":";
    for (const auto& h : g_animHeard)
        if (h.rfind(prefix, 0) == 0) out.push_back(h.substr(prefix.size()));
    return out;
}

class AnimatorTest : public testing::Test {
protected:
    void SetUp() override {
        // Must come before the load, which looks up "Test/AnimChief" under this root. TearDown
        // puts the normal root back for the tests that follow.
        Assets::SetRoot(std::string(CHIEFDOM_TEST_DATA) + "/assets");
        g_animHeard.clear();
        chief = Instantiate(Resources::Load("Test/AnimChief"));
        // A fatal failure in SetUp keeps the test body from running, so the tests can use chief
        // and animator without checking them.
        ASSERT_NE(chief, nullptr);
        animator = chief->GetComponent<Animator>();
        ASSERT_NE(animator, nullptr);
    }
    void TearDown() override {
        Time::timeScale = 1.0f;
        Assets::SetRoot(CHIEFDOM_ASSET_DIR);
    }
    // Changes the parameters only. The clip stays the same until the next step.
    void SetState(int value) {
        animator->SetTrigger("StateChange");
        animator->SetInteger("State", value);
    }
    AnimTestReceiver& Receiver(const char* label) {
        for (AnimTestReceiver* r : chief->GetComponents<AnimTestReceiver>())
            if (r->label == label) return *r;
        throw std::runtime_error("no receiver");
    }

    World world;
    GameObject* chief = nullptr;
    Animator* animator = nullptr;
};

TEST_F(AnimatorTest, TemplateAuthorsTheControllerAndTheDefaultStatePlaysAtOnce) {
    ASSERT_EQ(animator->states.size(), 3u);
    EXPECT_EQ(animator->stateParameter, "State");
    EXPECT_EQ(animator->triggerParameter, "StateChange");
    // Looked up by state value, not by position: the list has three entries and this one has the
    // value 5.
    const AnimatorState* attack = animator->FindState(5);
    ASSERT_NE(attack, nullptr);
    EXPECT_EQ(attack->clip.name, "AttackThrow");
    EXPECT_FLOAT_EQ(attack->clip.length, 0.6f);
    EXPECT_FALSE(attack->clip.loop);

    // Checked before any step, so loading alone has entered the default state. Its event at 0
    // waits for the first step.
    EXPECT_EQ(animator->GetCurrentClipName(), "Idle");
    EXPECT_EQ(animator->GetCurrentStateValue(), 0);
    EXPECT_EQ(animator->GetInteger("State"), 0) << "the state parameter starts at the default state";
    world.Step(kFrame);
    EXPECT_TRUE(animator->IsPlaying());
    EXPECT_EQ(Heard("relay"), Names{"IdleLoop"}) << "an event at 0 fires as the clip starts";
}

TEST_F(AnimatorTest, TriggerThenStateSwitchesInTheSameFrameBeforeLateUpdate) {
    auto& driver = chief->AddComponent<StateDriver>();
    driver.animator = animator;
    // Lets Idle run a frame first, so what follows is a real switch from a running clip.
    world.Step(kFrame);
    driver.requested = 5;
    world.Step(kFrame);
    EXPECT_EQ(driver.seenInLateUpdate, "AttackThrow");
    EXPECT_EQ(animator->GetCurrentStateValue(), 5);
    EXPECT_FALSE(animator->IsTriggerSet("StateChange")) << "the switch uses the trigger up";
    // One frame of the 0.6 s clip is (1/60) / 0.6, about 0.03. Zero would mean that the new clip
    // starts a frame late, and more than 0.1 that it took over time from the old one.
    EXPECT_GT(animator->normalizedTime(), 0.0f) << "the new clip already ran this frame";
    EXPECT_LT(animator->normalizedTime(), 0.1f);
}

TEST_F(AnimatorTest, TheStateAloneDoesNotSwitchUntilTheTriggerIsSet) {
    animator->SetInteger("State", 2);
    world.Run(0.5f);
    EXPECT_EQ(animator->GetCurrentClipName(), "Idle");

    animator->SetTrigger("StateChange");
    animator->ResetTrigger("StateChange");
    world.Step(kFrame);
    EXPECT_EQ(animator->GetCurrentClipName(), "Idle") << "a reset trigger does nothing";

    // State is still 2 from the start of the test, so the trigger alone is enough now.
    animator->SetTrigger("StateChange");
    world.Step(kFrame);
    EXPECT_EQ(animator->GetCurrentClipName(), "MoveWalk");
}

// The animator keeps where its trigger parameter is; code that renames the trigger or turns the parameter
// into another type is still followed on the next frame.
TEST_F(AnimatorTest, TheTriggerIsFollowedByNameAndTypeAsCodeChangesThem) {
    // Gives the animator a frame to find its trigger under the first name before the name changes.
    world.Step(kFrame);
    animator->triggerParameter = "Go";
    // Sets "StateChange", which the animator no longer looks for. Nothing uses it up, so it is
    // still set afterwards.
    SetState(2);
    world.Step(kFrame);
    EXPECT_EQ(animator->GetCurrentClipName(), "Idle") << "the old trigger no longer switches";
    EXPECT_TRUE(animator->IsTriggerSet("StateChange"));

    animator->SetTrigger("Go");
    world.Step(kFrame);
    EXPECT_EQ(animator->GetCurrentClipName(), "MoveWalk");
    EXPECT_FALSE(animator->IsTriggerSet("Go"));

    // Same string object and same length, only another letter. An animator that noticed renaming
    // by address or size would still follow "Go" and switch here.
    animator->triggerParameter[0] = 'N'; // "No", changed in place
    animator->SetInteger("State", 5);
    animator->SetTrigger("Go");
    world.Step(kFrame);
    EXPECT_EQ(animator->GetCurrentClipName(), "MoveWalk");

    animator->triggerParameter = "StateChange";
    // "StateChange" was left set as a trigger above. Turning it into an integer takes that away,
    // so the non-zero value must not count as a trigger.
    animator->SetInteger("StateChange", 1); // the same parameter, now an integer: no trigger
    world.Step(kFrame);
    EXPECT_EQ(animator->GetCurrentClipName(), "MoveWalk");
    // Makes the parameter a trigger again, and the waiting State of 5 is entered.
    animator->SetTrigger("StateChange");
    world.Step(kFrame);
    EXPECT_EQ(animator->GetCurrentClipName(), "AttackThrow");
}

TEST_F(AnimatorTest, AnUnknownStateKeepsTheClipAndLogsOnce) {
    LogCapture log;
    for (int i = 0; i < 3; ++i) {
        // Set again in each pass because the repeated request is the point: three requests for the
        // same unknown value give one message.
        SetState(42);
        world.Step(kFrame);
    }
    EXPECT_EQ(animator->GetCurrentClipName(), "Idle");
    EXPECT_EQ(log.Count("no state for State = 42"), 1u);
    EXPECT_TRUE(log.Contains("Animator on 'Chief(Clone)'"));
    EXPECT_TRUE(log.Contains("keeping clip 'Idle'"));

    // Play reports an unknown state through its result and leaves the current clip playing.
    EXPECT_FALSE(animator->Play(43));
    EXPECT_TRUE(animator->Play(2));
    EXPECT_EQ(animator->GetCurrentClipName(), "MoveWalk") << "Play switches without the trigger";
    EXPECT_EQ(animator->GetInteger("State"), 42) << "and leaves the parameters alone";
}

TEST_F(AnimatorTest, AControllerFilledInByCodeEntersItsDefaultStateOnTheFirstFrame) {
    GameObject& g = world.CreateGameObject("Built");
    auto& a = g.AddComponent<Animator>();
    // There are no states yet when the component is added, so there is none to enter.
    EXPECT_EQ(a.GetCurrentStateValue(), Animator::kNoState);
    AnimatorState idle;
    idle.stateValue = 0;
    idle.clip.name = "Idle";
    idle.clip.loop = true;
    a.states.push_back(idle);
    // The states were filled in after the component was added, so the default state has to be
    // looked for again when the first frame runs.
    world.Step(kFrame);
    EXPECT_EQ(a.GetCurrentClipName(), "Idle");
}

TEST_F(AnimatorTest, ParametersKeepTheirValuesByNameAndType) {
    animator->SetFloat("Speed", 2.5f);
    animator->SetBool("Grounded", true);
    animator->SetInteger("Weapon", 3);
    EXPECT_FLOAT_EQ(animator->GetFloat("Speed"), 2.5f);
    EXPECT_TRUE(animator->GetBool("Grounded"));
    EXPECT_EQ(animator->GetInteger("Weapon"), 3);
    EXPECT_EQ(animator->GetInteger("Never"), 0);
    // Reading an unknown parameter gives 0 but does not create it.
    EXPECT_FALSE(animator->HasParameter("Never"));
    animator->SetTrigger("Jump");
    world.Step(kFrame);
    EXPECT_TRUE(animator->IsTriggerSet("Jump")) << "a trigger no transition uses stays set";
}

TEST_F(AnimatorTest, ANonLoopingClipFiresItsEventsOnceAndStopsAtItsEnd) {
    // Requested before the first step, so Idle is left without having run a frame.
    SetState(5);
    world.Run(1.5f);
    EXPECT_EQ(Heard("relay"), (Names{"AttackThrow", "AttackThrowEnd"})) << "Idle never ran: no IdleLoop";
    EXPECT_EQ(Heard("second"), Heard("relay")) << "every listener on the object hears every event";
    EXPECT_TRUE(Heard("child").empty()) << "listeners on other objects hear nothing";
    EXPECT_EQ(animator->GetCurrentClipName(), "AttackThrow") << "the last clip holds at its end";
    EXPECT_FALSE(animator->IsPlaying());
    // The time stops at the end of the clip although 1.5 s have passed for a clip of 0.6 s.
    EXPECT_FLOAT_EQ(animator->normalizedTime(), 1.0f);
}

TEST_F(AnimatorTest, ALoopingClipFiresOncePerPass) {
    SetState(2);
    world.Run(1.1f); // MoveWalk is 0.5 s with a step at 0.25
    // Steps fall at 0.25 s and 0.75 s. The next would be at 1.25 s, after the run has ended.
    EXPECT_EQ(Heard("relay"), (Names{"Step", "Step"}));
    // Normalized time goes on counting past 1 in a loop: 1.1 s / 0.5 s = 2.2. The tolerance is
    // 0.025 s of clip time, about one and a half frames at 60 per second.
    EXPECT_NEAR(animator->normalizedTime(), 2.2f, 0.05f);
}

TEST_F(AnimatorTest, OneLongFrameFiresEveryEventItPassesInOrder) {
    animator->speed = 2.0f;
    SetState(5);
    world.Step(0.3f); // 0.6 s of clip time: the whole attack
    EXPECT_EQ(Heard("relay"), (Names{"AttackThrow", "AttackThrowEnd"}));
    EXPECT_FALSE(animator->IsPlaying());

    g_animHeard.clear();
    animator->speed = 5.0f;
    SetState(2);
    world.Step(0.3f); // 1.5 s of a 0.5 s loop
    // Three passes in one step, with steps at 0.25, 0.75 and 1.25 s. Checking only the start and
    // end position within the loop would miss them.
    EXPECT_EQ(Heard("relay"), (Names{"Step", "Step", "Step"}));
}

TEST_F(AnimatorTest, TimeScaleZeroHoldsTheClipAndItsEvents) {
    SetState(5);
    world.Run(0.2f);
    const float held = animator->normalizedTime();
    // Neither attack event has fired by 0.2 s, so both must still come after the pause.
    g_animHeard.clear();
    Time::timeScale = 0.0f;
    world.Run(2.0f);
    EXPECT_FLOAT_EQ(animator->normalizedTime(), held);
    EXPECT_TRUE(g_animHeard.empty());
    // A clip held by the time scale still counts as playing, unlike one that has reached its end.
    EXPECT_TRUE(animator->IsPlaying());

    Time::timeScale = 1.0f;
    world.Run(1.0f);
    EXPECT_EQ(Heard("relay"), (Names{"AttackThrow", "AttackThrowEnd"}));
}

TEST_F(AnimatorTest, ADisabledOrInactiveAnimatorDoesNotAdvance) {
    SetState(5);
    world.Step(kFrame);
    const float before = animator->normalizedTime();
    // Disabling the component and deactivating the object are checked in turn against the same
    // time, so neither may advance or restart the clip.
    animator->SetEnabled(false);
    world.Run(1.0f);
    EXPECT_FLOAT_EQ(animator->normalizedTime(), before);
    animator->SetEnabled(true);
    chief->SetActive(false);
    world.Run(1.0f);
    EXPECT_FLOAT_EQ(animator->normalizedTime(), before);
    chief->SetActive(true);
    world.Run(1.0f);
    EXPECT_FALSE(animator->IsPlaying()) << "it goes on where it stood";
    // Each event is heard once: coming back neither starts the attack again nor repeats what was
    // passed.
    EXPECT_EQ(Heard("relay"), (Names{"AttackThrow", "AttackThrowEnd"}));
}

// A listener that changes the world in the middle of a frame's events.
struct Interruption {
    const char* what;
    // Run from inside the first receiver's handler, while the animator is still delivering the
    // frame's events.
    std::function<void(World&, GameObject&, Animator&)> act;
    // What the receiver that interrupts hears, followed by what the one after it on the same
    // object hears. The difference shows whether the delivery stopped within an event or between
    // two events.
    Names expectedRelay;
    Names expectedSecond;
};

TEST_F(AnimatorTest, AListenerThatDestroysDeactivatesOrReplaysCutsTheFrameShort) {
    const Interruption cases[] = {
        {"destroyed at once: nothing more is delivered",
         [](World& w, GameObject& g, Animator&) { w.DestroyImmediate(g); }, {"AttackThrow"}, {}},
        {"destroyed at the end of the frame: the object lives on until then",
         [](World& w, GameObject& g, Animator&) { w.Destroy(g); }, {"AttackThrow", "AttackThrowEnd"},
         {"AttackThrow", "AttackThrowEnd"}},
        {"deactivated: the listeners after it still hear this event, later events are dropped",
         [](World&, GameObject& g, Animator&) { g.SetActive(false); }, {"AttackThrow"}, {"AttackThrow"}},
        {"another clip started: the old clip's remaining events are dropped",
         [](World&, GameObject&, Animator& a) { a.Play(2); }, {"AttackThrow"}, {"AttackThrow"}},
    };
    world.DestroyImmediate(*chief); // only the objects made below play
    for (const Interruption& c : cases) {
        SCOPED_TRACE(c.what);
        g_animHeard.clear();
        GameObject* g = Instantiate(Resources::Load("Test/AnimChief"));
        ASSERT_NE(g, nullptr);
        // These references become empty when the object is destroyed, so the handler and the
        // clean-up can tell whether it is still there.
        Ref<Animator> a = g->GetComponent<Animator>();
        // Double speed turns the 0.3 s step below into 0.6 s, the whole attack.
        a->speed = 2.0f;
        a->SetTrigger("StateChange");
        a->SetInteger("State", 5);
        Ref<GameObject> ref = g;
        for (AnimTestReceiver* r : g->GetComponents<AnimTestReceiver>()) {
            if (r->label != "relay") continue;
            r->onEvent = [this, c, ref, a](const std::string& name) {
                // Acts on the first attack event only, so the second one shows what became of the
                // rest of the frame.
                if (name == "AttackThrow" && ref && a) c.act(world, *ref, *a);
            };
        }
        world.Step(0.3f); // both attack events fall in this frame
        EXPECT_EQ(Heard("relay"), c.expectedRelay);
        EXPECT_EQ(Heard("second"), c.expectedSecond);
        // In two cases the object is gone by now, at once or at the end of the step. In the others
        // it is still alive and would play on into the next case.
        if (ref) world.DestroyImmediate(*ref);
    }
}

TEST_F(AnimatorTest, AuthoringMistakesAreLoggedWithTheObjectAndClip) {
    // Started before the load, because the mistakes are logged while the template is being
    // instantiated.
    LogCapture log;
    GameObject* g = Instantiate(Resources::Load("Test/AnimBroken"));
    ASSERT_NE(g, nullptr);
    EXPECT_TRUE(log.Contains("Animator on 'BrokenAnim': state 0 is listed twice"));
    EXPECT_TRUE(log.Contains("clip 'Idle': event 'Late' at 1.5 s lies outside the clip's 1 s"));
    EXPECT_TRUE(log.Contains("the default state 3 has no clip"));
    EXPECT_TRUE(log.Contains("Animation on 'BrokenAnim': clip 'Pop': track 0 (LocalScale): key 0 needs 3"));
    EXPECT_TRUE(log.Contains("clip 'Pop': track 0 (LocalScale): no child 'Nowhere'"));
    EXPECT_TRUE(log.Contains("the default clip 'Missing' is not in the list"));
    auto* a = g->GetComponent<Animator>();
    // A default state without a clip leaves the animator with no state. It does not fall back on
    // another one from the list.
    EXPECT_EQ(a->GetCurrentStateValue(), Animator::kNoState);
    world.Run(0.5f); // plays nothing and breaks nothing
    EXPECT_FALSE(a->IsPlaying());
}

} // namespace
