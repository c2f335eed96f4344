/*
 * Builds objects from template and scene files in the test data and checks the tree, the resolved
 * references and the exact faults logged. Small components defined here expose their fields
 * through Reflect; Resources::Load gives a PrefabRef, and Instantiate or TemplateBuilder turns it
 * into objects whose fields are filled from the JSON. A large part guards repeated builds of a
 * cached template, which must match a plain read of the same tree even after the reader, the cache
 * or the world has changed. The asset root, the resource cache and two globals here are shared
 * between tests and have to be set back.
 */
#include "engine/assets/Serialize.h"
#include "engine/assets/Template.h"
#include "engine/platform/Log.h"
#include "support/ObjectTreeJson.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace chiefdom;

namespace chiefdom {
// The gap between 0 and 5 lets tests tell a listed value from a mere in-range one: 3 lies between
// them and is still refused as no member.
enum class TestKind : std::int32_t { Light = 0, Heavy = 5 };
template <>
struct EnumTraits<TestKind> {
    // Pairs values with the names a template may write. Medium is not listed and is logged as a
    // fault, while the save record below writes Heavy as the number 5.
    static constexpr EnumEntry<TestKind> entries[] = {{TestKind::Light, "Light"}, {TestKind::Heavy, "Heavy"}};
};

// Serves both as an object nested in a component and as a save record of its own. The default hp
// of 10 shows in tests where a file leaves the field out.
struct TestInfo {
    int hp = 10;
    std::vector<TestKind> kinds;
    template <class V>
    void Reflect(V& v) {
        // The order of these calls is the order in which fields are written, hence
        // {"hp":3,"kinds":[5]}.
        v("hp", hp);
        v("kinds", kinds);
    }
};

// Gets one entry for each TestHolder that awakes. It is global because Awake has no way to reach
// the fixture, so SetUp must empty it.
std::vector<std::string> g_awakeSaw;

// The target for component references and overrides. Its defaults differ from what the Warrior
// template gives, 9 and Heavy, so a value that was not applied shows up.
class TestPart : public Component {
public:
    int power = 1;
    TestKind kind = TestKind::Light;
    template <class V>
    void Reflect(V& v) {
        v("power", power);
        v("kind", kind);
    }
};

// Gathers the kinds of field a reader has to decode: a number, references to a transform, a
// component and an object, a template path, a nested struct, a colour and a list of vectors.
class TestHolder : public Component {
public:
    float speed = 1.0f;
    Ref<Transform> hand;
    // Written as an object path like hand, but the named object must also hold a TestPart; if it
    // does not, the fault says the object lacks the component.
    Ref<TestPart> handPart;
    Ref<GameObject> self;
    PrefabRef projectile;
    TestInfo info;
    Color tint;
    std::vector<Vector3> offsets;
    template <class V>
    void Reflect(V& v) {
        v("speed", speed);
        v("hand", hand);
        v("handPart", handPart);
        v("self", self);
        v("projectile", projectile);
        v("info", info);
        v("tint", tint);
        v("offsets", offsets);
    }
    void Awake() override {
        // Scene objects are all active before the first Awake, wherever they stand in the file.
        g_awakeSaw.push_back(world().FindObjectOfType<TestPart>() ? "part" : "none");
    }
};

// Names its fields in an order that code chooses, so that a later build may ask for other fields than the
// first did: 0 "a" then "b", 1 "b" then "a", 2 "a", "b" and "extra".
int g_moodyOrder = 0;

class TestMoody : public Component {
public:
    int a = 0;
    Vector3 b{9.0f, 9.0f, 9.0f}; // an object form keeps what it does not name
    int extra = 0;
    template <class V>
    void Reflect(V& v) {
        if (g_moodyOrder == 1) {
            v("b", b);
            v("a", a);
        } else {
            v("a", a);
            v("b", b);
        }
        // Under orders 0 and 1 nobody asks for this field, and a field in the file that nobody
        // asks for is reported as unknown. Switching to or from 2 can therefore change the log as
        // well as the values.
        if (g_moodyOrder == 2) v("extra", extra);
    }
};

struct TestKit {
    PrefabRef spare;
    int count = 1;
    template <class V>
    void Reflect(V& v) {
        v("spare", spare);
        v("count", count);
    }
};

// Holds template paths below the top level, once in a struct and once in a list, so a test can see
// whether both are looked up again after the cache is cleared.
class TestArmoury : public Component {
public:
    TestKit kit;
    std::vector<PrefabRef> spares;
    template <class V>
    void Reflect(V& v) {
        v("kit", kit);
        v("spares", spares);
    }
};

// A handle to a part, kept inside an object the reader decodes whole.
struct TestGrip {
    Ref<TestPart> part;
    int strength = 1;
    template <class V>
    void Reflect(V& v) {
        v("part", part);
        v("strength", strength);
    }
};

// Keeps the handle one level down, inside grip, so that it is reached only by decoding the whole
// object around it.
class TestKeeper : public Component {
public:
    TestGrip grip;
    template <class V>
    void Reflect(V& v) {
        v("grip", grip);
    }
};

CHIEFDOM_COMPONENT(TestPart);
CHIEFDOM_COMPONENT(TestKeeper);
CHIEFDOM_COMPONENT(TestHolder);
CHIEFDOM_COMPONENT(TestMoody);
CHIEFDOM_COMPONENT(TestArmoury);
} // namespace chiefdom

