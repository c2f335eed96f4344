// The character base: states sent to the animation controller, the hit flash, and the relay of clip
// events by name.
#include "game/characters/AnimatorReceiver.h"
#include "game/characters/CharacterBase.h"

#include "engine/anim/Animator.h"
#include "engine/core/World.h"
#include "engine/time/Time.h"
#include "engine/ui/Renderers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace chiefdom {
namespace {

// Builds a small character by hand, then checks what calls on it change in the animator, the
// body's renderer and the event receiver. A state change travels as an integer plus a trigger,
// which the animator uses up on the next world step. A hit paints the renderer at once, and
// stepping the world ends the flash. Clip events run the other way, from the playing clip through
// the receiver to the callbacks registered on it.
constexpr float kFrame = 1.0f / 60.0f;

// The state value must equal the CharacterState that should play the clip, as it is matched with
// the "State" integer; events pair a time in seconds with a name.
AnimatorState StateClip(int value, const std::string& name, float length, bool loop,
                        std::vector<AnimationEvent> events = {}) {
    AnimatorState s;
    s.stateValue = value;
    s.clip.name = name;
    s.clip.length = length;
    s.clip.loop = loop;
    s.clip.events = std::move(events);
    return s;
}

class CharacterBaseTest : public testing::Test {
protected:
    void SetUp() override {
        GameObject& root = world.CreateGameObject("Warrior");
        character = &root.AddComponent<CharacterBase>();
        GameObject& model = world.CreateGameObject("Model", &root.transform());
        animator = &model.AddComponent<Animator>();
        animator->states = {StateClip(0, "Idle", 1.0f, true), StateClip(2, "Walk", 0.6f, true),
                            StateClip(5, "Attack", 0.5f, false, {{0.2f, "AttackThrow"}, {0.5f, "AttackThrowEnd"}})};
        receiver = &model.AddComponent<AnimatorReceiver>();
        body = &world.CreateGameObject("Torso", &model.transform()).AddComponent<SkinnedMeshRenderer>();
        body->SetColor(Color{0.8f, 0.6f, 0.4f, 1.0f});
        character->SkinnedMesh = body;
        // Comes last, because it looks up the animator below the root and copies the body's colour
        // into BaseColor; both must be in place by then.
        character->Initialize();
    }

    World world;
    CharacterBase* character = nullptr;
    Animator* animator = nullptr;
    AnimatorReceiver* receiver = nullptr;
    SkinnedMeshRenderer* body = nullptr;
};

TEST_F(CharacterBaseTest, InitializeFindsTheControllerAndCapturesTheBodyColour) {
    EXPECT_EQ(character->Animator(), animator);
    EXPECT_EQ(character->BaseColor, (Color{0.8f, 0.6f, 0.4f, 1.0f}));
    EXPECT_EQ(character->CharacterState(), CharacterState::Idle);
    EXPECT_FALSE(animator->IsTriggerSet("StateChange")) << "Idle is already the state: nothing is sent";
}

TEST_F(CharacterBaseTest, ANewStateFiresTheTriggerWithTheIntegerAndARepeatSendsNothing) {
    world.Step(kFrame);
    character->SetState(CharacterState::MoveWalk);
    EXPECT_TRUE(animator->IsTriggerSet("StateChange"));
    EXPECT_EQ(animator->GetInteger("State"), 2);
    EXPECT_EQ(character->CharacterState(), CharacterState::MoveWalk);
    world.Step(kFrame);
    EXPECT_EQ(animator->GetCurrentClipName(), "Walk") << "the controller switched on the trigger to the state then set";
    EXPECT_FALSE(animator->IsTriggerSet("StateChange"));

    // The step above used the trigger up, so a trigger seen after this call could only come from
    // the call itself.
    character->SetState(CharacterState::MoveWalk);
    EXPECT_FALSE(animator->IsTriggerSet("StateChange")) << "a repeated state is not sent again";

    character->SetSpeed(1.5f);
    EXPECT_FLOAT_EQ(animator->GetFloat("Speed"), 1.5f);
}

TEST_F(CharacterBaseTest, TheHitFlashLastsTwoFramesAndHitsDuringItDoNotExtendIt) {
    world.Step(kFrame);
    character->TakeDamage();
    EXPECT_EQ(body->GetColor(), Color::Red());
    world.Step(kFrame);
    // 0.02 s is 1.2 frames, so a flash takes two; had this hit restarted it, the body would still
    // be red after the next step.
    character->TakeDamage(); // within the flash
    EXPECT_EQ(body->GetColor(), Color::Red());
    world.Step(kFrame);
    EXPECT_EQ(body->GetColor(), character->BaseColor) << "0.02 s rounded up to whole frames at 60 fps";
    EXPECT_FALSE(character->MeshColorCo);

    character->TakeDamage(); // a new flash once the old one is over
    EXPECT_EQ(body->GetColor(), Color::Red());
}

TEST_F(CharacterBaseTest, AFlashWithoutBodyOrWithTheBodyGoneDoesNothingHarmful) {
    character->SkinnedMesh.reset();
    character->TakeDamage();
    EXPECT_FALSE(character->MeshColorCo);

    character->SkinnedMesh = body;
    character->TakeDamage();
    // Removed at once, in the middle of the flash; the 0.1 s that follow are about six frames,
    // well past the flash's two.
    world.DestroyImmediate(body->gameObject());
    world.Run(0.1f);
    EXPECT_FALSE(character->MeshColorCo) << "the flash ends without the material";
}

TEST_F(CharacterBaseTest, ClipEventsReachEveryRegistrationInOrderUntilRemoved) {
    std::vector<std::string> heard;
    const int first = receiver->AddReceiver([&](const std::string& e) { heard.push_back("first " + e); });
    receiver->AddReceiver([&](const std::string& e) { heard.push_back("second " + e); });

    world.Step(kFrame);
    character->SetState(CharacterState::AttackThrow);
    // Long enough for both events of the half-second clip, at 0.2 s and 0.5 s; the clip does not
    // loop, so each callback hears each event once.
    world.Run(0.55f);
    EXPECT_EQ(heard, (std::vector<std::string>{"first AttackThrow", "second AttackThrow", "first AttackThrowEnd",
                                               "second AttackThrowEnd"}));

    heard.clear();
    receiver->RemoveReceiver(first);
    receiver->Receive("Revival");
    EXPECT_EQ(heard, (std::vector<std::string>{"second Revival"}));

    heard.clear();
    receiver->Clear();
    receiver->Receive("Revival");
    EXPECT_TRUE(heard.empty());
}

TEST_F(CharacterBaseTest, ACallbackMayUnregisterItselfDuringAnEvent) {
    std::vector<std::string> heard;
    // Declared before the callback and captured by reference, because the id exists only once
    // AddReceiver has returned; the callback reads it later, when an event arrives.
    int self = 0;
    self = receiver->AddReceiver([&](const std::string& e) {
        heard.push_back("once " + e);
        // Takes the entry out while Receive is still handing "A" round; the callback after it must
        // not be skipped, hence "always A" in the expected list.
        receiver->RemoveReceiver(self);
    });
    receiver->AddReceiver([&](const std::string& e) { heard.push_back("always " + e); });
    receiver->Receive("A");
    receiver->Receive("B");
    EXPECT_EQ(heard, (std::vector<std::string>{"once A", "always A", "always B"}));
}

} // namespace
} // namespace chiefdom
