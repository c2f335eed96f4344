// The opponents' attack ranges: who is listed, who is chosen, when the choice unlocks, and the selection
// step's rules for a dead chief and a tribe battle.
#include "engine/physics/PhysicsWorld.h"
#include "game/flow/StageManager.h"
#include "game/opponents/EnemyAttackRange.h"
#include "game/opponents/HuntTestSupport.h"
#include "game/stage/Stage.h"

#include <gtest/gtest.h>

namespace chiefdom {
namespace {

using test::HuntWorld;
using test::PigInfo;

class AttackRangeTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(w.chief, nullptr);
        w.NoThrows();
    }

    // A bare range volume of `radius` at `at`.
    template <class R>
    R& Range(const Vector3& at, float radius) {
        // The range stands alone with no animal behind it, so tests call CheckPlayer themselves.
        // Only the component type R varies, which lets the base, the animal and the stand-alone
        // range be tried on the same kind of trigger sphere.
        GameObject& g = w.world.CreateGameObject("Range");
        g.transform().SetPosition(at);
        auto& c = g.AddComponent<SphereCollider>();
        c.isTrigger = true;
        c.radius = radius;
        return g.AddComponent<R>();
    }
    // An armed pig that has been hurt once its range has seen who is around, so it goes for whoever its
    // range hands it. (Hurt before that, the first empty report would calm it down again.)
    Animal* AngryPig(const Vector3& at) {
        Animal* pig = w.Pig(at, PigInfo(100, 5, 0.0001f));
        w.Frames(3);
        // One point out of 100 marks the pig as hurt without bringing it near death. It has no
        // target yet when this returns; callers run a few frames before they check whom it goes
        // for.
        pig->TakeDamage(1, nullptr);
        return pig;
    }
    HuntWorld w;
};

TEST_F(AttackRangeTest, TheChiefIsListedOnceAndChosenThenUnlockedWhenHeLeaves) {
    EnemyAttackRangeBase& range = Range<AnimalAttackRange>({0, 0, 2}, 4);
    w.Frames(2);
    ASSERT_EQ(range.NearPlayerList.size(), 1u);
    EXPECT_TRUE(range.NearCrewList.empty());
    // Being listed and being chosen are separate steps: contacts fill the list as frames run, and
    // this call picks from it and locks the choice.
    range.CheckPlayer();
    EXPECT_EQ(range.NearPlayer.get(), w.chief);
    EXPECT_TRUE(range.isTarget);

    // Well outside the radius of 4. The lock is released by the contact ending, without another
    // CheckPlayer.
    w.chief->transform().SetPosition({0, 0, 30});
    w.Frames(2);
    EXPECT_TRUE(range.NearPlayerList.empty());
    EXPECT_FALSE(range.isTarget) << "a contact leaving always unlocks";
}

TEST_F(AttackRangeTest, OnlyTaggedCollidersWithTheirComponentAreListed) {
    EnemyAttackRangeBase& range = Range<AnimalAttackRange>({0, 0, 30}, 4);
    GameObject& fake = w.world.CreateGameObject("NotTheChief");
    // Has the right tag but not the chief's component, while the rock below has neither. Both sit
    // at the centre of the range, so only the listing rule can keep them out.
    fake.tag = "Player";
    fake.transform().SetPosition({0, 0, 30});
    fake.AddComponent<SphereCollider>().radius = 0.5f;
    GameObject& other = w.world.CreateGameObject("Rock");
    other.transform().SetPosition({0, 0, 30});
    other.AddComponent<SphereCollider>().radius = 0.5f;
    w.Frames(2);
    EXPECT_TRUE(range.NearPlayerList.empty());
    EXPECT_TRUE(range.NearCrewList.empty());

    // Locked by hand, so that a wrongful unlock would be visible when the fake leaves.
    range.isTarget = true;
    fake.transform().SetPosition({0, 0, 60});
    w.Frames(2);
    EXPECT_TRUE(range.isTarget) << "a collider without the component leaving changes nothing";
}

// The shipped armed pig's range sits on a layer that meets only the chief's and the crew's: it lists the
// chief, and the creature beside it (body, hit zone and its own range) does not touch it.
TEST_F(AttackRangeTest, TheShippedRangeMeetsTheChiefButNotTheCreaturesAroundIt) {
    w.chief->transform().SetPosition({0, 0, 0});
    Animal* near = w.Pig({0, 0, 3}, PigInfo(100, 5, 0.0001f));
    Animal* beside = w.Pig({1.5f, 0, 3}, PigInfo(100, 5, 0.0001f));
    ASSERT_NE(near, nullptr);
    ASSERT_NE(beside, nullptr);
    w.Frames(3);
    Transform* rangeObject = near->transform().Find("AttackRange");
    ASSERT_NE(rangeObject, nullptr);
    Collider* range = rangeObject->GetComponent<Collider>();
    ASSERT_NE(range, nullptr);
    EXPECT_EQ(rangeObject->gameObject().layer, Layers::EnemyRange);
    auto& physics = w.world.GetSystem<PhysicsWorld>();
    // Checked before the negatives: it proves the range does register contacts, so the absence of
    // any with the neighbour comes from the layers and not from a range that touches nothing.
    EXPECT_TRUE(physics.AreTouching(*range, *w.chief->GetComponent<Collider>()));
    ASSERT_EQ(rangeObject->GetComponent<AnimalAttackRange>()->NearPlayerList.size(), 1u);
    const auto others = beside->gameObject().GetComponentsInChildren<Collider>(true);
    ASSERT_GE(others.size(), 3u) << "body, hit zone and range";
    for (Collider* other : others) EXPECT_FALSE(physics.AreTouching(*range, *other)) << other->name();
}