namespace {

struct TemplateTest : testing::Test {
    void SetUp() override {
        // The tests use their own asset folder with deliberately broken files; TearDown puts the
        // shipped folder back for whatever runs next in the process.
        Assets::SetRoot(std::string(CHIEFDOM_TEST_DATA) + "/assets");
        g_awakeSaw.clear();
    }
    void TearDown() override { Assets::SetRoot(CHIEFDOM_ASSET_DIR); }
    World world;
};

TEST_F(TemplateTest, BuildsTheTreeWithFieldsNestedTemplatesAndReferences) {
    LogCapture log;
    PrefabRef prefab = Resources::Load("Test/Warrior");
    ASSERT_TRUE(prefab);
    GameObject* g = Instantiate(prefab, Vector3(10, 0, 0), Quat::identity);
    ASSERT_NE(g, nullptr);
    // The message after << is evaluated only when the check fails, that is when there is a line,
    // so front() is not called on an empty list.
    EXPECT_TRUE(log.lines().empty()) << log.lines().front().text;
    EXPECT_EQ(g->name, "Warrior(Clone)");
    EXPECT_EQ(g->tag, "Enemy");
    EXPECT_EQ(g->layer, 9);
    EXPECT_TRUE(g->activeInHierarchy());

    auto* body = g->GetComponent<TestHolder>();
    ASSERT_NE(body, nullptr);
    EXPECT_FLOAT_EQ(body->speed, 2.5f);
    ASSERT_TRUE(body->hand);
    EXPECT_EQ(body->hand->gameObject().name, "Hand");
    EXPECT_NEAR(body->hand->position().z, -0.5f, 1e-4f) << "Body is turned 90 degrees";
    ASSERT_TRUE(body->handPart);
    // TestPart starts with power 1, so 9 can only have come from a file.
    EXPECT_EQ(body->handPart->power, 9) << "the override on the nested template applies";
    EXPECT_EQ(body->handPart->kind, TestKind::Heavy);
    EXPECT_EQ(body->handPart->gameObject().tag, "Weapon");
    EXPECT_EQ(body->self.get(), g);
    EXPECT_EQ(body->projectile.path(), "Test/Weapon");
    EXPECT_EQ(body->info.hp, 40);
    EXPECT_EQ(body->info.kinds, (std::vector<TestKind>{TestKind::Light, TestKind::Heavy}));
    // An alpha byte of 80 hex is 128, and the colour holds it as a fraction of 255, about 0.502.
    EXPECT_FLOAT_EQ(body->tint.a, 128 / 255.0f);
    ASSERT_EQ(body->offsets.size(), 2u);
    EXPECT_EQ(body->offsets[1], Vector3(1, 0, 0));

    Transform* hidden = g->transform().Find("Hidden");
    ASSERT_NE(hidden, nullptr);
    EXPECT_FALSE(hidden->gameObject().activeInHierarchy());
    // Find reaches inactive children as well, but an object that is not active in the hierarchy
    // has not had Awake called on its components.
    EXPECT_FALSE(hidden->gameObject().GetComponent<TestPart>()->awoken());
}

TEST_F(TemplateTest, BadContentIsLoggedWithFileAndPathAndLoadingGoesOn) {
    LogCapture log;
    GameObject* g = Instantiate(Resources::Load("Test/Broken"));
    ASSERT_NE(g, nullptr) << "what can be built is built";
    // These are fragments, matched anywhere in the log and in any order; the next test pins down
    // full wording and order.
    const char* expected[] = {
        "Broken.json: /components/0: unknown component type 'NoSuchComponent'",
        "Broken.json: /components/1/speed: expected a number",
        "Broken.json: /components/1/info/kinds/1: 'Gigantic' is not a member",
        "Broken.json: /components/1: unknown field 'unknownField'",
        "Broken.json: /children/0: unknown object key 'wrongKey'",
        "Broken.json: /components/1/hand: reference '@Missing/Child' names no object",
    };
    for (const char* e : expected) EXPECT_TRUE(log.Contains(e)) << e;
    auto* body = g->GetComponent<TestHolder>();
    ASSERT_NE(body, nullptr);
    EXPECT_FLOAT_EQ(body->speed, 1.0f) << "a bad value keeps the default";
    // One bad entry does not cost its neighbours: kinds/1 in this same object was refused, yet hp
    // is the file's 5 and not the default 10.
    EXPECT_EQ(body->info.hp, 5);
    EXPECT_EQ(g->transform().childCount(), 1);
}

// Every kind of fault in one file, in the order the builder meets them, each naming the file and the place;
// a later instantiation of the same template says it all again, word for word, and builds the same.
TEST_F(TemplateTest, EveryFaultIsLoggedInOrderOnTheFirstAndOnALaterInstantiation) {
    // The order shows how a build proceeds. Unknown fields of a component come after the faults in
    // its known ones, and references come last: /components/0/hand stands after /children/6,
    // because any object may be its target and the tree must be complete first. A nested template
    // settles its own references before the outer overrides apply, so Broken.json's hand fault
    // precedes the override on /children/6.
    const std::vector<std::string> expected = {
        "BrokenEverywhere.json: /: unknown object key 'colour'",
        "BrokenEverywhere.json: /active: expected true or false",
        "BrokenEverywhere.json: /tag: expected a text",
        "BrokenEverywhere.json: /layer: no layer named 'NoSuchLayer'",
        "BrokenEverywhere.json: /position: expected 3 numbers",
        "BrokenEverywhere.json: /scale: expected an array of 3 numbers",
        "BrokenEverywhere.json: /components/0/speed: expected a number, found \"fast\"",
        "BrokenEverywhere.json: /components/0/self: expected a reference \"@path\" inside the template, or null",
        "BrokenEverywhere.json: /components/0/projectile: template 'Test/NoSuchWeapon' not found",
        "BrokenEverywhere.json: /components/0/info/hp: expected a whole number, found \"many\"",
        "BrokenEverywhere.json: /components/0/info/kinds/1: 3 is not a member of the enumeration",
        "BrokenEverywhere.json: /components/0/info: unknown field 'extra'",
        "BrokenEverywhere.json: /components/0/tint: expected a colour as #RRGGBB or #RRGGBBAA",
        "BrokenEverywhere.json: /components/0/offsets/1: expected 3 numbers",
        "BrokenEverywhere.json: /components/0: unknown field 'bogus'",
        "BrokenEverywhere.json: /components/1: a component needs a \"type\"",
        "BrokenEverywhere.json: /components/2: a component needs a \"type\"",
        "BrokenEverywhere.json: /components/3: unknown component type 'NoSuchComponent'",
        "BrokenEverywhere.json: /components/4/power: expected a whole number, found 1.5",
        "BrokenEverywhere.json: /components/4/kind: 'Medium' is not a member of the enumeration",
        "BrokenEverywhere.json: /children/0/template/active: expected true or false",
        "BrokenEverywhere.json: /children/0/overrides/Blade:TestPart: no child 'Blade' to override",
        "BrokenEverywhere.json: /children/0/overrides/Other: object 'Spear' has no component 'Other' to override",
        "BrokenEverywhere.json: /children/0/overrides/TestHolder: object 'Spear' has no component 'TestHolder' to override",
        "BrokenEverywhere.json: /children/0/overrides/TestPart/power: expected a whole number, found \"nine\"",
        "BrokenEverywhere.json: /children/0/overrides/TestPart: unknown field 'zap'",
        "BrokenEverywhere.json: /children/1/template: template 'Test/Missing' not found",
        "BrokenEverywhere.json: /children/2/template: expected a template path",
        "BrokenEverywhere.json: /children/3/name: expected a text",
        "BrokenEverywhere.json: /children/3/layer: 99999999999 is out of range (-2147483648 to 2147483647)",
        "BrokenEverywhere.json: /children/3/components: expected a list of components",
        "BrokenEverywhere.json: /children/3/children: expected a list of objects",
        "BrokenEverywhere.json: /children/4/overrides: expected an object of \"[path:]Type\" keys",
        "BrokenEverywhere.json: /children/5: expected an object",
        "Broken.json: /components/0: unknown component type 'NoSuchComponent'",
        "Broken.json: /components/1/speed: expected a number, found \"fast\"",
        "Broken.json: /components/1/info/kinds/1: 'Gigantic' is not a member of the enumeration",
        "Broken.json: /components/1: unknown field 'unknownField'",
        "Broken.json: /children/0: unknown object key 'wrongKey'",
        "Broken.json: /components/1/hand: reference '@Missing/Child' names no object in the template",
        "BrokenEverywhere.json: /children/6/overrides/TestHolder/speed: expected a number, found true",
        "BrokenEverywhere.json: /components/0/hand: reference '@Nowhere' names no object in the template",
        "BrokenEverywhere.json: /components/0/handPart: object '@Plain' lacks the component this field needs",
    };
    // Loads and builds under a capture of its own, so each list holds one build only. The second
    // call gets the template from the cache, and both trees stay in the world for the comparison
    // at the end.
    auto build = [&](std::vector<std::string>& lines) {
        LogCapture log;
        GameObject* g = Instantiate(Resources::Load("Test/BrokenEverywhere"));
        for (const LogLine& l : log.lines()) {
            const size_t at = l.text.find("BrokenEverywhere.json");
            const size_t other = l.text.find("Broken.json");
            // Cuts off whatever precedes the file name. npos is the largest size_t, so min picks
            // the name that was found; if neither was, the line is kept whole from 0.
            // "Broken.json" does not match inside "BrokenEverywhere.json", so the two searches do
            // not mix.
            lines.push_back(l.text.substr(std::min(at, other) == std::string::npos ? 0 : std::min(at, other)));
        }
        return g;
    };
    std::vector<std::string> first, later;
    GameObject* a = build(first);
    GameObject* b = build(later);
    ASSERT_NE(a, nullptr) << "what can be built is built";
    ASSERT_NE(b, nullptr);
    // The faults name children 0 to 6. Numbers 1 and 2 give no usable template and 5 is not an
    // object, which leaves 0, 3, 4 and 6.
    EXPECT_EQ(a->transform().childCount(), 4) << "the children that are not objects or name no template are left out";
    EXPECT_EQ(first, expected);
    EXPECT_EQ(later, first);
    EXPECT_EQ(testing_support::DescribeTree(*a).dump(1), testing_support::DescribeTree(*b).dump(1));
}

// Equality covers the log as well as the tree, so two builds that give the same objects but report
// different faults are not equal.
struct BuiltTree {
    std::string tree;
    std::vector<std::string> log;
    bool operator==(const BuiltTree&) const = default;
};

// A cached template builds through what its first build decoded; `plain` reads a copy of its tree, which
// nothing was decoded from.
BuiltTree BuildAndDescribe(World& world, const PrefabRef& prefab, bool plain = false) {
    BuiltTree out;
    LogCapture log;
    TemplateBuilder builder(world);
    // Both ways pass the same last arguments, so a difference in the result can only come from
    // reading the raw tree instead of the cached template.
    GameObject* g = plain ? builder.BuildJson(prefab.get()->root, prefab.get()->file, nullptr, true)
                          : builder.Build(*prefab.get(), nullptr, true);
    if (g) {
        // The description has to be taken before the object is destroyed. Destroying it lets the
        // next build start in the same world as this one did.
        out.tree = testing_support::DescribeTree(*g).dump(1);
        world.DestroyImmediate(*g);
    }
    // Copied last, so that lines logged during the destruction count too.
    for (const LogLine& l : log.lines()) out.log.push_back(l.text);
    return out;
}

// GoogleTest prints values through this operator when a comparison fails, which gives a readable
// tree and log instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const BuiltTree& b) {
    os << b.tree;
    for (const std::string& l : b.log) os << "\n" << l;
    return os;
}

