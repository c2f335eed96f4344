// Sleep: the world's clock stands still for a marked subtree, and everything goes on where it stood when
// the subtree wakes.
#include "LifecycleRecorder.h"

#include "engine/anim/Animation.h"
#include "engine/assets/Resources.h"
#include "engine/core/World.h"
#include "engine/nav/NavAgent.h"
#include "engine/nav/NavGraph.h"
#include "engine/nav/NavSystem.h"
#include "engine/physics/Collider.h"
#include "engine/time/Time.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace chiefdom;
using namespace chiefdom::lifecycle_test;

namespace {

constexpr float kFrame = 1.0f / 60.0f;
using Events = std::vector<std::string>;

class ContactNote : public Component {
public:
    void OnTriggerEnter(Collider& other) override { g_events.push_back(name() + ".Enter(" + other.name() + ")"); }
};

// Notes the scaled time at which each kind of wait ends.
class Waiter : public Component {
public:
    // -1 stands for a wait that has not ended; the tests compare against it while the owner
    // sleeps.
    double endedAt = -1.0;
    long endedOnFrame = -1;
    int frames = 0;
    bool flag = false;

    // Each of these routines suspends at its co_await and runs on to Ended() when the wait
    // completes, so the recorded time and frame are those of the resumption.
    Routine Scaled(float s) {
        co_await Seconds{s};
        Ended();
    }
    Routine Real(float s) {
        co_await SecondsRealtime{s};
        Ended();
    }
    Routine Counted(float s) {
        co_await CountFrameTimes{s};
        Ended();
    }
    Routine Frames(int n) {
        // Makes n separate one-frame waits, so only the number of frames its owner is awake
        // decides when it ends.
        for (int i = 0; i < n; ++i) {
            co_await NextFrame{};
            ++frames;
        }
        Ended();
    }
    Routine Until() {
        co_await WaitUntil{[this] { return flag; }};
        Ended();
    }

private:
    void Ended() {
        endedAt = Time::time;
        endedOnFrame = Time::frameCount;
    }
};

// Steps the world in whole frames of 1/60 s, so that a number of frames is also a time: 30 frames
// are 0.5 s. SetUp empties g_events, which outlives each test.
class SleepTest : public testing::Test {
protected:
    void SetUp() override { g_events.clear(); }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) world.Step(kFrame);
    }
    static Recorder& Add(GameObject& g, const std::string& label) { return AddRecorder(g, label); }
    // The frame calls of one frame of 1/60 s, fixed steps left out (they fall on some frames only).
    Events FrameCalls() {
        // Throws away what was noted before and then advances the world by a real frame. A call
        // therefore moves time as well as checking, and earlier events have to be compared first.
        g_events.clear();
        world.Step(kFrame);
        Events out;
        for (const std::string& e : g_events)
            if (e.find("Fixed") == std::string::npos) out.push_back(e);
        return out;
    }

    World world;
};

TEST_F(SleepTest, ASleepingSubtreeGetsNoFrameCallsAndWakesInItsOldPlaces) {
    GameObject& camp = world.CreateGameObject("Camp");
    Add(camp, "camp");
    GameObject& warrior = world.CreateGameObject("Warrior", &camp.transform());
    Add(warrior, "warrior");
    GameObject& chief = world.CreateGameObject("Chief");
    Add(chief, "chief");
    // Gets the Start calls out of the way, so that the lists compared below hold updates alone.
    Frames(2);
    const Events awake{"camp.Update", "warrior.Update", "chief.Update",
                       "camp.LateUpdate", "warrior.LateUpdate", "chief.LateUpdate"};
    ASSERT_EQ(FrameCalls(), awake);

    // The mark sits on camp alone; warrior sleeps through its parent, which is why sleepingSelf
    // and sleepingInHierarchy differ for it. The count of 2 includes both.
    camp.SetSleeping(true);
    EXPECT_TRUE(camp.sleepingSelf());
    EXPECT_TRUE(warrior.sleepingInHierarchy());
    EXPECT_FALSE(warrior.sleepingSelf());
    EXPECT_FALSE(chief.sleepingInHierarchy());
    EXPECT_EQ(world.sleepingCount(), 2u);
    EXPECT_EQ(FrameCalls(), (Events{"chief.Update", "chief.LateUpdate"}));
    g_events.clear();
    Frames(6); // several fixed steps
    // Searching backwards from position 0 can match only at the start of the string, so each call
    // noted in these 0.1 s must be the chief's.
    for (const std::string& e : g_events) EXPECT_EQ(e.rfind("chief.", 0), 0u) << e;

    // Asleep is still active: lookups find it.
    EXPECT_TRUE(warrior.activeInHierarchy());
    EXPECT_EQ(world.FindObjectsOfType<Recorder>().size(), 3u);

    camp.SetSleeping(false);
    EXPECT_EQ(world.sleepingCount(), 0u);
    EXPECT_EQ(FrameCalls(), awake) << "back before the chief, where they were";
}

