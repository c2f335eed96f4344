// The pooled death effects: copies made at stage load and on demand, handed out alive, played and
// returned when their longest particle system has run.
#include "game/characters/EffectManager.h"

#include "engine/anim/ParticleSystem.h"
#include "engine/assets/Serialize.h" // LoadContext, for Template.h
#include "engine/assets/Template.h"
#include "engine/core/World.h"
#include "engine/time/Time.h"

#include <gtest/gtest.h>

#include <memory>

namespace chiefdom {
namespace {

// Drives the pool of the shipped effect manager inside a real World. The fixture loads the manager
// template; a test then calls InitEffect to fill the pools, takes copies with GetEffect, starts
// them with StartPlay and steps the world until they end. A take lowers PoolCount for its type and
// only simulated time raises it again, so that order of calls matters. Two tests change
// EffectList, and they do so before InitEffect because the pools are filled from it.
constexpr float kFrame = 1.0f / 60.0f;

// root is taken by value and moved into the template, so no file is read. Both labels derive from
// name: "Bare" gives the path "Test/Bare" and the file "memory:Bare".
PrefabRef MemoryTemplate(const std::string& name, nlohmann::json root) {
    auto t = std::make_shared<Template>();
    t->path = "Test/" + name;
    t->file = "memory:" + name;
    t->root = std::move(root);
    return PrefabRef(t, t->path);
}

class EffectManagerTest : public testing::Test {
protected:
    void SetUp() override {
        // The time scale is static and outlives a test, so a value left by another one would
        // change how long Run really simulates.
        Time::timeScale = 1.0f;
        GameObject* g = Instantiate(Resources::Load("Managers/EffectManager"));
        // A fatal failure in SetUp makes gtest skip the test body, which is why the tests use
        // effects without checking it.
        ASSERT_NE(g, nullptr);
        effects = g->GetComponent<EffectManager>();
        ASSERT_NE(effects, nullptr);
    }
    void Run(float seconds) { world.Run(seconds, kFrame); }
    World world;
    EffectManager* effects = nullptr;
};

TEST_F(EffectManagerTest, StageLoadMakesOneIdleCopyOfEveryTemplate) {
    EXPECT_EQ(effects->GetEffect(EffectType::Death), nullptr); // no pool before the stage loads
    effects->InitEffect();
    EXPECT_EQ(effects->PoolCount(EffectType::Death), 1);
    EXPECT_EQ(effects->PoolCount(EffectType::DeathEnemy), 1);
    // The two counts above prove that both pools hold a copy, so this loop cannot pass by visiting
    // nothing.
    for (const auto& [type, pool] : effects->EffectPool)
        for (const Ref<GameObject>& copy : pool) {
            EXPECT_FALSE(copy->activeSelf());
            EXPECT_EQ(copy->transform().parent(), &effects->transform());
        }
}

TEST_F(EffectManagerTest, DeathsInOneFrameGrowThePoolToWhatPlayedAtOnce) {
    effects->InitEffect();
    std::vector<GameObject*> playing;
    // The pool starts with one copy: the first take empties it, and the second and third have to
    // make new ones.
    for (int i = 0; i < 3; ++i) {
        GameObject* e = effects->GetEffect(EffectType::DeathEnemy);
        ASSERT_NE(e, nullptr);
        EXPECT_TRUE(e->activeSelf());
        e->transform().SetPosition({static_cast<float>(i), 2, 0});
        e->GetComponent<Effect>()->StartPlay(true);
        playing.push_back(e);
    }
    EXPECT_NE(playing[0], playing[1]);
    EXPECT_NE(playing[1], playing[2]);
    EXPECT_EQ(effects->PoolCount(EffectType::DeathEnemy), 0);
    const float length = playing[0]->GetComponent<Effect>()->Length();
    EXPECT_GT(length, 0.0f);
    // The extra 0.2 s is twelve frames at 60 fps, so the check does not hang on the exact frame of
    // the return.
    Run(length + 0.2f);
    EXPECT_EQ(effects->PoolCount(EffectType::DeathEnemy), 3);
    for (GameObject* e : playing) EXPECT_FALSE(e->activeSelf());
    // The next take reuses a returned copy.
    EXPECT_EQ(effects->GetEffect(EffectType::DeathEnemy), playing[0]);
}

TEST_F(EffectManagerTest, ATypeWithoutATemplateGivesNothing) {
    effects->EffectList.resize(1); // only Death is left
    effects->InitEffect();
    EXPECT_EQ(effects->GetEffect(EffectType::DeathEnemy), nullptr);
    EXPECT_EQ(effects->GetEffect(EffectType::None), nullptr);
    EXPECT_FALSE(effects->GetEffectObject(EffectType::DeathEnemy));
    EXPECT_TRUE(effects->GetEffectObject(EffectType::Death));
}

TEST_F(EffectManagerTest, ADestroyedPooledCopyIsReplacedByALiveOne) {
    effects->InitEffect();
    // front() needs a pool that is not empty, which InitEffect has just seen to. The entry itself
    // stays in the pool when its object is destroyed.
    GameObject* first = effects->EffectPool[EffectType::Death].front().get();
    world.DestroyImmediate(*first);
    GameObject* e = effects->GetEffect(EffectType::Death);
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->activeSelf());
}

TEST_F(EffectManagerTest, EachPlayRaisesTheParticlesSortingOrder) {
    effects->InitEffect();
    GameObject* e = effects->GetEffect(EffectType::Death);
    ParticleSystem* ps = e->GetComponentInChildren<ParticleSystem>();
    ASSERT_NE(ps, nullptr);
    const int before = ps->sortingOrder;
    e->GetComponent<Effect>()->StartPlay(true);
    // The raise adds up over the plays of one copy: from an order of 5 the first play gives 105
    // and the second 205.
    EXPECT_EQ(ps->sortingOrder, before + 100);
    EXPECT_TRUE(ps->isPlaying());
    Run(e->GetComponent<Effect>()->Length() + 0.2f);
    GameObject* again = effects->GetEffect(EffectType::Death);
    // With a single Death copy in the pool the same object must come out again; otherwise ps would
    // belong to a copy that was not replayed.
    ASSERT_EQ(again, e);
    again->GetComponent<Effect>()->StartPlay(true);
    EXPECT_EQ(ps->sortingOrder, before + 200);
}

TEST_F(EffectManagerTest, AnEffectWithoutParticlesNeverReturnsAndAHiddenOneOnlySwitchesOff) {
    // Bare has an Effect but no ParticleSystem, so its length is 0. Hidden has a 0.5 s system that
    // does not loop, in a child, and the hide flag set.
    effects->EffectList = {
        MemoryTemplate("Bare", {{"name", "Bare"}, {"components", {{{"type", "Effect"}, {"effectType", "Death"}}}}}),
        MemoryTemplate("Hidden", {{"name", "Hidden"},
                                  {"components", {{{"type", "Effect"}, {"effectType", "DeathEnemy"}, {"hide", true}}}},
                                  {"children", {{{"name", "Puff"},
                                                 {"components", {{{"type", "ParticleSystem"}, {"duration", 0.5},
                                                                  {"loop", false}, {"playOnAwake", false}}}}}}}})};
    effects->InitEffect();
    GameObject* bare = effects->GetEffect(EffectType::Death);
    ASSERT_NE(bare, nullptr);
    bare->GetComponent<Effect>()->StartPlay(true);
    EXPECT_FLOAT_EQ(bare->GetComponent<Effect>()->Length(), 0.0f);
    GameObject* hidden = effects->GetEffect(EffectType::DeathEnemy);
    ASSERT_NE(hidden, nullptr);
    hidden->GetComponent<Effect>()->StartPlay(true);
    Run(1.0f);
    EXPECT_TRUE(bare->activeSelf());
    // Both counts end at 0 for different reasons: bare is still active and in use, while hidden
    // has ended but was not put back.
    EXPECT_EQ(effects->PoolCount(EffectType::Death), 0);
    EXPECT_FALSE(hidden->activeSelf());
    EXPECT_EQ(effects->PoolCount(EffectType::DeathEnemy), 0);
}

} // namespace
} // namespace chiefdom