// The test templates again and again: references into the tree being built, nested templates with
// overrides, template paths, lists, colours, interface rects and click bindings, and faults of every kind.
TEST_F(TemplateTest, EveryLaterBuildOfACachedTemplateIsAPlainReadOfItsTree) {
    for (const char* path : {"Test/Warrior", "Test/Broken", "Test/BrokenEverywhere", "Test/UIRects",
                             "Test/UIButtonPopup", "Test/UIButtonBroken", "Test/UISlider", "Test/AnimChief",
                             "Test/PhysicsChief", "Test/Replay"}) {
        SCOPED_TRACE(path);
        // Another test may have built this template already; clearing makes round 0 the first
        // build and rounds 1 and 2 the ones that reuse what it decoded.
        Resources::ClearCache();
        PrefabRef prefab = Resources::Load(path);
        ASSERT_TRUE(prefab);
        const BuiltTree plain = BuildAndDescribe(world, prefab, true);
        // Two failed builds would have equal, empty trees, so the comparison means something only
        // if the plain build gave an object.
        ASSERT_FALSE(plain.tree.empty());
        for (int round = 0; round < 3; ++round) EXPECT_EQ(BuildAndDescribe(world, prefab), plain) << round;
    }
}

// Code may make a type's reader ask for other fields, or in another order, than on the first build: the
// build then reads the node as authored, with the faults a plain read reports.
TEST_F(TemplateTest, AReaderThatAsksForOtherFieldsThanBeforeReadsTheNodeAsAuthored) {
    struct Case {
        int first;
        int later;
    };
    // The six cases are all ordered pairs of two different orders out of 0, 1 and 2.
    for (const Case c : {Case{0, 1}, Case{1, 0}, Case{2, 0}, Case{0, 2}, Case{2, 1}, Case{1, 2}}) {
        SCOPED_TRACE(testing::Message() << c.first << " then " << c.later);
        Resources::ClearCache();
        PrefabRef prefab = Resources::Load("Test/Replay");
        ASSERT_TRUE(prefab);
        g_moodyOrder = c.first;
        const BuiltTree before = BuildAndDescribe(world, prefab, true);
        // Leaves the template decoded for the first order, and proves that before the order
        // changes.
        for (int round = 0; round < 3; ++round) EXPECT_EQ(BuildAndDescribe(world, prefab), before) << round;
        g_moodyOrder = c.later;
        const BuiltTree plain = BuildAndDescribe(world, prefab, true);
        // What was decoded no longer fits the questions asked. With 0 then 2, for example, "a" and
        // "b" match and "extra" comes as a surprise. The second build checks that the mismatch
        // left nothing wrong behind.
        EXPECT_EQ(BuildAndDescribe(world, prefab), plain);
        EXPECT_EQ(BuildAndDescribe(world, prefab), plain) << "and again";
    }
    // The order is global, and other tests build Test/Replay as well.
    g_moodyOrder = 0;
}

