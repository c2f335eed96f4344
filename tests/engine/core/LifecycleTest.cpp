/*
 * Pins down when callbacks run, by stepping a World and comparing the calls that Recorder
 * components append to g_events with exact expected lists. Creation, activation and
 * DestroyImmediate make their calls at once, while Start, the updates and a plain Destroy wait for
 * Step or Run. Clearing g_events between phases makes a list cover only what happened since. Some
 * tests add small local components or systems that create or destroy things from inside a
 * callback.
 */
#include "LifecycleRecorder.h"

#include "engine/core/World.h"
#include "engine/platform/Log.h"
#include "engine/time/Time.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace chiefdom;
using namespace chiefdom::lifecycle_test;

namespace {

// g_events outlives a test, so SetUp empties it; calls noted by an earlier test would otherwise
// show up in the first comparison. The World is new for each test, as googletest builds the
// fixture anew.
class LifecycleTest : public testing::Test {
protected:
    void SetUp() override { g_events.clear(); }
    World world;
    static constexpr float kFrame = 1.0f / 60.0f;
};

using Events = std::vector<std::string>;

// The frame-order tests look at the per-frame calls; fixed steps have their own test.
Events WithoutFixed(const Events& e) {
    Events out;
    for (const auto& s : e)
        if (s.find("FixedUpdate") == std::string::npos) out.push_back(s);
    return out;
}

TEST_F(LifecycleTest, AwakeAndEnableAtOnceThenStartBeforeFirstUpdate) {
    GameObject& g = world.CreateGameObject("A");
    AddRecorder(g, "a");
    EXPECT_EQ(g_events, (Events{"a.Awake", "a.OnEnable"}));
    g_events.clear();
    world.Step(kFrame); // 1/60 s: no fixed step yet
    EXPECT_EQ(g_events, (Events{"a.Start", "a.Update", "a.LateUpdate"}));
    g_events.clear();
    world.Step(kFrame); // 2/60 s: one 0.02 s step is due, before Update
    EXPECT_EQ(g_events, (Events{"a.FixedUpdate", "a.Update", "a.LateUpdate"}));
}

TEST_F(LifecycleTest, InactiveObjectGetsNoCallsUntilActivated) {
    GameObject& parent = world.CreateGameObject("P", nullptr, false);
    GameObject& child = world.CreateGameObject("C", &parent.transform());
    AddRecorder(child, "c");
    world.Step(kFrame);
    EXPECT_TRUE(g_events.empty());
    EXPECT_TRUE(child.activeSelf());
    EXPECT_FALSE(child.activeInHierarchy());

    // Awake waits for activeInHierarchy, not for the child's own switch, which was on all along.
    // It then comes inside SetActive, with no Step needed.
    parent.SetActive(true);
    EXPECT_TRUE(child.activeInHierarchy());
    EXPECT_EQ(g_events, (Events{"c.Awake", "c.OnEnable"}));
}

TEST_F(LifecycleTest, DeactivationAndReactivationRepeatOnlyEnableAndDisable) {
    GameObject& g = world.CreateGameObject("A");
    AddRecorder(g, "a");
    world.Step(kFrame);
    g_events.clear();

    // Start is not repeated after reactivation, and the frame stepped while inactive adds nothing
    // to the list.
    g.SetActive(false);
    world.Step(kFrame);
    g.SetActive(true);
    world.Step(kFrame);
    EXPECT_EQ(WithoutFixed(g_events), (Events{"a.OnDisable", "a.OnEnable", "a.Update", "a.LateUpdate"}));
}

TEST_F(LifecycleTest, DisabledComponentIsAwakeButNotStartedUntilEnabled) {
    // Created inactive so that the component can be disabled before Awake would run. Awake then
    // needs only an active object; OnEnable and Start also need the component enabled.
    GameObject& g = world.CreateGameObject("A", nullptr, false);
    Recorder& r = AddRecorder(g, "a");
    r.SetEnabled(false);
    g.SetActive(true);
    world.Step(kFrame);
    EXPECT_EQ(g_events, (Events{"a.Awake"}));
    g_events.clear();
    // The list below is unfiltered: a fixed step falls due in this second frame (2/60 s is past
    // 0.02 s), but a component not yet started gets no FixedUpdate.
    r.SetEnabled(true);
    world.Step(kFrame);
    EXPECT_EQ(g_events, (Events{"a.OnEnable", "a.Start", "a.Update", "a.LateUpdate"}));
}

TEST_F(LifecycleTest, DestroyWaitsForTheEndOfTheFrame) {
    GameObject& g = world.CreateGameObject("A");
    GameObject& child = world.CreateGameObject("B", &g.transform());
    AddRecorder(g, "a");
    AddRecorder(child, "b");
    // The Refs tell whether their objects still exist. The plain references g and child dangle
    // after the destroying Step and must not be used then.
    Ref<GameObject> ref(&g);
    Ref<GameObject> childRef(&child);
    world.Step(kFrame);
    g_events.clear();

    world.Destroy(g);
    EXPECT_TRUE(ref) << "still alive until the end of the frame";
    world.Step(kFrame);
    EXPECT_FALSE(ref);
    EXPECT_FALSE(childRef);
    // The frame still ran for it; then disable, then destroy, each in tree order.
    EXPECT_EQ(WithoutFixed(g_events), (Events{"a.Update", "b.Update", "a.LateUpdate", "b.LateUpdate", "a.OnDisable", "b.OnDisable",
                                "a.OnDestroy", "b.OnDestroy"}));
    EXPECT_EQ(world.objectCount(), 0u);
}

TEST_F(LifecycleTest, DestroyWithDelayCountsScaledTime) {
    GameObject& g = world.CreateGameObject("A");
    Ref<GameObject> ref(&g);
    world.Destroy(g, 0.5f);
    Time::timeScale = 0.5f;
    world.Run(0.9f);
    EXPECT_TRUE(ref) << "0.9 s of real time is 0.45 s of game time";
    // Adds 0.1 s of game time, reaching 0.55 s and so passing the 0.5 s delay.
    world.Run(0.2f);
    EXPECT_FALSE(ref);
}

TEST_F(LifecycleTest, DestroyImmediateEmptiesRefsAtOnce) {
    GameObject& g = world.CreateGameObject("A");
    Recorder& r = AddRecorder(g, "a");
    Ref<Recorder> cref(&r);
    world.DestroyImmediate(g);
    EXPECT_FALSE(cref);
    EXPECT_EQ(g_events, (Events{"a.Awake", "a.OnEnable", "a.OnDisable", "a.OnDestroy"}));
    world.Step(kFrame); // nothing left to call
}

TEST_F(LifecycleTest, ComponentCreatedDuringUpdateStartsNextFrame) {
    struct Spawner : Component {
        bool done = false;
        void Update() override {
            if (done) return;
            done = true;
            auto r = std::make_unique<Recorder>();
            r->label = "late";
            gameObject().AddComponent(std::move(r));
        }
    };
    GameObject& g = world.CreateGameObject("A");
    g.AddComponent<Spawner>();
    world.Step(kFrame);
    EXPECT_EQ(g_events, (Events{"late.Awake", "late.OnEnable"}));
    g_events.clear();
    world.Step(kFrame);
    // The fixed step of this frame runs before Start, so it is skipped for the newcomer.
    EXPECT_EQ(g_events, (Events{"late.Start", "late.Update", "late.LateUpdate"}));
}

TEST_F(LifecycleTest, TimeScaleZeroStopsFixedStepsButNotFrames) {
    GameObject& g = world.CreateGameObject("A");
    AddRecorder(g, "a");
    world.Step(kFrame);
    Time::timeScale = 0.0f;
    g_events.clear();
    world.Run(1.0f);
    EXPECT_EQ(std::count(g_events.begin(), g_events.end(), "a.FixedUpdate"), 0);
    EXPECT_EQ(std::count(g_events.begin(), g_events.end(), "a.Update"), 60);
    EXPECT_FLOAT_EQ(Time::deltaTime, 0.0f);
    Time::timeScale = 1.0f;
    g_events.clear();
    // One second holds 50 steps of 0.02 s. Even with the 1/60 s of the first frame added it is
    // 1.0167 s, short of a 51st step at 1.02 s.
    world.Run(1.0f);
    EXPECT_EQ(std::count(g_events.begin(), g_events.end(), "a.FixedUpdate"), 50);
}

TEST_F(LifecycleTest, CallbacksMayDestroyOtherObjectsMidFrame) {
    struct Killer : Component {
        // DestroyImmediate empties the Ref, so in the second frame the killer finds it false and
        // does not touch the freed object.
        Ref<GameObject> victim;
        void Update() override {
            if (victim) world().DestroyImmediate(*victim);
        }
    };
    GameObject& a = world.CreateGameObject("A");
    GameObject& b = world.CreateGameObject("B");
    a.AddComponent<Killer>().victim = &b;
    AddRecorder(b, "b"); // updates after the killer
    world.Step(kFrame);
    EXPECT_EQ(world.objectCount(), 1u);
    EXPECT_EQ(std::count(g_events.begin(), g_events.end(), "b.Update"), 0);
    world.Step(kFrame);
}

TEST_F(LifecycleTest, LookupsFollowTreeOrderAndActivity) {
    GameObject& root = world.CreateGameObject("Root");
    GameObject& a = world.CreateGameObject("A", &root.transform());
    GameObject& b = world.CreateGameObject("B", &root.transform(), false);
    GameObject& a1 = world.CreateGameObject("A1", &a.transform());
    // B's recorder is added before A1's, so the search that includes inactive objects tells tree
    // order from order of adding: the latter would give rb.
    Recorder& rb = AddRecorder(b, "b");
    Recorder& ra1 = AddRecorder(a1, "a1");
    EXPECT_EQ(root.GetComponentInChildren<Recorder>(), &ra1);
    EXPECT_EQ(root.GetComponentInChildren<Recorder>(true), &ra1) << "depth-first: A's subtree before B";
    EXPECT_EQ(root.GetComponentsInChildren<Recorder>().size(), 1u);
    EXPECT_EQ(root.GetComponentsInChildren<Recorder>(true).size(), 2u);
    EXPECT_EQ(world.FindObjectOfType<Recorder>(), &ra1);
    EXPECT_EQ(world.FindObjectsOfType<Recorder>(true).size(), 2u);
    EXPECT_EQ(a1.GetComponentInParent<Recorder>(), &ra1);
    EXPECT_EQ(world.Find("A1"), &a1);
    EXPECT_EQ(world.Find("Root/A/A1"), &a1);
    EXPECT_EQ(world.Find("B"), nullptr) << "inactive objects are not found by name";
    EXPECT_EQ(world.FindByPath("Root/B"), &b);
    (void)rb;
}

TEST_F(LifecycleTest, RefsToDestroyedObjectsStayEmptyWhenSlotsAreReused) {
    GameObject& a = world.CreateGameObject("A");
    Ref<GameObject> old(&a);
    world.DestroyImmediate(a);
    // The new object may take the slot that a gave up. The old Ref must neither come back to life
    // nor equal a Ref to b.
    GameObject& b = world.CreateGameObject("B");
    EXPECT_FALSE(old);
    EXPECT_TRUE(Ref<GameObject>(&b));
    EXPECT_NE(old, Ref<GameObject>(&b));
}

} // namespace

