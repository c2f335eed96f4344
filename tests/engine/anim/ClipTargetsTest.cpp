// A clip player keeps the objects its tracks name and skips writes that change nothing. Whatever happens
// to the animated objects between frames, each frame must leave them as looking the paths up afresh and
// writing every value would.
#include "AnimTestSupport.h"
#include "engine/anim/Animation.h"
#include "engine/anim/Animator.h"
#include "engine/core/World.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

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

namespace {

bool SameBits(const Transform& a, const Transform& b) {
    return std::memcmp(&a.localPosition(), &b.localPosition(), sizeof(Vector3)) == 0 &&
           std::memcmp(&a.localRotation(), &b.localRotation(), sizeof(Quaternion)) == 0 &&
           std::memcmp(&a.localScale(), &b.localScale(), sizeof(Vector3)) == 0;
}

} // namespace

// A player that remembers where it stood in each track's keys must write, at any time and whichever way time
// went since the last frame, the very bits a fresh read of all the keys gives.
TEST(ClipTargetsKeys, KeepsTheValuesOfAFreshReadWhereverTimeGoes) {
    struct Case {
        const char* what;
        AnimationTrack track;
    };
    const Case cases[] = {
        {"keys in order", Keys("", AnimatedProperty::LocalPosition, {{0, {0, 0, 0}}, {0.5f, {1, 2, 3}}, {1, {-4, 0, 9}}})},
        {"two keys at one time", Keys("", AnimatedProperty::LocalEulerAngles,
                                      {{0, {0, 0, 0}}, {0.5f, {30, 0, 0}}, {0.5f, {60, 10, 0}}, {1, {0, 90, 0}}})},
        {"keys out of order", Keys("", AnimatedProperty::LocalScale, {{0.8f, {1, 1, 1}}, {0.2f, {2, 2, 2}}, {0.5f, {3, 1, 3}}})},
        {"a key with the wrong count", Keys("", AnimatedProperty::LocalPosition, {{0, {0, 0, 0}}, {0.4f, {5}}, {1, {2, 2, 2}}})},
        {"keys starting late", Keys("", AnimatedProperty::LocalPosition, {{0.3f, {1, 1, 1}}, {0.6f, {2, 4, 8}}})},
        {"one key", Keys("", AnimatedProperty::LocalEulerAngles, {{0.5f, {10, 20, 30}}})},
    };
    const float times[] = {0.0f, 0.1f, 0.25f, 0.5f, 0.5f, 0.7f, 1.0f, 2.0f, 0.2f, 0.0f, 0.6f, 0.45f, -1.0f, 0.9f};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        World world;
        Transform& kept = world.CreateGameObject("Kept").transform();
        Transform& fresh = world.CreateGameObject("Fresh").transform();
        AnimationClipInfo clip;
        clip.name = "Clip";
        clip.tracks.push_back(c.track);
        ClipTargets targets;
        for (float t : times) {
            SCOPED_TRACE(t);
            ApplyClipTracks(clip, t, kept, targets);
            ApplyClipTracks(clip, t, fresh);
            EXPECT_TRUE(SameBits(kept, fresh));
        }
        // Keys added while it plays are read too.
        clip.tracks[0].keys.push_back({1.5f, std::vector<float>(clip.tracks[0].property == AnimatedProperty::Alpha ? 1 : 3, 7.0f)});
        ApplyClipTracks(clip, 1.25f, kept, targets);
        ApplyClipTracks(clip, 1.25f, fresh);
        EXPECT_TRUE(SameBits(kept, fresh)) << "after a key was added";
    }
}

// An animator that changes its state within a frame starts the new clip's keys from the new clip's time,
// and going back to the first clip reads it from its start again.
TEST(ClipTargetsKeys, AStateChangedMidFrameReadsTheNewClipFromItsTime) {
    World world;
    GameObject& figure = world.CreateGameObject("Figure");
    GameObject& arm = world.CreateGameObject("Arm", &figure.transform());
    GameObject& reference = world.CreateGameObject("Reference");
    world.CreateGameObject("Arm", &reference.transform());
    const auto clipOf = [](const char* name, float scale) {
        AnimationClipInfo clip;
        clip.name = name;
        clip.length = 1.0f;
        clip.loop = true;
        clip.tracks.push_back(Keys("Arm", AnimatedProperty::LocalPosition,
                                   {{0, {0, 0, 0}}, {0.5f, {scale, 0, 0}}, {1, {0, scale, 0}}}));
        return clip;
    };
    Animator& animator = figure.AddComponent<Animator>();
    animator.states.push_back({0, clipOf("Swing", 1.0f)});
    animator.states.push_back({1, clipOf("Wave", 10.0f)});
    const auto expectFreshRead = [&](const char* when) {
        SCOPED_TRACE(when);
        ApplyClipTracks(*animator.GetCurrentClip(), animator.time(), reference.transform());
        EXPECT_TRUE(SameBits(arm.transform(), *reference.transform().Find("Arm")));
    };
    for (int i = 0; i < 45; ++i) world.Step(kFrame); // three quarters into the swing
    expectFreshRead("well into the first clip");
    animator.SetTrigger("StateChange");
    animator.SetInteger("State", 1);
    world.Step(kFrame);
    EXPECT_EQ(animator.GetCurrentClipName(), "Wave");
    expectFreshRead("the frame the state changed");
    for (int i = 0; i < 40; ++i) world.Step(kFrame);
    animator.Play(0);
    world.Step(kFrame);
    EXPECT_EQ(animator.GetCurrentClipName(), "Swing");
    expectFreshRead("back at the start of the first clip");
}