// A template kept across a clear of the resource cache names the templates the cache now holds, even where
// a template path sits inside an object or a list.
TEST_F(TemplateTest, ClearingTheCacheForgetsWhatWasDecoded) {
    PrefabRef prefab = Resources::Load("Test/Replay");
    ASSERT_TRUE(prefab);
    // Returns the templates named by the struct field and by the first list entry, or two nulls if
    // nothing usable was built.
    auto spareOf = [&](const PrefabRef& p) {
        GameObject* g = Instantiate(p);
        const TestArmoury* armoury = g ? g->GetComponent<TestArmoury>() : nullptr;
        return armoury ? std::make_pair(armoury->kit.spare.get(), armoury->spares.at(0).get())
                       : std::pair<const Template*, const Template*>{};
    };
    const PrefabRef before = Resources::Load("Test/Weapon");
    for (int round = 0; round < 3; ++round) EXPECT_EQ(spareOf(prefab), std::make_pair(before.get(), before.get()));
    Resources::ClearCache();
    const PrefabRef after = Resources::Load("Test/Weapon");
    // The file is the same before and after the clear, so only the address tells a stale template
    // from the fresh one.
    ASSERT_NE(after.get(), before.get());
    for (int round = 0; round < 3; ++round) EXPECT_EQ(spareOf(prefab), std::make_pair(after.get(), after.get()));
}

