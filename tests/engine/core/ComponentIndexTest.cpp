// What the world keeps so that lookups and frame passes cost little: casts by class index, the lists of
// components that override a frame callback, components by class, and what components keep of their
// parents. Each must answer exactly as a search through everything would.
#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace chiefdom;

namespace {

constexpr float kFrame = 1.0f / 60.0f;
std::vector<std::string> g_calls;

struct Listener {
    virtual ~Listener() = default;
    virtual std::string Heard() const = 0;
};

// Updates, and lists itself; the interface sits second, so casting to it moves the pointer.
class Ticker : public Component, public Listener {
public:
    std::string label;
    void Update() override { g_calls.push_back(label); }
    std::string Heard() const override { return label; }
};

// Overrides nothing of the frame: the passes never visit it.
class Quiet : public Component {};

// Overrides Update where outside code cannot name it.
class Hidden : public Component {
public:
    std::string label;

protected:
    void Update() override { g_calls.push_back(label); }
};

// Inherits its Update.
class LateTicker : public Ticker {
public:
    void LateUpdate() override { g_calls.push_back(label + ".late"); }
};

// Turns another component on or off from inside the Update pass.
class Switcher : public Component {
public:
    Component* other = nullptr;
    bool on = true;
    void Update() override {
        g_calls.push_back("switch");
        if (other) other->SetEnabled(on);
    }
};

class ComponentIndexTest : public testing::Test {
protected:
    void SetUp() override { g_calls.clear(); }
    World world;
};

Ticker& AddTicker(GameObject& g, const std::string& label) {
    Ticker& t = g.AddComponent<Ticker>();
    t.label = label;
    return t;
}

TEST_F(ComponentIndexTest, LookupsByTypeCastAsTheLanguageDoes) {
    GameObject& g = world.CreateGameObject("G");
    g.AddComponent<Quiet>();
    LateTicker& late = g.AddComponent<LateTicker>();
    late.label = "late";
    // The same lookups twice: the first fills the tables, the second reads them.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(g.GetComponent<LateTicker>(), &late);
        EXPECT_EQ(g.GetComponent<Ticker>(), &late) << "a base class finds the derived component";
        Listener* listener = g.GetComponent<Listener>();
        ASSERT_NE(listener, nullptr) << "an interface beside Component";
        EXPECT_EQ(listener, static_cast<Listener*>(&late)) << "the pointer is the interface's own";
        EXPECT_EQ(listener->Heard(), "late");
        EXPECT_EQ(g.GetComponent<Hidden>(), nullptr);
        EXPECT_EQ(g.GetComponents<Component>().size(), 3u) << "the transform, Quiet and LateTicker";
        EXPECT_NE(g.GetComponent<Transform>(), nullptr);
    }
    // A class first met through the untyped path (as templates add components) casts the same.
    g.AddComponent(std::make_unique<Hidden>());
    EXPECT_NE(g.GetComponent<Hidden>(), nullptr);
    EXPECT_EQ(g.GetComponents<Ticker>().size(), 1u);
}

TEST_F(ComponentIndexTest, FindObjectsOfTypeKeepsTheOrderComponentsWereAddedInAcrossClasses) {
    GameObject& a = world.CreateGameObject("A");
    GameObject& b = world.CreateGameObject("B");
    GameObject& off = world.CreateGameObject("Off", nullptr, false);
    AddTicker(b, "1");
    a.AddComponent<LateTicker>().label = "2";
    AddTicker(off, "hidden");
    AddTicker(a, "3");
    b.AddComponent<LateTicker>().label = "4";

    std::vector<std::string> found;
    for (Ticker* t : world.FindObjectsOfType<Ticker>()) found.push_back(t->label);
    EXPECT_EQ(found, (std::vector<std::string>{"1", "2", "3", "4"}));
    found.clear();
    for (Ticker* t : world.FindObjectsOfType<Ticker>(true)) found.push_back(t->label);
    EXPECT_EQ(found, (std::vector<std::string>{"1", "2", "hidden", "3", "4"}));
    EXPECT_EQ(world.FindObjectOfType<Ticker>()->label, "1");
    EXPECT_EQ(world.FindObjectOfType<LateTicker>()->label, "2");
    EXPECT_EQ(world.FindObjectsOfType<Listener>().size(), 4u);

    // Destroyed components leave the lists at once; the first found moves on.
    world.DestroyImmediate(*b.GetComponent<Ticker>());
    EXPECT_EQ(world.FindObjectOfType<Ticker>()->label, "2");
    world.Step(kFrame);
    EXPECT_EQ(world.FindObjectsOfType<Ticker>().size(), 3u);
    EXPECT_EQ(world.FindObjectOfType<Quiet>(), nullptr);
}