TEST_F(SleepTest, ARoutineWaitCountsOnlyTheTimeItsOwnerIsAwake) {
    // Each routine starts at frame 0; its owner sleeps from frame 30 to frame 90 or not at all. Asleep, every
    // wait ends 60 frames after the frame it ends on awake.
    struct Case {
        const char* wait;
        std::function<Routine(Waiter&)> start;
    };
    const std::vector<Case> cases = {
        {"Seconds 2", [](Waiter& w) { return w.Scaled(2.0f); }},
        {"SecondsRealtime 2", [](Waiter& w) { return w.Real(2.0f); }},
        {"CountFrameTimes 1.5", [](Waiter& w) { return w.Counted(1.5f); }},
        {"NextFrame x100", [](Waiter& w) { return w.Frames(100); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wait);
        // Runs one case in a world of its own for 300 frames and returns the frame on which the
        // wait ended, or -1. The limit leaves room for the sleep: a 2 s wait ends near frame 120
        // awake and near 180 with it.
        auto endFrame = [&](bool sleep) {
            World fresh;
            GameObject& owner = fresh.CreateGameObject("Owner");
            Waiter& w = owner.AddComponent<Waiter>();
            w.StartRoutine(c.start(w));
            for (int frame = 1; frame <= 300; ++frame) {
                // Steps are counted from 1, so 30 are done when the sleep begins, and steps 31 to
                // 90 are slept through. The 100 NextFrame waits thus split into 30 before and 70
                // after, ending on 160 instead of 100.
                if (sleep && frame == 31) owner.SetSleeping(true);
                if (sleep && frame == 91) {
                    EXPECT_EQ(w.endedOnFrame, -1) << "nothing ends while asleep";
                    owner.SetSleeping(false);
                }
                fresh.Step(kFrame);
            }
            return w.endedOnFrame;
        };
        const long awake = endFrame(false);
        // The wait must still be pending when the sleep begins, or there would be nothing to
        // postpone.
        ASSERT_GT(awake, 30);
        EXPECT_EQ(endFrame(true), awake + 60);
    }
}

TEST_F(SleepTest, AConditionIsLookedAtOnlyAwake) {
    GameObject& owner = world.CreateGameObject("Owner");
    Waiter& w = owner.AddComponent<Waiter>();
    w.StartRoutine(w.Until());
    Frames(2);
    owner.SetSleeping(true);
    // True from here on, yet the routine stays suspended for ten frames, because the condition is
    // not tested while its owner sleeps. The first frame after waking tests it and ends the wait.
    w.flag = true;
    Frames(10);
    EXPECT_EQ(w.endedOnFrame, -1);
    owner.SetSleeping(false);
    const long woke = Time::frameCount;
    Frames(1);
    EXPECT_EQ(w.endedOnFrame, woke + 1);
}

TEST_F(SleepTest, ARoutineStartedOnASleepingObjectRunsToItsFirstWaitThenWaitsForTheWake) {
    GameObject& owner = world.CreateGameObject("Owner");
    Waiter& w = owner.AddComponent<Waiter>();
    owner.SetSleeping(true);
    const double t0 = Time::time;
    const RoutineHandle h = w.StartRoutine(w.Scaled(0.5f));
    EXPECT_TRUE(h) << "a sleeping object is active: its routines start";
    Frames(120);
    EXPECT_TRUE(w.IsRoutineRunning(h));
    owner.SetSleeping(false);
    // 29 frames are 0.483 s, just short of the 0.5 s wait, and the 30th completes it. In world
    // time that is 120 + 30 frames, or 2.5 s after t0.
    Frames(29);
    EXPECT_EQ(w.endedAt, -1.0);
    Frames(1);
    EXPECT_NEAR(w.endedAt - t0, 2.5, 1e-6) << "2 s asleep and 0.5 s awake";
}

TEST_F(SleepTest, AComponentAddedOrActivatedWhileAsleepStartsWhenItWakes) {
    GameObject& area = world.CreateGameObject("Area");
    // Asleep before it has children: pig is created active inside the sleeping subtree, while boar
    // is created there inactive and switched on later. Neither may get a frame call.
    area.SetSleeping(true);
    GameObject& pig = world.CreateGameObject("Pig", &area.transform());
    Add(pig, "pig");
    GameObject& boar = world.CreateGameObject("Boar", &area.transform(), false);
    Add(boar, "boar");
    boar.SetActive(true);
    EXPECT_EQ(g_events, (Events{"pig.Awake", "pig.OnEnable", "boar.Awake", "boar.OnEnable"}))
        << "activation calls come at once";
    EXPECT_TRUE(FrameCalls().empty());
    Frames(3);
    EXPECT_TRUE(FrameCalls().empty());

    // Switching off and on while asleep delivers what it always does, and still no frame calls.
    g_events.clear();
    boar.SetActive(false);
    boar.SetActive(true);
    EXPECT_EQ(g_events, (Events{"boar.OnDisable", "boar.OnEnable"}));
    EXPECT_TRUE(FrameCalls().empty());

    // Start was held back by the sleep, not dropped. Both Starts come before the first Update, as
    // they do for components added to an awake object.
    area.SetSleeping(false);
    EXPECT_EQ(FrameCalls(), (Events{"pig.Start", "boar.Start", "pig.Update", "boar.Update", "pig.LateUpdate",
                                    "boar.LateUpdate"}));
}

TEST_F(SleepTest, ParentingIntoASleepingSubtreeSleepsAndOutOfItWakes) {
    GameObject& area = world.CreateGameObject("Area");
    GameObject& field = world.CreateGameObject("Field");
    GameObject& pig = world.CreateGameObject("Pig", &field.transform());
    Add(pig, "pig");
    GameObject& piglet = world.CreateGameObject("Piglet", &pig.transform());
    Add(piglet, "piglet");
    GameObject& dozer = world.CreateGameObject("Dozer", &field.transform());
    Add(dozer, "dozer");
    dozer.SetSleeping(true); // marked itself
    area.SetSleeping(true);
    // Lets pig and piglet start, so that the frame after their return shows updates only.
    Frames(1);

    pig.transform().SetParent(&area.transform());
    EXPECT_TRUE(pig.sleepingInHierarchy());
    EXPECT_TRUE(piglet.sleepingInHierarchy());
    EXPECT_TRUE(FrameCalls().empty());

    dozer.transform().SetParent(&area.transform());
    // These are area, pig, piglet and dozer. Dozer already counted through its own mark and is not
    // counted again for its new parent.
    EXPECT_EQ(world.sleepingCount(), 4u);
    pig.transform().SetParent(nullptr);
    dozer.transform().SetParent(&field.transform());
    EXPECT_FALSE(piglet.sleepingInHierarchy());
    EXPECT_TRUE(dozer.sleepingInHierarchy()) << "its own mark holds wherever it goes";
    EXPECT_EQ(world.sleepingCount(), 2u);
    EXPECT_EQ(FrameCalls(), (Events{"pig.Update", "piglet.Update", "pig.LateUpdate", "piglet.LateUpdate"}));

    // A parent's waking leaves a child that is marked itself asleep.
    area.SetSleeping(false);
    dozer.transform().SetParent(&area.transform());
    EXPECT_TRUE(dozer.sleepingInHierarchy());
}

TEST_F(SleepTest, DestroyingASleepingObjectTearsItDownAsUsual) {
    GameObject& area = world.CreateGameObject("Area");
    GameObject& pig = world.CreateGameObject("Pig", &area.transform());
    Add(pig, "pig");
    Waiter& w = pig.AddComponent<Waiter>();
    const RoutineHandle h = w.StartRoutine(w.Scaled(10.0f));
    GameObject& piglet = world.CreateGameObject("Piglet", &pig.transform());
    Add(piglet, "piglet");
    Frames(1);
    area.SetSleeping(true);
    ASSERT_EQ(world.sleepingCount(), 3u);

    // A delayed destruction counts the world's time, not the sleeping object's.
    g_events.clear();
    Destroy(&piglet, 0.5f);
    // The delay is 30 frames long, and one more leaves room for rounding. On the sleeping piglet's
    // own clock it would not have run out.
    Frames(31);
    EXPECT_EQ(g_events, (Events{"piglet.OnDisable", "piglet.OnDestroy"}));
    EXPECT_EQ(world.sleepingCount(), 2u);

    g_events.clear();
    Destroy(&pig);
    Frames(1);
    EXPECT_EQ(g_events, (Events{"pig.OnDisable", "pig.OnDestroy"}));
    EXPECT_FALSE(w.IsRoutineRunning(h) || world.routines().count() > 0);
    EXPECT_EQ(world.sleepingCount(), 1u);

    // Left behind as a root when its sleeping parent goes, an object wakes.
    GameObject& hut = world.CreateGameObject("Hut", &area.transform());
    Add(hut, "hut");
    // Reparents an outside object from OnDestroy, while its own object is being torn down. If that
    // object has gone, the Ref gives null and nothing is moved.
    struct Keeper : Component {
        Ref<GameObject> keep;
        // Moves the object into the dying tree: it was not part of it, so it is left as a root.
        void OnDestroy() override {
            if (GameObject* k = keep.get()) {
                k->transform().SetParent(&transform());
                EXPECT_TRUE(k->sleepingInHierarchy());
            }
        }
    };
    GameObject& spare = world.CreateGameObject("Spare");
    Add(spare, "spare");
    hut.AddComponent<Keeper>().keep = &spare;
    // The spare object is awake before this, asleep while under the dying hut, and awake again as
    // a root. The count of 0 shows that its short sleep left nothing behind.
    DestroyImmediate(&area);
    EXPECT_FALSE(spare.sleepingInHierarchy());
    EXPECT_EQ(world.sleepingCount(), 0u);
}

TEST_F(SleepTest, ContactsReachASleepingObject) {
    GameObject& camp = world.CreateGameObject("Camp");
    camp.AddComponent<SphereCollider>().isTrigger = true;
    camp.AddComponent<ContactNote>();
    GameObject& stone = world.CreateGameObject("Stone");
    stone.transform().SetPosition({5, 0, 0});
    stone.AddComponent<SphereCollider>().radius = 0.2f;
    camp.SetSleeping(true);
    // A Step of this length is enough for a physics step. This one runs with the stone 5 units
    // away, so the contact made by moving it to 0.5 is new in the next.
    world.Step(Time::fixedDeltaTime);
    g_events.clear();
    stone.transform().SetPosition({0.5f, 0, 0});
    world.Step(Time::fixedDeltaTime);
    EXPECT_EQ(g_events, (Events{"Camp.Enter(Stone)"})) << "the physics step's messages are calls like any other";
}

TEST_F(SleepTest, AnAnimationAsleepKeepsItsClipTime) {
    Assets::SetRoot(std::string(CHIEFDOM_TEST_DATA) + "/assets");
    GameObject* label = Instantiate(Resources::Load("Test/AnimPopup"));
    // Put back before the assertion, because a failing ASSERT leaves the test at once and later
    // tests would then load from the test data.
    Assets::SetRoot(CHIEFDOM_ASSET_DIR);
    ASSERT_NE(label, nullptr);
    Animation& animation = *label->GetComponent<Animation>();
    ASSERT_TRUE(animation.Play("UI_DamageCenter"));
    world.Run(0.3f);
    const float at = animation.time();
    const Vector3 pose = label->transform().localPosition();
    label->SetSleeping(true);
    world.Run(2.0f);
    EXPECT_EQ(animation.time(), at);
    EXPECT_EQ(label->transform().localPosition(), pose);
    EXPECT_TRUE(animation.IsPlaying());
    label->SetSleeping(false);
    world.Run(0.5f);
    EXPECT_NEAR(animation.time(), 0.8f, 1e-4f) << "0.3 s before and 0.5 s after";
}

TEST_F(SleepTest, ANavAgentAsleepLeavesTheCrowdAndWalksOnFromWhereItStoodWhenItWakes) {
    NavGraph& graph = world.CreateGameObject("Graph").AddComponent<NavGraph>();
    graph.size = {30.0f, 30.0f};
    GameObject& herd = world.CreateGameObject("Herd");
    GameObject& pig = world.CreateGameObject("Pig", &herd.transform());
    pig.transform().SetPosition({-10, 0, 0});
    NavAgent& agent = pig.AddComponent<NavAgent>();
    agent.maxSpeed = 4.0f;
    // The way is 20 units long, at least 5 s at this speed, so the agent is still walking when the
    // sleep begins after 1 s.
    agent.destination = {10, 0, 0};
    world.Run(1.0f);
    ASSERT_TRUE(agent.onGraph());
    const Vector3 stood = pig.transform().position();
    ASSERT_GT(stood.x, -9.0f) << "it set off";

    herd.SetSleeping(true);
    world.Run(2.0f);
    NavSystem& nav = world.GetSystem<NavSystem>();
    // Leaving the crowd zeroes the velocity but keeps the destination, so the agent can walk on
    // later without being sent again.
    EXPECT_FALSE(agent.onGraph());
    EXPECT_EQ(nav.crowdAgentCount(), 0);
    EXPECT_EQ(pig.transform().position(), stood);
    EXPECT_EQ(agent.velocity(), Vector3(0.0f));
    EXPECT_EQ(agent.destination, Vector3(10, 0, 0));

    herd.SetSleeping(false);
    world.Step(kFrame);
    EXPECT_TRUE(agent.onGraph());
    // One frame at top speed covers 4/60, about 0.07 units. The limit of 0.2 allows for that step
    // but not for a jump to another place.
    EXPECT_LT(glm::length(pig.transform().position() - stood), 0.2f) << "seated where it stood";
    // Less than 19 units are left, under 5 s at top speed. The bound of 600 frames, or 10 s, keeps
    // the loop from running on if the agent does not arrive.
    for (int i = 0; i < 60 * 10 && !agent.reachedDestination(); ++i) world.Step(kFrame);
    EXPECT_TRUE(agent.reachedDestination());
}

} // namespace