namespace {

// A figure whose objects carry several tracks each, as the shipped creatures have them: a held pose
// beside a swing on one object, a held value a later track overwrites, and one object reached by two
// paths.
struct Figure {
    Transform* root = nullptr;
    Transform* body = nullptr;
    Transform* head = nullptr;
    Transform* leg = nullptr;
    Figure(World& world, const char* name) {
        root = &world.CreateGameObject(name).transform();
        body = &world.CreateGameObject("Body", root).transform();
        head = &world.CreateGameObject("Head", body).transform();
        leg = &world.CreateGameObject("Leg", root).transform();
    }
    std::vector<Transform*> all() const { return {root, body, head, leg}; }
};

AnimationClipInfo FigureClip() {
    using P = AnimatedProperty;
    AnimationClipInfo clip;
    clip.name = "Walk";
    clip.length = 1.0f;
    clip.loop = true;
    clip.tracks.push_back(Keys("", P::LocalEulerAngles, {{0, {0, 0, 0}}, {0.5f, {0, 10, 0}}, {1, {0, 0, 0}}}));
    clip.tracks.push_back(Keys("", P::LocalPosition, {{0, {0, 0.25f, 0}}}));
    clip.tracks.push_back(Keys("Body", P::LocalPosition, {{0, {0, 2, 0}}, {0.5f, {0, 2.5f, 0}}, {1, {0, 2, 0}}}));
    clip.tracks.push_back(Keys("Body", P::LocalEulerAngles, {{0, {-8, 0, 0}}}));
    clip.tracks.push_back(Keys("Body/Head", P::LocalPosition, {{0, {0, 0.5f, 0.7f}}}));
    clip.tracks.push_back(Keys("Body/Head", P::LocalScale, {{0, {3, 3, 3}}}));
    clip.tracks.push_back(Keys("Body/Head", P::LocalEulerAngles, {{0, {0, 0, 0}}, {0.5f, {20, 0, 0}}, {1, {0, 0, 0}}}));
    clip.tracks.push_back(Keys("Body/Head", P::LocalScale, {{0, {1, 1, 1}}, {1, {2, 2, 2}}}));
    clip.tracks.push_back(Keys("Leg", P::LocalEulerAngles, {{0, {30, 0, 0}}}));
    clip.tracks.push_back(Keys("Leg", P::LocalPosition, {{0, {0.6f, 2.3f, 0}}}));
    clip.tracks.push_back(Keys("Body/", P::LocalScale, {{0, {1.5f, 1.5f, 1.5f}}}));
    clip.tracks.push_back(Keys("Body/Head", P::LocalScale, {{0, {2.5f, 2.5f, 2.5f}}}));
    return clip;
}

} // namespace

