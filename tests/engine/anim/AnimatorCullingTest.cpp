// Animators and clip players that cull: out of the main camera's view they leave their transforms alone
// (or, culling completely, stop), and the frame they come back into view every part stands exactly as if
// they had been animated all along.
#include "AnimTestSupport.h"
#include "engine/anim/Animation.h"
#include "engine/anim/Animator.h"
#include "engine/core/World.h"
#include "engine/platform/Device.h"
#include "engine/platform/Log.h"
#include "engine/time/Time.h"
#include "engine/ui/Camera.h"
#include "engine/ui/Renderers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

using namespace chiefdom;

namespace {

// Twins are compared with exact equality, so both must advance by the same steps. This one length
// is passed to the Step and Run calls in the tests below.
constexpr float kFrame = 1.0f / 60.0f;
const Vector3 kInView{0, 0, 0};
// Far to the side of a camera that looks at the origin. Some tests bring a figure into view by
// turning the camera here instead of moving the figure.
const Vector3 kOutOfView{400, 0, 0};

// Walk swings the leg and bobs the whole model; Attack moves only the head, so the leg keeps what Walk
// last gave it; Wave moves the head and the leg.
std::vector<AnimationClipInfo> Clips() {
    // A looping second with one event halfway. A test that runs past 0.5 s in this clip hears
    // "Step".
    AnimationClipInfo walk{"Walk", 1.0f, true, 1.0f, {{0.5f, "Step"}}, {}};
    walk.tracks.push_back(Keys("Leg", AnimatedProperty::LocalEulerAngles, {{0, {-30, 0, 0}}, {0.5f, {30, 0, 0}}, {1, {-30, 0, 0}}}));
    walk.tracks.push_back(Keys("", AnimatedProperty::LocalPosition, {{0, {0, 0, 0}}, {0.5f, {0, 0.2f, 0}}, {1, {0, 0, 0}}}));
    AnimationClipInfo attack{"Attack", 0.8f, false, 1.0f, {{0.4f, "Hit"}, {0.8f, "End"}}, {}};
    // "End" lies exactly at the clip's length of 0.8 s, so it is heard only if reaching the end
    // still counts as passing the event.
    attack.tracks.push_back(Keys("Head", AnimatedProperty::LocalPosition, {{0, {0, 1, 0}}, {0.8f, {0, 1, 0.6f}}}));
    AnimationClipInfo wave{"Wave", 0.6f, true, 1.0f, {}, {}};
    wave.tracks.push_back(Keys("Head", AnimatedProperty::LocalEulerAngles, {{0, {0, 0, 0}}, {0.6f, {0, 90, 0}}}));
    // Wave writes the leg's scale while Walk writes its rotation. After a switch the leg therefore
    // carries values from both clips, which a pose rebuilt from the current clip alone would miss.
    wave.tracks.push_back(Keys("Leg", AnimatedProperty::LocalScale, {{0, {1, 1, 1}}, {0.6f, {1, 2, 1}}}));
    return {walk, attack, wave};
}

// A figure: a root that moves, a model that animates, a leg and a head with shapes.
struct Figure {
    // The world owns the objects and these are plain pointers into it. A Figure going out of scope
    // destroys nothing, so a test that builds figures in a loop has to destroy the root itself.
    GameObject* root = nullptr;
    GameObject* model = nullptr;
    Transform* leg = nullptr;
    Transform* head = nullptr;
    MeshRenderer* legShape = nullptr;
    MeshRenderer* headShape = nullptr;
    Animator* animator = nullptr;
    AnimTestReceiver* receiver = nullptr;

