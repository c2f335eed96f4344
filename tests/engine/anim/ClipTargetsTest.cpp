// A clip player keeps the objects its tracks name and skips writes that change nothing. Whatever happens
// to the animated objects between frames, each frame must leave them as looking the paths up afresh and
// writing every value would.
#include "engine/anim/Animation.h"
#include "engine/core/World.h"

#include <gtest/gtest.h>

#include <functional>

using namespace chiefdom;

namespace {

constexpr float kFrame = 1.0f / 60.0f;

AnimationTrack Track(std::string path, AnimatedProperty property, std::vector<std::vector<float>> values) {
    AnimationTrack t;
    t.path = std::move(path);
    t.property = property;
    float time = 0.0f;
    for (auto& v : values) {
        t.keys.push_back({time, std::move(v)});
        time += 1.0f;
    }
    return t;
}

class ClipTargetsTest : public testing::Test {
protected:
    void SetUp() override {
        root = &world.CreateGameObject("Figure");
        body = &world.CreateGameObject("Body", &root->transform());
        leg = &world.CreateGameObject("Leg", &body->transform());
        AnimationClipInfo clip;
        clip.name = "Walk";
        clip.length = 2.0f;
        clip.loop = true;
        // A held pose of the body (one key) and a swinging leg (two keys).
        clip.tracks.push_back(Track("Body", AnimatedProperty::LocalPosition, {{0, 1, 0}}));
        clip.tracks.push_back(Track("Body/Leg", AnimatedProperty::LocalEulerAngles, {{0, 0, 0}, {40, 0, 0}}));
        clip.tracks.push_back(Track("", AnimatedProperty::LocalScale, {{2, 2, 2}}));
        animation = &root->AddComponent<Animation>();
        animation->playAutomatically = false;
        animation->clips.push_back(clip);
        animation->Play("Walk");
        world.Step(kFrame);
    }

    World world;
    GameObject* root = nullptr;
    GameObject* body = nullptr;
    GameObject* leg = nullptr;
    Animation* animation = nullptr;
};

TEST_F(ClipTargetsTest, EachFrameLeavesTheTracksValuesWhateverHappenedBetween) {
    struct Case {
        const char* what;
        std::function<void()> between;
        std::function<void()> check;
    };
    GameObject* spare = &world.CreateGameObject("Spare");
    const Case cases[] = {
        {"nothing", [] {}, [&] { EXPECT_EQ(body->transform().localPosition(), Vector3(0, 1, 0)); }},
        {"code moved the held body", [&] { body->transform().SetLocalPosition({5, 5, 5}); },
         [&] { EXPECT_EQ(body->transform().localPosition(), Vector3(0, 1, 0)) << "the one-key track puts it back"; }},
        {"code scaled the root", [&] { root->transform().SetLocalScale({1, 1, 1}); },
         [&] { EXPECT_EQ(root->transform().localScale(), Vector3(2, 2, 2)); }},
        {"code turned the leg", [&] { leg->transform().SetLocalEulerAngles({0, 90, 0}); },
         [&] { EXPECT_NEAR(leg->transform().localEulerAngles().y, 0.0f, 1e-3f) << "the swing is set again"; }},
        {"the leg was renamed", [&] { leg->name = "OldLeg"; },
         [&] {
             const Vector3 before = leg->transform().localEulerAngles();
             world.Step(kFrame);
             EXPECT_EQ(leg->transform().localEulerAngles(), before) << "a renamed leg is no longer animated";
         }},
        {"a new leg of that name took its place", [&] { spare->name = "Leg"; spare->transform().SetParent(&body->transform(), false); },
         [&] { EXPECT_GT(spare->transform().localEulerAngles().x, 0.0f) << "the new one swings"; }},
        {"the body moved under another parent",
         [&] { body->transform().SetParent(nullptr); },
         [&] {
             body->transform().SetLocalPosition({7, 7, 7});
             world.Step(kFrame);
             EXPECT_EQ(body->transform().localPosition(), Vector3(7, 7, 7)) << "no longer below the player";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.between();
        world.Step(kFrame);
        c.check();
    }
}

TEST_F(ClipTargetsTest, ATrackWhoseObjectAppearsLaterFindsIt) {
    world.DestroyImmediate(*leg);
    world.Step(kFrame);
    GameObject& again = world.CreateGameObject("Leg", &body->transform());
    world.Step(kFrame);
    EXPECT_GT(again.transform().localEulerAngles().x, 0.0f);
}

} // namespace