// Several tracks on one object write its transform in turn, so a held value cannot be told by the object
// alone. Whatever code does to the figure between frames, every frame must leave it bit for bit as a fresh
// lookup and write of every track leaves a twin to which the same was done.
TEST(ClipTargetsObjects, EveryFrameLeavesWhatAFreshApplyLeavesWhateverCodeDidBetween) {
    World world;
    Figure kept(world, "Kept");
    Figure fresh(world, "Fresh");
    AnimationClipInfo clip = FigureClip();
    ClipTargets targets;
    struct Case {
        const char* what;
        std::function<void(Figure&)> between;
    };
    const Case cases[] = {
        {"nothing", [](Figure&) {}},
        {"nothing again", [](Figure&) {}},
        {"code moved the held head", [](Figure& f) { f.head->SetLocalPosition({5, 5, 5}); }},
        {"code turned the held body, whose height swings", [](Figure& f) { f.body->SetLocalEulerAngles({0, 45, 0}); }},
        {"code set the head's scale, which a later track overwrites", [](Figure& f) { f.head->SetLocalScale({9, 9, 9}); }},
        {"code moved the root", [](Figure& f) { f.root->SetLocalPosition({1, 0, 1}); }},
        {"the head's held position was given new keys", [&](Figure& f) {
             if (&f == &kept) clip.tracks[4].keys = std::vector<AnimationKey>{{0, {0, 0.6f, 0.9f}}};
         }},
        {"code turned the leg and put it back", [](Figure& f) {
             const Quaternion was = f.leg->localRotation();
             f.leg->SetLocalEulerAngles({0, 90, 0});
             f.leg->SetLocalRotation(was);
         }},
        {"the leg is inactive", [](Figure& f) { f.leg->gameObject().SetActive(false); }},
        {"the leg was renamed", [](Figure& f) { f.leg->gameObject().name = "OldLeg"; }},
        {"the leg got its name back", [](Figure& f) { f.leg->gameObject().name = "Leg"; }},
        {"the leg was moved off the figure", [](Figure& f) { f.leg->SetParent(nullptr, false); }},
        {"and back under it", [&](Figure& f) { f.leg->SetParent(f.root, false); }},
        {"the head was destroyed", [&](Figure& f) {
             world.DestroyImmediate(f.head->gameObject());
             f.head = nullptr;
         }},
        {"a new head took its place", [&](Figure& f) { f.head = &world.CreateGameObject("Head", f.body).transform(); }},
        {"code moved the new head", [](Figure& f) { f.head->SetLocalPosition({-1, -1, -1}); }},
    };
    float time = 0.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.between(kept);
        c.between(fresh);
        for (int frame = 0; frame < 3; ++frame) {
            time = std::fmod(time + 0.13f, clip.length); // as a looping player's time goes
            ApplyClipTracks(clip, time, *kept.root, targets);
            ApplyClipTracks(clip, time, *fresh.root);
            const std::vector<Transform*> a = kept.all();
            const std::vector<Transform*> b = fresh.all();
            for (size_t i = 0; i < a.size(); ++i) {
                if (a[i] && b[i]) {
                    EXPECT_TRUE(SameBits(*a[i], *b[i])) << a[i]->gameObject().name << " at " << time;
                }
            }
        }
    }
}

// A renamed object is told by its whole name: a name of the same length that differs in any one place is
// another name, whatever the length.
TEST(ClipTargetsObjects, ARenameOfOneLetterAnywhereInTheNameIsNoticed) {
    for (size_t length = 1; length <= 20; ++length) {
        for (size_t at = 0; at < length; ++at) {
            SCOPED_TRACE(testing::Message() << length << " letters, renamed at " << at);
            World world;
            Transform& root = world.CreateGameObject("Figure").transform();
            Transform& holder = world.CreateGameObject("Holder", &root).transform();
            std::string name;
            for (size_t i = 0; i < length; ++i) name += static_cast<char>('a' + i % 26);
            Transform& part = world.CreateGameObject(name, &holder).transform();
            AnimationClipInfo clip;
            clip.name = "Pose";
            clip.tracks.push_back(Keys("Holder/" + name, AnimatedProperty::LocalPosition, {{0, {1, 2, 3}}}));
            ClipTargets targets;
            ApplyClipTracks(clip, 0.0f, root, targets);
            ASSERT_EQ(part.localPosition(), Vector3(1, 2, 3));
            part.gameObject().name[at] = 'Z';
            part.SetLocalPosition({7, 7, 7});
            ApplyClipTracks(clip, 0.0f, root, targets);
            EXPECT_EQ(part.localPosition(), Vector3(7, 7, 7)) << "the renamed part is no longer the track's";
        }
    }
}

// Game code that takes a value of an Alpha track runs in the middle of the clip: when it replaces an object
// a later track moves, that track must find the new object, as a fresh lookup does.
TEST(ClipTargetsObjects, ATrackAfterGameCodeThatReplacedItsObjectFindsTheNewOne) {
    World world;
    Transform& root = world.CreateGameObject("Figure").transform();
    GameObject& panel = world.CreateGameObject("Panel", &root);
    AnimTestAlpha& fade = panel.AddComponent<AnimTestAlpha>();
    Transform* leg = &world.CreateGameObject("Leg", &root).transform();
    AnimationClipInfo clip;
    clip.name = "Fade";
    clip.tracks.push_back(Keys("Panel", AnimatedProperty::Alpha, {{0, {0.5f}}}));
    clip.tracks.push_back(Keys("Leg", AnimatedProperty::LocalPosition, {{0, {1, 2, 3}}}));
    ClipTargets targets;
    ApplyClipTracks(clip, 0.0f, root, targets);
    ASSERT_EQ(leg->localPosition(), Vector3(1, 2, 3));
    fade.onAlpha = [&](float) {
        fade.onAlpha = nullptr;
        Transform* old = leg;
        leg = &world.CreateGameObject("Leg", &root).transform();
        world.DestroyImmediate(old->gameObject());
    };
    ApplyClipTracks(clip, 0.0f, root, targets);
    EXPECT_EQ(leg->localPosition(), Vector3(1, 2, 3)) << "the new leg takes the track's value";
}