    // Builds the hierarchy before the animator starts, so the parts that the tracks name exist
    // when the first clip plays. The root stays outside the animated parts, which lets tests place
    // it freely without disturbing the pose.
    Figure(World& world, const std::string& name, AnimatorCullingMode mode, const Vector3& at) {
        root = &world.CreateGameObject(name);
        root->transform().SetPosition(at);
        model = &world.CreateGameObject("Model", &root->transform());
        leg = &world.CreateGameObject("Leg", &model->transform()).transform();
        head = &world.CreateGameObject("Head", &model->transform()).transform();
        // The same as Attack's first key, so the head does not jump when that clip starts.
        head->SetLocalPosition({0, 1, 0});
        legShape = &leg->gameObject().AddComponent<MeshRenderer>();
        headShape = &head->gameObject().AddComponent<MeshRenderer>();
        // Sits on the animator's own object, where its events are delivered. The label keeps the
        // twins' events apart in the shared list.
        receiver = &model->AddComponent<AnimTestReceiver>();
        receiver->label = name;
        animator = &model->AddComponent<Animator>();
        animator->cullingMode = mode;
        int value = 0;
        // State values follow the order of the clips: 0 is Walk, 1 is Attack and 2 is Wave. The
        // temporary list lives as long as the loop, so its clips can be moved out.
        for (AnimationClipInfo& clip : Clips()) animator->states.push_back({value++, std::move(clip)});
        animator->Play(0);
    }
    // Requests a state through the parameters. The switch itself is made during a later world
    // step, once the animator takes the trigger.
    void SetState(int value) {
        animator->SetTrigger("StateChange");
        animator->SetInteger("State", value);
    }
};

template <class T>
bool Same(const T& a, const T& b) {
    // Stricter than ==: there is no tolerance, and 0.0 differs from -0.0. A pose that was caught
    // up by a slightly different calculation would fail.
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// Every local value of every part, bit for bit.
void ExpectSamePose(const Figure& a, const Figure& b, const std::string& when) {
    // The root is left out because the twins stand in different places. Local values do not depend
    // on where the root is, so the rest can be compared exactly.
    const Transform* left[] = {&a.model->transform(), a.leg, a.head};
    const Transform* right[] = {&b.model->transform(), b.leg, b.head};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(when + ": " + left[i]->gameObject().name);
        EXPECT_TRUE(Same(left[i]->localPosition(), right[i]->localPosition()));
        EXPECT_TRUE(Same(left[i]->localRotation(), right[i]->localRotation()));
        EXPECT_TRUE(Same(left[i]->localScale(), right[i]->localScale()));
    }
}

std::vector<std::string> Heard(const std::string& label) {
    std::vector<std::string> out;
    // Keeps the order in which the events were heard and strips the label: "culled:Step" becomes
    // "Step" for the label "culled".
    for (const std::string& h : g_animHeard)
        if (h.rfind(label + ":", 0) == 0) out.push_back(h.substr(label.size() + 1));
    return out;
}

// Moves the camera in LateUpdate, as the game's camera follows the chief.
class LateMover : public Component {
public:
    std::function<void()> act;
    void LateUpdate() override {
        // The action is taken out before it is called, so it runs in one frame and not again in
        // the next.
        if (auto a = std::exchange(act, nullptr)) a();
    }
};

class AnimatorCullingTest : public testing::Test {
public:
    void SetUp() override {
        // The list is global and would otherwise still hold events from an earlier test.
        g_animHeard.clear();
        Device::SetScreenSize(540, 960);
        cameraObject = &world.CreateGameObject("Main Camera");
        cameraObject->tag = "MainCamera";
        // Above and behind the origin, looking down at it, so kInView is in the middle of the view
        // and kOutOfView is far outside it.
        cameraObject->transform().SetPosition({0, 10, -20});
        cameraObject->transform().LookAt(Vector3(0));
        camera = &cameraObject->AddComponent<Camera>();
        mover = &cameraObject->AddComponent<LateMover>();
    }
    void TearDown() override { Time::timeScale = 1.0f; }