// An object handle names whatever its object holds when the template is built, so every build of a cached
// template finds the part that is there now, however the file writes the key.
TEST_F(TemplateTest, AnObjectHandleNamesWhatItsObjectHoldsAtEveryBuild) {
    const std::filesystem::path root = std::filesystem::path(testing::TempDir()) / "chiefdom-template-handles";
    std::filesystem::create_directories(root / "Resources" / "Test");
    for (const char* key : {"$object", "\\u0024object"}) {
        SCOPED_TRACE(key);
        GameObject& holder = world.CreateGameObject("Holder");
        const ObjectId id = holder.id();
        // The handle is written as the holder's index and generation, so the file must be made
        // after the holder exists and again for each new holder.
        std::ofstream(root / "Resources" / "Test" / "Handle.json")
            << R"({"name": "Keeper", "components": [{"type": "TestKeeper", "grip": {"part": {")" << key
            << R"(": )" << id.index << R"(, "$generation": )" << id.generation << R"(}, "strength": 3}}]})";
        // The second pass depends on this dropping the Handle template of the first, whose handle
        // names a holder that has been destroyed.
        Assets::SetRoot(root.string());
        PrefabRef prefab = Resources::Load("Test/Handle");
        ASSERT_TRUE(prefab);
        for (int round = 0; round < 4; ++round) {
            SCOPED_TRACE(round);
            // A new part is added in each round and destroyed at its end, so a reference
            // remembered from an earlier build would not lead to the present one.
            TestPart& part = holder.AddComponent<TestPart>();
            GameObject* g = Instantiate(prefab);
            ASSERT_TRUE(g);
            const TestKeeper* keeper = g->GetComponent<TestKeeper>();
            ASSERT_TRUE(keeper);
            EXPECT_EQ(keeper->grip.part.get(), &part);
            EXPECT_EQ(keeper->grip.strength, 3);
            world.DestroyImmediate(part);
        }
        world.DestroyImmediate(holder);
    }
    std::filesystem::remove_all(root);
}