TEST_F(ComponentIndexTest, FramePassesVisitOnlyComponentsThatOverrideTheirCallback) {
    for (int i = 0; i < 50; ++i) world.CreateGameObject("Q").AddComponent<Quiet>();
    GameObject& g = world.CreateGameObject("G");
    AddTicker(g, "t");
    g.AddComponent<Hidden>().label = "hidden";
    g.AddComponent<LateTicker>().label = "lt";
    world.Step(kFrame);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"t", "hidden", "lt", "lt.late"}));
    // Three updates and one late update; the fifty quiet components were not visited.
    EXPECT_EQ(world.frameStats().updates, 4u);
    EXPECT_LE(world.frameStats().listed, 4u);
}

// The Update pass runs in the order components were added, whatever order they were enabled in; one
// turned on during the pass is updated in that pass only if it comes after the one running.
TEST_F(ComponentIndexTest, EnablingDuringThePassKeepsTheOrderComponentsWereAddedIn) {
    struct Case {
        const char* name;
        bool switcherFirst;
        std::vector<std::string> secondFrame;
    };
    const Case cases[] = {
        {"later one turned back on is updated in the same pass", true, {"switch", "b"}},
        {"earlier one turned back on waits for the next pass", false, {"switch"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World w;
        g_calls.clear();
        GameObject& g = w.CreateGameObject("G");
        Switcher* sw = nullptr;
        if (c.switcherFirst) sw = &g.AddComponent<Switcher>();
        Ticker& b = AddTicker(g, "b");
        if (!c.switcherFirst) sw = &g.AddComponent<Switcher>();
        sw->other = &b;
        w.Step(kFrame); // both started and updated
        // Turned back on while its place in the list is still kept...
        b.SetEnabled(false);
        w.Step(kFrame);
        g_calls.clear();
        b.SetEnabled(false);
        w.Step(kFrame);
        EXPECT_EQ(g_calls, c.secondFrame);
        // ...and after the list dropped it (many components left it at once).
        b.SetEnabled(false);
        sw->on = false;
        for (int i = 0; i < 40; ++i) w.CreateGameObject("X").AddComponent<Ticker>().SetEnabled(false);
        w.Step(kFrame);
        sw->on = true;
        g_calls.clear();
        w.Step(kFrame);
        EXPECT_EQ(g_calls, c.secondFrame);
        g_calls.clear();
        w.Step(kFrame);
        EXPECT_EQ(g_calls, c.switcherFirst ? (std::vector<std::string>{"switch", "b"})
                                           : (std::vector<std::string>{"b", "switch"}))
            << "in the order they were added";
    }
}

TEST_F(ComponentIndexTest, DisabledAndInactiveComponentsLeaveThePassesAndComeBackInOrder) {
    GameObject& a = world.CreateGameObject("A");
    GameObject& b = world.CreateGameObject("B");
    Ticker& first = AddTicker(a, "first");
    AddTicker(b, "second");
    Ticker& third = AddTicker(a, "third");
    world.Step(kFrame);
    g_calls.clear();

    first.SetEnabled(false);
    b.SetActive(false);
    world.Step(kFrame);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"third"}));
    g_calls.clear();

    b.SetActive(true);
    first.SetEnabled(true);
    world.Step(kFrame);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"first", "second", "third"}));
    g_calls.clear();

    world.Destroy(third);
    world.Step(kFrame); // destroyed at the end of this frame
    g_calls.clear();
    world.Step(kFrame);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"first", "second"}));
}

TEST_F(ComponentIndexTest, AColliderFindsItsBodyAgainAfterTheHierarchyChanges) {
    GameObject& body = world.CreateGameObject("Body");
    GameObject& part = world.CreateGameObject("Part", &body.transform());
    GameObject& leaf = world.CreateGameObject("Leaf", &part.transform());
    SphereCollider& c = leaf.AddComponent<SphereCollider>();
    EXPECT_EQ(c.attachedRigidbody(), nullptr);

    Rigidbody& rb = body.AddComponent<Rigidbody>();
    EXPECT_EQ(c.attachedRigidbody(), &rb) << "a body added above";

    GameObject& other = world.CreateGameObject("Other");
    Rigidbody& otherBody = other.AddComponent<Rigidbody>();
    part.transform().SetParent(&other.transform());
    EXPECT_EQ(c.attachedRigidbody(), &otherBody) << "a parent moved under another body";

    world.DestroyImmediate(otherBody);
    EXPECT_EQ(c.attachedRigidbody(), nullptr) << "the body removed";

    Rigidbody& own = leaf.AddComponent<Rigidbody>();
    EXPECT_EQ(c.attachedRigidbody(), &own) << "its own body comes first";
}