namespace {

TEST_F(LifecycleTest, AwakeMayDestroyItsOwnObjectAtOnce) {
    struct SelfDestroyer : Component {
        void Awake() override { world().DestroyImmediate(gameObject()); }
    };
    GameObject& added = world.CreateGameObject("Added");
    Ref<GameObject> addedRef(&added);
    // The object is active, so Awake runs inside AddComponent and added is already gone when the
    // call returns; only the Ref may be asked.
    added.AddComponent<SelfDestroyer>();
    EXPECT_FALSE(addedRef);

    GameObject& parent = world.CreateGameObject("Parent", nullptr, false);
    GameObject& child = world.CreateGameObject("Child", &parent.transform());
    child.AddComponent<SelfDestroyer>();
    // Added after the destroyer, so its Awake would come second during SetActive. With the object
    // destroyed in between, that call must not be made.
    AddRecorder(child, "after");
    Ref<GameObject> childRef(&child);
    parent.SetActive(true);
    EXPECT_FALSE(childRef);
    EXPECT_TRUE(std::find(g_events.begin(), g_events.end(), "after.Awake") == g_events.end());
    world.Step(kFrame);
}

TEST_F(LifecycleTest, SystemsCreatedDuringAFrameJoinSafely) {
    struct LateSystem : WorldSystem {
        explicit LateSystem(World&) {}
        int updates = 0;
        void Update(World&) override { ++updates; }
    };
    struct FirstSystem : WorldSystem {
        explicit FirstSystem(World&) {}
        void Update(World& w) override {
            // The first call creates the system while the world is going through its systems; the
            // others get the same one. Created in the first frame and updated in the second, it
            // counts 1.
            for (int i = 0; i < 4; ++i) w.GetSystem<LateSystem>();
        }
    };
    world.GetSystem<FirstSystem>();
    world.Step(kFrame);
    world.Step(kFrame);
    EXPECT_EQ(world.GetSystem<LateSystem>().updates, 1);
}

} // namespace
