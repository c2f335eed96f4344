/*
 * Exercises two bases that keep one registered instance of a component class, ComponentSingleton
 * and Immortal. A lookup returns the registered instance, else searches the scene, else creates an
 * object named after the class; a component that comes up while another is registered removes its
 * own object. Registration and quit state belong to the class and not to a world, so each test
 * gets a new World and the quit tests have classes of their own. ComponentSingleton may run Init
 * twice, by lookup and by creation hook, while Immortal runs OnInit once and marks root objects to
 * survive scene loads.
 */
#include "game/foundation/Singleton.h"

#include "engine/platform/Log.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace chiefdom;

namespace {

class SoloManager : public ComponentSingleton<SoloManager> {
public:
    int initCalls = 0;
    int updates = 0;
    void Init() override {
        ++initCalls;
        // The override hides the base version, so it must call it to keep the base set-up.
        ComponentSingleton::Init();
    }
    // Counts frames, which lets the tests show that a removed duplicate never took part in play.
    void Update() override { ++updates; }
};

// Only the quit tests use this class: its quit state lasts for the rest of the process.
class QuitManager : public ComponentSingleton<QuitManager> {};

class LastingReader : public Immortal<LastingReader> {
public:
    int onInitCalls = 0;
    void OnInit() override { ++onInitCalls; }
};

// Separate from LastingReader because CanCreate stays false after the quit call, and the tests of
// LastingReader need a lookup that can still create.
class QuitReader : public Immortal<QuitReader> {};

// Looks a manager up from its own creation hook, as managers do when the scene's objects come up together.
class EarlyCaller : public Component {
public:
    std::function<void()> onAwake;
    void Awake() override {
        // Calling an empty std::function throws, so a caller without an action is skipped.
        if (onAwake) onAwake();
    }
};

class SingletonTest : public testing::Test {
protected:
    World world;
};

TEST_F(SingletonTest, LookupCreatesANamedObjectWhenTheSceneHasNone) {
    EXPECT_FALSE(SoloManager::IsInstance()); // asking never creates
    EXPECT_EQ(world.objectCount(), 0u);

    SoloManager* first = SoloManager::instance();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(SoloManager::IsInstance());
    EXPECT_EQ(first->gameObject().name, "SoloManager");
    EXPECT_EQ(first->initCalls, 1); // its creation hook
    // Here the component registered itself in its creation hook, which also stores its object,
    // transform and id. The next test shows the case where they stay unset.
    EXPECT_EQ(first->gameObjectS(), &first->gameObject());
    EXPECT_EQ(first->transformS(), &first->transform());
    EXPECT_NE(first->InstanceID(), 0);

    EXPECT_EQ(SoloManager::instance(), first);
    EXPECT_EQ(world.objectCount(), 1u);
}

TEST_F(SingletonTest, LookupRegistersTheSceneComponentAndInitialisesItEarly) {
    // The last argument creates the objects inactive, so adding a component does not run its
    // creation hook yet. That leaves time to set onAwake and add the manager before both come up
    // together.
    GameObject& caller = world.CreateGameObject("Caller", nullptr, false);
    GameObject& holder = world.CreateGameObject("Managers", nullptr, false);
    SoloManager* seen = nullptr;
    caller.AddComponent<EarlyCaller>().onAwake = [&] { seen = SoloManager::instance(); };
    SoloManager& manager = holder.AddComponent<SoloManager>();

    world.ActivateTogether({&caller, &holder}); // the caller's creation hook runs first

    ASSERT_EQ(seen, &manager);
    EXPECT_EQ(world.objectCount(), 2u);
    // Once by the lookup, once by its own creation hook (which then finds itself registered).
    EXPECT_EQ(manager.initCalls, 2);
    // Registered by the lookup: nothing was cached.
    EXPECT_EQ(manager.gameObjectS(), nullptr);
    EXPECT_EQ(manager.transformS(), nullptr);
    EXPECT_EQ(manager.InstanceID(), 0);
}

TEST_F(SingletonTest, ASecondManagerRemovesItsObjectDuringItsCreationHook) {
    SoloManager& first = world.CreateGameObject("First").AddComponent<SoloManager>();
    GameObject& other = world.CreateGameObject("Second");
    GameObject& otherChild = world.CreateGameObject("Child", &other.transform());
    SoloManager& second = other.AddComponent<SoloManager>();
    // The object is switched off at once but destroyed no earlier than the next step, so the
    // references to it can still be read here. The Ref shows afterwards that it is gone.
    Ref<GameObject> otherRef(&other);

    // Gone for play at once: inactive, unreachable by lookups, never updated.
    EXPECT_FALSE(other.activeInHierarchy());
    EXPECT_FALSE(otherChild.activeInHierarchy());
    EXPECT_EQ(world.FindObjectsOfType<SoloManager>().size(), 1u);
    EXPECT_EQ(SoloManager::instance(), &first);
    EXPECT_EQ(second.gameObjectS(), nullptr);

    world.Step(1.0f / 60.0f);
    EXPECT_FALSE(otherRef.alive());
    EXPECT_EQ(SoloManager::instance(), &first);
    EXPECT_EQ(first.updates, 1);
}

TEST_F(SingletonTest, DuplicatesInOneSceneLoadLeaveTheFirst) {
    GameObject& a = world.CreateGameObject("A", nullptr, false);
    GameObject& b = world.CreateGameObject("B", nullptr, false);
    SoloManager& first = a.AddComponent<SoloManager>();
    SoloManager& second = b.AddComponent<SoloManager>();
    // Activation follows the order of the list: A registers first, then B finds it there and
    // removes itself.
    world.ActivateTogether({&a, &b});
    EXPECT_EQ(SoloManager::instance(), &first);
    EXPECT_FALSE(b.activeInHierarchy());
    EXPECT_EQ(second.updates, 0);
    world.Step(1.0f / 60.0f);
    EXPECT_EQ(world.objectCount(), 1u);
}

TEST_F(SingletonTest, DestroyingTheManagerClearsTheRegistration) {
    SoloManager* first = SoloManager::instance();
    ASSERT_NE(first, nullptr);
    // Destroy takes effect during the step, and the destruction is what clears the registration.
    world.Destroy(first->gameObject());
    world.Step(1.0f / 60.0f);
    EXPECT_FALSE(SoloManager::IsInstance());

    // The next lookup searches again and, finding nothing, makes a bare one.
    SoloManager* next = SoloManager::instance();
    ASSERT_NE(next, nullptr);
    // A count of 1 shows that this is a new component. Comparing it with the old pointer would
    // prove nothing, as the memory may be reused.
    EXPECT_EQ(next->initCalls, 1);
}

TEST_F(SingletonTest, BaseLoadRunsTheActionAtOnce) {
    SoloManager* manager = SoloManager::instance();
    ASSERT_NE(manager, nullptr);
    int runs = 0;
    // The action has run before Load returns, with no step in between.
    manager->Load([&] { ++runs; });
    EXPECT_EQ(runs, 1);
    manager->Load(nullptr); // no action: nothing to run
}

TEST_F(SingletonTest, AfterQuitALookupFindsSurvivorsButCreatesNothing) {
    QuitManager& survivor = world.CreateGameObject("Survivor").AddComponent<QuitManager>();
    ASSERT_EQ(QuitManager::instance(), &survivor);

    // Quitting drops the registration and bars creation but not the search, so a lookup can still
    // find a manager that is in the scene.
    QuitManager::OnApplicationQuit();
    EXPECT_FALSE(QuitManager::CanCreate());
    EXPECT_FALSE(QuitManager::IsInstance());
    EXPECT_EQ(QuitManager::instance(), &survivor); // found again by the search

    // Destroyed at once and not with the next step, so the following lookup finds no survivor to
    // return.
    world.DestroyImmediate(survivor.gameObject());
    // The capture has to exist before the lookup that logs the error.
    LogCapture log;
    EXPECT_EQ(QuitManager::instance(), nullptr);
    EXPECT_TRUE(log.Contains("ComponentSingleton Instance Init ERROR - QuitManager"));
    EXPECT_EQ(world.objectCount(), 0u);
}

TEST_F(SingletonTest, ImmortalRootSurvivesSceneLoadsAndInitialisesOnce) {
    // The scene is empty, so the lookup makes a root object, and a root can be marked to survive
    // scene loads.
    LastingReader* reader = LastingReader::instance();
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->gameObject().name, "LastingReader");
    EXPECT_TRUE(IsDontDestroyOnLoad(reader->gameObject()));
    EXPECT_EQ(reader->onInitCalls, 1);
    EXPECT_NE(reader->InstanceID(), 0);
    EXPECT_EQ(LastingReader::instance(), reader);
    EXPECT_EQ(reader->onInitCalls, 1);