TEST_F(AttackRangeTest, AChiefAHundredUnitsOrMoreFromTheCentreIsNeverChosenAndTheListEmpties) {
    // The radius of 150 is larger than the selection limit, so the chief is in contact at exactly
    // 100 units and only the distance rule can reject him. The limit excludes 100 itself, while
    // 99.5 is accepted below.
    EnemyAttackRangeBase& range = Range<EnemyAttackRangeBase>({0, 0, 0}, 150);
    w.chief->transform().SetPosition({0, 0, 100});
    w.Frames(2);
    ASSERT_EQ(range.NearPlayerList.size(), 1u);
    range.CheckPlayer();
    EXPECT_FALSE(range.NearPlayer);
    EXPECT_FALSE(range.isTarget);
    EXPECT_TRUE(range.NearPlayerList.empty());

    // The failed choice emptied the list while he was still inside. Moving to 160 ends the
    // contact, and coming back to 99.5 starts a new one that lists him again.
    w.chief->transform().SetPosition({0, 0, 160});
    w.Frames(2);
    w.chief->transform().SetPosition({0, 0, 99.5f});
    w.Frames(2);
    range.CheckPlayer();
    EXPECT_EQ(range.NearPlayer.get(), w.chief);
}

TEST_F(AttackRangeTest, ADeadChiefIsNeverChosenAndADeadChiefInPlayClearsEveryTarget) {
    EnemyAttackRangeBase& range = Range<EnemyAttackRangeBase>({0, 0, 0}, 5);
    w.Frames(2);
    // Only the flag changes; he stays in place and in contact, so the choice has to test for death
    // itself.
    w.chief->IsDie = true;
    range.CheckPlayer();
    EXPECT_FALSE(range.NearPlayer);
    EXPECT_TRUE(range.NearPlayerList.empty()) << "only dead entries and nothing locked";

    w.chief->IsDie = false;
    Animal* pig = AngryPig({0, 0, 1.2f});
    w.Frames(3);
    ASSERT_EQ(pig->animalAi->attackTarget.get(), &w.chief->transform());
    // He is still within reach, so the pig loses its target because he is dead and not because he
    // left. One frame is enough for the range to pass that on.
    w.chief->IsDie = true;
    w.Frames(1);
    EXPECT_FALSE(pig->IsDamage) << "told there is no target";
    EXPECT_FALSE(pig->animalAi->attackTarget);
}

TEST_F(AttackRangeTest, DuringATribeBattleAnAnimalKeepsItsLastDecision) {
    GameObject& stageObject = w.world.CreateGameObject("Stage");
    Stage& stage = stageObject.AddComponent<Stage>();
    StageManager& stages = w.world.CreateGameObject("StageManager").AddComponent<StageManager>();
    // The battle flag is set on this stage below, so the stage has to be the current one for the
    // range to take notice of it.
    stages.currentStage = &stage;

    Animal* pig = AngryPig({0, 0, 1.2f});
    w.Frames(3);
    ASSERT_EQ(pig->animalAi->attackTarget.get(), &w.chief->transform());
    stage.IsTribeBattle = true;
    // He is now far out of range, which would normally calm the pig. With the battle on, both its
    // target and its hurt state must survive.
    w.chief->transform().SetPosition({0, 0, 40});
    w.Frames(3);
    EXPECT_EQ(pig->animalAi->attackTarget.get(), &w.chief->transform()) << "the range did nothing";
    EXPECT_TRUE(pig->IsDamage);

    // Once the battle ends the range works again, finds nobody near and clears the target within
    // two frames.
    stage.IsTribeBattle = false;
    w.Frames(2);
    EXPECT_FALSE(pig->animalAi->attackTarget);
}

TEST_F(AttackRangeTest, TheStandAloneRangeKeepsListsOfItsOwn) {
    EnemyAttackRange& range = Range<EnemyAttackRange>({0, 0, 1}, 4);
    w.Frames(2);
    EXPECT_EQ(range.NearPlayerList.size(), 1u);
    // The derived class declares a list with the same name, which hides the base's. The cast
    // reaches the base's own list, and that one stays empty while the derived one holds the chief.
    EXPECT_TRUE(static_cast<EnemyAttackRangeBase&>(range).NearPlayerList.empty());
    range.isTarget = true;
    w.chief->transform().SetPosition({0, 0, 40});
    w.Frames(2);
    EXPECT_TRUE(range.NearPlayerList.empty());
    EXPECT_FALSE(range.isTarget);
}

} // namespace
} // namespace chiefdom