    // Runs both figures for a while, asking for the same states at the same frames.
    void RunBoth(Figure& a, Figure& b, int frames, const std::function<void(int)>& each = {}) {
        for (int f = 0; f < frames; ++f) {
            // Called before the step, so a state requested at frame f is already part of the step
            // that is checked for f.
            if (each) each(f);
            world.Step(kFrame);
            // A failed assertion here leaves RunBoth but not the calling test. State and time are
            // compared after every step, so the message names the first frame at which the twins
            // part.
            ASSERT_EQ(a.animator->GetCurrentStateValue(), b.animator->GetCurrentStateValue()) << f;
            ASSERT_EQ(a.animator->normalizedTime(), b.animator->normalizedTime()) << f;
        }
    }

    World world;
    GameObject* cameraObject = nullptr;
    Camera* camera = nullptr;
    LateMover* mover = nullptr;
};

TEST_F(AnimatorCullingTest, OutOfViewTheStateTimeAndEventsGoOnAndOnlyThePoseWaits) {
    Figure culled(world, "culled", AnimatorCullingMode::CullUpdateTransforms, kOutOfView);
    Figure always(world, "always", AnimatorCullingMode::AlwaysAnimate, kOutOfView + Vector3(0, 0, 5));
    world.Step(kFrame); // the first frame animates: nothing is known of the view before it
    EXPECT_TRUE(culled.animator->isCulled());
    EXPECT_FALSE(always.animator->isCulled()) << "always animating, whatever the view";

    // Taken after the first step because that step writes the pose even out of view. From here on
    // the stamps must stay as they are.
    const std::uint64_t legStamp = culled.leg->changeStamp();
    const std::uint64_t modelStamp = culled.model->transform().changeStamp();
    // In 150 frames, or 2.5 s, the figures pass Walk's "Step", a whole Attack with "Hit" and "End"
    // (60 frames is 1 s for a 0.8 s clip), and a looping Wave. Both ways of switching are used:
    // the parameters at frame 40 and Play at frame 100.
    RunBoth(culled, always, 150, [&](int f) {
        if (f == 40) {
            culled.SetState(1);
            always.SetState(1);
        }
        if (f == 100) {
            culled.animator->Play(2);
            always.animator->Play(2);
        }
    });
    EXPECT_EQ(Heard("culled"), Heard("always"));
    // Two empty lists would also be equal, so this makes sure that events were really fired.
    EXPECT_FALSE(Heard("culled").empty());
    EXPECT_EQ(culled.animator->GetCurrentClipName(), "Wave");
    EXPECT_EQ(culled.leg->changeStamp(), legStamp) << "nothing was written while out of view";
    EXPECT_EQ(culled.model->transform().changeStamp(), modelStamp);
    // The state has moved on while the transforms have not: a pose is waiting to be written.
    EXPECT_TRUE(culled.animator->poseHeld());
    EXPECT_NE(always.leg->changeStamp(), legStamp);
}

// However the figure comes into view, in the frame it does so its parts stand as those of a twin that
// was animated all along, after whatever states it went through out of view.
TEST_F(AnimatorCullingTest, ComingIntoViewWritesThePoseOfTheCurrentTimeAtOnce) {
    struct Case {
        const char* how;
        std::vector<std::pair<int, int>> states; // frame, state entered out of view
        std::function<void(AnimatorCullingTest&, Figure&, Figure&)> bringIntoView;
    };
    const Case cases[] = {
        {"the figure walks into view in Update", {},
         [](AnimatorCullingTest&, Figure& c, Figure& a) {
             // The root moves before the step, and the twin goes with it. Moving the roots leaves
             // the local values that are compared alone.
             c.root->transform().SetPosition(kInView);
             a.root->transform().SetPosition(kInView + Vector3(1, 0, 0));
         }},
        {"the camera turns to it in LateUpdate, after the animation step", {{20, 1}},
         [](AnimatorCullingTest& t, Figure&, Figure&) {
             // When the camera turns, this frame's animation step is already over and the figure
             // was still culled in it. The pose must therefore be written after LateUpdate, or the
             // figure would be seen for one frame in an old pose.
             t.mover->act = [&t] { t.cameraObject->transform().LookAt(kOutOfView); };
         }},
        {"it went through an attack and back to walking", {{10, 1}, {70, 0}},
         [](AnimatorCullingTest& t, Figure&, Figure&) {
             // Attack runs from frame 10 to 70, which is 1 s for a 0.8 s clip, so the head ends at
             // its last key (0, 1, 0.6). Walk never touches the head, so that value must be
             // brought in although its clip is no longer playing.
             t.cameraObject->transform().LookAt(kOutOfView);
         }},
        {"it went from waving to attacking, which leaves the leg as waving left it", {{5, 2}, {50, 1}, {60, 2}, {90, 1}},
         [](AnimatorCullingTest& t, Figure&, Figure&) {
             // The last Wave runs from frame 60 to 90, 0.5 s into its 0.6 s. The leg's scale and
             // the head's turn must be those of that moment, while the head's position comes from
             // the Attack that follows.
             t.cameraObject->transform().LookAt(kOutOfView);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        // Earlier cases turn the camera towards kOutOfView. Without setting it back, the next
        // figures would start in view and nothing would be culled.
        cameraObject->transform().SetPosition({0, 10, -20});
        cameraObject->transform().LookAt(Vector3(0));
        Figure culled(world, "culled", AnimatorCullingMode::CullUpdateTransforms, kOutOfView);
        Figure always(world, "always", AnimatorCullingMode::AlwaysAnimate, kOutOfView + Vector3(0, 0, 2));
        RunBoth(culled, always, 120, [&](int f) {
            for (const auto& [frame, state] : c.states)
                if (frame == f) {
                    culled.SetState(state);
                    always.SetState(state);
                }
        });
        // If the figure were not culled with a pose waiting, the comparison below would pass
        // without testing anything.
        ASSERT_TRUE(culled.animator->isCulled());
        ASSERT_TRUE(culled.animator->poseHeld());
        c.bringIntoView(*this, culled, always);
        // Exactly one step, so a pose that arrives a frame late is caught.
        world.Step(kFrame);
        EXPECT_FALSE(culled.animator->isCulled());
        EXPECT_FALSE(culled.animator->poseHeld());
        ExpectSamePose(culled, always, "the frame it came into view");
        RunBoth(culled, always, 30);
        ExpectSamePose(culled, always, "in view after");
        // Leaves the world to the next case's figures, which use the same names.
        world.DestroyImmediate(*culled.root);
        world.DestroyImmediate(*always.root);
    }
}

TEST_F(AnimatorCullingTest, OnlyEnabledRenderersOnActiveObjectsCount) {
    Figure culled(world, "culled", AnimatorCullingMode::CullUpdateTransforms, kInView);
    Figure always(world, "always", AnimatorCullingMode::AlwaysAnimate, kInView + Vector3(1, 0, 0));
    world.Step(kFrame);
    EXPECT_FALSE(culled.animator->isCulled());

    culled.legShape->SetEnabled(false);
    world.Step(kFrame);
    EXPECT_FALSE(culled.animator->isCulled()) << "the head is still drawn";

    // The leg's renderer is already off and an inactive object's renderer does not count, so the
    // figure is culled although it stands in front of the camera.
    culled.head->gameObject().SetActive(false);
    // Half a second of walking passes while culled, so the old pose is clearly wrong by the time
    // the leg is enabled again.
    RunBoth(culled, always, 30);
    EXPECT_TRUE(culled.animator->isCulled()) << "nothing of it is drawn, in view or not";

    culled.legShape->SetEnabled(true);
    world.Step(kFrame);
    EXPECT_FALSE(culled.animator->isCulled());
    ExpectSamePose(culled, always, "a renderer enabled again");

    // A renderer added below the model later counts as well.
    culled.legShape->SetEnabled(false);
    // The head is still inactive, so switching off the leg is enough to cull the figure again.
    RunBoth(culled, always, 10);
    ASSERT_TRUE(culled.animator->isCulled());
    GameObject& tail = world.CreateGameObject("Tail", &culled.model->transform());
    // Neither the object nor this kind of renderer was there when the animator started, so the
    // renderers found at the start are not enough to decide on culling.
    tail.AddComponent<SpriteRenderer>();
    world.Step(kFrame);
    EXPECT_FALSE(culled.animator->isCulled());
    RunBoth(culled, always, 5);
    ExpectSamePose(culled, always, "a sprite added");
}

TEST_F(AnimatorCullingTest, TheViewIsTheMainCameraOfTheFrame) {
    Figure culled(world, "culled", AnimatorCullingMode::CullUpdateTransforms, kOutOfView);
    Figure always(world, "always", AnimatorCullingMode::AlwaysAnimate, kOutOfView + Vector3(0, 0, 2));
    RunBoth(culled, always, 10);
    ASSERT_TRUE(culled.animator->isCulled());

    // Another camera tagged MainCamera that looks at it takes over when the first is switched off.
    GameObject& other = world.CreateGameObject("Other Camera");
    other.tag = "MainCamera";
    // The same offset from its target as the first camera has from the origin, so it sees
    // kOutOfView just as the first sees kInView.
    other.transform().SetPosition(kOutOfView + Vector3(0, 10, -20));
    other.transform().LookAt(kOutOfView);
    other.AddComponent<Camera>();
    RunBoth(culled, always, 10);
    EXPECT_TRUE(culled.animator->isCulled()) << "the first one is still the main camera";
    // The change of main camera must count in the very next step, and the waiting pose must be
    // written in it.
    camera->SetEnabled(false);
    world.Step(kFrame);
    EXPECT_FALSE(culled.animator->isCulled());
    ExpectSamePose(culled, always, "seen by the new main camera");

    // Without any main camera nothing can be said to be out of view: everything animates.
    other.SetActive(false);
    // The first camera comes back so that the figure is culled again. Otherwise the check without
    // a camera would begin with a figure that is animating anyway.
    camera->SetEnabled(true);
    RunBoth(culled, always, 10);
    ASSERT_TRUE(culled.animator->isCulled());
    camera->SetEnabled(false);
    RunBoth(culled, always, 10);
    EXPECT_FALSE(culled.animator->isCulled());
    ExpectSamePose(culled, always, "no main camera");
}

TEST_F(AnimatorCullingTest, CullingCompletelyStopsTheClockUntilItComesBack) {
    Figure frozen(world, "frozen", AnimatorCullingMode::CullCompletely, kInView);
    world.Run(0.3f, kFrame);
    const float before = frozen.animator->normalizedTime();
    frozen.root->transform().SetPosition(kOutOfView);
    // Culling is decided at the end of a frame, so the time is read after this step. Reading it
    // before would make the frozen time below one frame off.
    world.Step(kFrame); // still animated: it left the view at the end of this frame
    const float left = frozen.animator->normalizedTime();
    EXPECT_GT(left, before);
    g_animHeard.clear();
    // Requested while culled. The trigger is not used up out of view but stays set until the
    // animator runs again.
    frozen.SetState(1);
    // Long enough for the whole Attack or two passes of Walk, so a clock that still ran would show
    // in the time, the clip or the events.
    world.Run(2.0f, kFrame);
    EXPECT_TRUE(frozen.animator->isCulled());
    EXPECT_EQ(frozen.animator->normalizedTime(), left);
    EXPECT_EQ(frozen.animator->GetCurrentClipName(), "Walk") << "no transition out of view";
    EXPECT_TRUE(Heard("frozen").empty());

    frozen.root->transform().SetPosition(kInView);
    world.Step(kFrame); // comes into view at the end of this frame
    // The first step only finds that the figure is in view. This one animates again and takes the
    // trigger that was set while it was away.
    world.Step(kFrame);
    EXPECT_EQ(frozen.animator->GetCurrentClipName(), "Attack");
    world.Run(1.0f, kFrame);
    // The events come once and in order, and nothing is made up for the two seconds spent out of
    // view.
    EXPECT_EQ(Heard("frozen"), (std::vector<std::string>{"Hit", "End"}));
}

// The clip player culls the same way: played and stopped while out of view, it comes back in the pose
// of one that played all along.
TEST_F(AnimatorCullingTest, TheClipPlayerCullsAsTheAnimatorDoes) {
    auto make = [&](const char* name, AnimatorCullingMode mode, const Vector3& at) {
        GameObject& root = world.CreateGameObject(name);
        root.transform().SetPosition(at);
        GameObject& model = world.CreateGameObject("Model", &root.transform());
        // The parts are named as in the clips because the tracks find their targets by child name.
        world.CreateGameObject("Leg", &model.transform()).AddComponent<MeshRenderer>();
        world.CreateGameObject("Head", &model.transform()).AddComponent<MeshRenderer>();
        Animation& player = model.AddComponent<Animation>();
        player.cullingMode = mode;
        // Leaves the start to the Play calls, so both players begin with the same clip at the same
        // moment.
        player.playAutomatically = false;
        player.clips = Clips();
        player.Play("Walk");
        return &player;
    };
    Animation* culled = make("culled", AnimatorCullingMode::CullUpdateTransforms, kOutOfView);
    Animation* always = make("always", AnimatorCullingMode::AlwaysAnimate, kOutOfView + Vector3(0, 0, 2));
    // Both players get the same call between the same steps, so any difference in pose comes from
    // culling.
    auto both = [&](const std::function<void(Animation&)>& act) {
        act(*culled);
        act(*always);
    };
    world.Run(0.5f, kFrame);
    both([](Animation& a) { a.Play("Wave"); });
    world.Run(0.3f, kFrame);
    // Stopping must not lose the waiting pose. Wave stands at 0.3 s, half of its length, and what
    // it gave the head's rotation and the leg's scale has to be there at the end, since Attack
    // writes neither.
    both([](Animation& a) { a.Stop(); });
    world.Run(0.2f, kFrame);
    both([](Animation& a) { a.Play("Attack"); });
    world.Run(0.2f, kFrame);
    EXPECT_TRUE(culled->isCulled());
    EXPECT_EQ(culled->normalizedTime(), always->normalizedTime());

    // The player sits on the model, so its parent is the root, which no clip moves.
    culled->transform().parent()->SetPosition(kInView);
    always->transform().parent()->SetPosition(kInView + Vector3(1, 0, 0));
    world.Step(kFrame);
    EXPECT_FALSE(culled->isCulled());
    for (const char* part : {"", "Leg", "Head"}) {
        SCOPED_TRACE(part);
        const Transform* a = *part ? culled->transform().Find(part) : &culled->transform();
        const Transform* b = *part ? always->transform().Find(part) : &always->transform();
        EXPECT_TRUE(Same(a->localPosition(), b->localPosition()));
        EXPECT_TRUE(Same(a->localRotation(), b->localRotation()));
        EXPECT_TRUE(Same(a->localScale(), b->localScale()));
    }
}

TEST_F(AnimatorCullingTest, AMarginThatIsNoDistanceIsLoggedAndReplaced) {
    // One of each kind: negative, not a number and infinite. NaN needs its own check, because a
    // plain test for less than zero lets it through.
    for (float bad : {-2.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        Figure figure(world, "Figure", AnimatorCullingMode::CullUpdateTransforms, kInView);
        figure.animator->cullingMargin = bad;
        // A new capture for each value, so a message logged for one cannot satisfy the check for
        // the next.
        LogCapture log;
        // Called by hand because the margin was set in code after the component was added.
        figure.animator->OnAfterLoad();
        EXPECT_EQ(figure.animator->cullingMargin, 1.0f);
        EXPECT_TRUE(log.Contains("Animator on 'Model': cullingMargin")) << bad;
        world.DestroyImmediate(*figure.root);
    }
}

} // namespace