    // A second one removes itself.
    GameObject& other = world.CreateGameObject("Other");
    LastingReader& duplicate = other.AddComponent<LastingReader>();
    EXPECT_FALSE(other.activeInHierarchy());
    // The duplicate is turned away before its OnInit, so its set-up cannot run over that of the
    // first.
    EXPECT_EQ(duplicate.onInitCalls, 0);
    EXPECT_EQ(LastingReader::instance(), reader);
}

TEST_F(SingletonTest, ImmortalUnderAParentIsNotMarkedToSurvive) {
    GameObject& parent = world.CreateGameObject("Parent");
    // It registers like any other, but it sits under a parent and shares that object's fate, so it
    // is not marked.
    LastingReader& reader = world.CreateGameObject("Reader", &parent.transform()).AddComponent<LastingReader>();
    EXPECT_EQ(LastingReader::instance(), &reader);
    EXPECT_FALSE(IsDontDestroyOnLoad(reader.gameObject()));
}

TEST_F(SingletonTest, ImmortalFoundBeforeItsCreationHookStillGetsItsSetUp) {
    GameObject& caller = world.CreateGameObject("Caller", nullptr, false);
    GameObject& holder = world.CreateGameObject("Reader", nullptr, false);
    LastingReader* seen = nullptr;
    caller.AddComponent<EarlyCaller>().onAwake = [&] { seen = LastingReader::instance(); };
    LastingReader& reader = holder.AddComponent<LastingReader>();
    world.ActivateTogether({&caller, &holder});
    ASSERT_EQ(seen, &reader);
    // The lookup comes before the reader's own hook, yet the set-up runs once in total, where
    // SoloManager in the same situation counts two. The object still gets its mark.
    EXPECT_EQ(reader.onInitCalls, 1);
    EXPECT_TRUE(IsDontDestroyOnLoad(holder));
}

TEST_F(SingletonTest, ImmortalQuitKeepsTheRegistrationButStopsCreation) {
    QuitReader* reader = &world.CreateGameObject("Reader").AddComponent<QuitReader>();
    ASSERT_EQ(QuitReader::instance(), reader);
    QuitReader::OnApplicationQuit();
    EXPECT_FALSE(QuitReader::CanCreate());
    // Unlike ComponentSingleton, the quit call leaves the instance registered, so this lookup
    // needs no search.
    EXPECT_TRUE(QuitReader::IsInstance());
    EXPECT_EQ(QuitReader::instance(), reader);

    world.DestroyImmediate(reader->gameObject()); // Immortal has no destruction handler; its handle dies
    LogCapture log;
    EXPECT_EQ(QuitReader::instance(), nullptr);
    EXPECT_TRUE(log.Contains("Immortal Instance Init ERROR - QuitReader"));
}

} // namespace