TEST_F(TemplateTest, MissingAndMalformedFilesAreClearErrors) {
    LogCapture log;
    EXPECT_FALSE(Resources::Load("Test/Nope"));
    EXPECT_TRUE(log.Contains("Template file not found"));
    EXPECT_TRUE(log.Contains("Test/Nope.json"));
    EXPECT_FALSE(Resources::Load("Test/BadJson"));
    EXPECT_TRUE(log.Contains("BadJson.json: not valid JSON"));
    // An empty reference gives no object instead of failing, so the result of a failed Load can be
    // passed straight on.
    EXPECT_EQ(Instantiate(PrefabRef()), nullptr);
}

// A number beyond any double is a fault of the file like any other, not an exception out of the loader.
TEST_F(TemplateTest, ANumberNoDoubleHoldsMakesTheFileUnreadableNotTheGameCrash) {
    LogCapture log;
    EXPECT_FALSE(Resources::Load("Test/HugeNumber"));
    EXPECT_TRUE(log.Contains("HugeNumber.json: not valid JSON")) << "the file is named";
    // The reason is the JSON library's own wording; it raises this as a range error, a different
    // exception from the one for bad syntax.
    EXPECT_TRUE(log.Contains("number overflow")) << "and why";
}

TEST_F(TemplateTest, CopyOfALiveObjectRemapsInnerReferencesAndKeepsOuterOnes) {
    GameObject* original = Instantiate(Resources::Load("Test/Warrior"));
    ASSERT_NE(original, nullptr);
    GameObject& outside = world.CreateGameObject("Outside");
    auto* body = original->GetComponent<TestHolder>();
    // The template gives 2.5, so finding 4 in the copy proves that it was made from the live
    // object and not from its template again.
    body->speed = 4.0f;
    // Points the reference out of the tree, where the template had it name the root itself. The
    // copy then has references of both sorts, with hand as the inner one.
    body->self = &outside;

    GameObject* copy = Instantiate(*original);
    ASSERT_NE(copy, nullptr);
    auto* copyBody = copy->GetComponent<TestHolder>();
    EXPECT_FLOAT_EQ(copyBody->speed, 4.0f);
    ASSERT_TRUE(copyBody->hand);
    EXPECT_TRUE(copyBody->hand->IsChildOf(copy->transform())) << "inner reference points into the copy";
    EXPECT_EQ(copyBody->handPart->power, 9);
    EXPECT_EQ(copyBody->self.get(), &outside) << "outer reference is kept";
}