TEST_F(ComponentIndexTest, InterfaceObjectsFindTheirCanvasAgainAfterTheHierarchyChanges) {
    GameObject& rootA = world.CreateGameObject("CanvasA");
    rootA.AddComponent<RectTransform>();
    Canvas& canvasA = rootA.AddComponent<Canvas>();
    canvasA.renderMode = RenderMode::ScreenSpaceOverlay;
    GameObject& rootB = world.CreateGameObject("CanvasB");
    rootB.AddComponent<RectTransform>();
    Canvas& canvasB = rootB.AddComponent<Canvas>();
    canvasB.renderMode = RenderMode::ScreenSpaceOverlay;

    GameObject& panel = world.CreateGameObject("Panel", &rootA.transform());
    RectTransform& panelRect = panel.AddComponent<RectTransform>();
    GameObject& icon = world.CreateGameObject("Icon", &panel.transform());
    RectTransform& iconRect = icon.AddComponent<RectTransform>();
    Image& image = icon.AddComponent<Image>();

    EXPECT_EQ(image.canvas(), &canvasA);
    EXPECT_EQ(iconRect.canvas(), &canvasA);
    EXPECT_EQ(iconRect.parentRectTransform(), &panelRect);
    EXPECT_EQ(image.rectTransform(), &iconRect);

    panel.transform().SetParent(&rootB.transform());
    EXPECT_EQ(image.canvas(), &canvasB);
    EXPECT_EQ(iconRect.canvas(), &canvasB);

    Canvas& nested = panel.AddComponent<Canvas>();
    EXPECT_EQ(image.canvas(), &nested) << "a canvas added on the way up";
    EXPECT_FALSE(nested.isRootCanvas());
    EXPECT_EQ(nested.rootCanvas(), &canvasB);

    icon.transform().SetParent(nullptr);
    EXPECT_EQ(image.canvas(), nullptr);
    EXPECT_EQ(iconRect.parentRectTransform(), nullptr);
}

TEST_F(ComponentIndexTest, WorldPosesFollowEveryChangeUpTheChain) {
    GameObject& a = world.CreateGameObject("A");
    GameObject& b = world.CreateGameObject("B", &a.transform());
    GameObject& c = world.CreateGameObject("C", &b.transform());
    c.transform().SetLocalPosition({1, 0, 0});
    EXPECT_EQ(c.transform().position(), Vector3(1, 0, 0));

    struct Step {
        const char* what;
        std::function<void()> change;
        Vector3 expected;
    };
    const Step steps[] = {
        {"the root moves", [&] { a.transform().SetPosition({0, 0, 5}); }, {1, 0, 5}},
        {"the middle turns", [&] { b.transform().SetLocalEulerAngles({0, 90, 0}); }, {0, 0, 4}},
        {"the middle grows", [&] { b.transform().SetLocalScale({2, 2, 2}); }, {0, 0, 3}},
        {"the leaf moves", [&] { c.transform().SetLocalPosition({0, 0, 1}); }, {2, 0, 5}},
        {"the middle is taken out, keeping the leaf where it is",
         [&] { b.transform().SetParent(nullptr, true); }, {2, 0, 5}},
        {"the old root moves: nothing follows", [&] { a.transform().SetPosition({9, 9, 9}); }, {2, 0, 5}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.change();
        const Vector3 p = c.transform().position();
        EXPECT_NEAR(p.x, s.expected.x, 1e-4f);
        EXPECT_NEAR(p.y, s.expected.y, 1e-4f);
        EXPECT_NEAR(p.z, s.expected.z, 1e-4f);
        // Asked twice (the second answer from what was kept), the same bits.
        const Vector3 again = c.transform().position();
        EXPECT_EQ(std::memcmp(&p, &again, sizeof(p)), 0);
        const Quaternion r1 = c.transform().rotation(), r2 = c.transform().rotation();
        EXPECT_EQ(std::memcmp(&r1, &r2, sizeof(r1)), 0);
    }
}

TEST_F(ComponentIndexTest, AChildLeftOverByADestroyedParentStandsWhereItWas) {
    GameObject& parent = world.CreateGameObject("Parent");
    parent.transform().SetPosition({3, 0, 0});
    GameObject& stray = world.CreateGameObject("Stray");
    stray.transform().SetLocalPosition({1, 0, 0});
    GameObject& kid = world.CreateGameObject("Kid", &stray.transform());
    kid.transform().SetLocalPosition({0, 1, 0});

    // A destroy callback parents an outside object here; it survives as a root.
    struct Adopter : Component {
        Transform* adopt = nullptr;
        Transform* watch = nullptr;
        Vector3 seen{0.0f};
        void OnDestroy() override {
            adopt->SetParent(&transform(), false);
            seen = watch->position();
        }
    };
    Adopter& adopter = parent.AddComponent<Adopter>();
    adopter.adopt = &stray.transform();
    adopter.watch = &kid.transform();
    world.DestroyImmediate(parent);
    EXPECT_EQ(stray.transform().parent(), nullptr);
    EXPECT_EQ(kid.transform().position(), Vector3(1, 1, 0)) << "under the new root again, not where it was seen";
}

} // namespace