TEST_F(TemplateTest, SceneRootsReferToEachOtherAndAwakeSeesEveryActiveObject) {
    LogCapture log;
    ASSERT_TRUE(LoadScene(world, "Scenes/TestScene"));
    EXPECT_TRUE(log.lines().empty());
    GameObject* managers = world.Find("Managers");
    ASSERT_NE(managers, nullptr);
    auto* body = managers->GetComponent<TestHolder>();
    ASSERT_TRUE(body->hand);
    EXPECT_EQ(body->hand->gameObject().name, "Spot");
    // A single entry means one TestHolder awoke, and "part" means it could already find a TestPart
    // elsewhere in the scene.
    EXPECT_EQ(g_awakeSaw, (std::vector<std::string>{"part"}));
    // Find passes over inactive objects while FindByPath does not, so together these show that
    // Dormant was built but is not active.
    EXPECT_EQ(world.Find("Dormant"), nullptr);
    EXPECT_NE(world.FindByPath("Dormant"), nullptr);
}

// Needs no world and no asset folder, hence a plain TEST outside the fixture.
TEST(SaveRecordJson, WritesCompactFieldsInOrderAndReadsWhatItFinds) {
    TestInfo info;
    info.hp = 3;
    info.kinds = {TestKind::Heavy};
    EXPECT_EQ(ToJsonText(info), R"({"hp":3,"kinds":[5]})");

    TestInfo back;
    // The unknown key "extra" does not make the read fail.
    ASSERT_TRUE(FromJsonText(R"({"kinds":[0,5],"extra":true})", back));
    EXPECT_EQ(back.hp, 10) << "absent fields keep their defaults";
    EXPECT_EQ(back.kinds.size(), 2u);
    // Text that is not JSON and JSON that is not an object are both refused through the return
    // value.
    EXPECT_FALSE(FromJsonText("{not json", back));
    EXPECT_FALSE(FromJsonText("[1,2]", back));
}

} // namespace
