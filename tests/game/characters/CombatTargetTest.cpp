// The chief's attack range: which creature it hands to the chief, when it searches again, the tutorial's
// first-pig hint, and the chief's self-healing while nothing is in reach.
#include "game/opponents/HuntTestSupport.h"

#include <gtest/gtest.h>

namespace chiefdom {
namespace {

using test::HuntWorld;
using test::PigInfo;

// Puts pigs around the chief in a hunting world, runs a few frames so his attack range notices
// them, and reads the outcome through his attackTarget. The range's isTarget flag is the state
// most tests turn on: while it is set no new search starts, so a test clears it by hand to stand
// in for an unlock, or sets it to hold a choice. Moving a pig far off serves as its leaving the
// range. The world is a member, so a test starts with fresh lists and a fresh chief.
class CombatTargetTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(w.chief, nullptr);
        ASSERT_NE(w.range, nullptr) << "the chief's template has no AttackRange child";
        w.NoThrows();
    }
    Transform* Target() const { return w.chief->attackTarget.get(); }
    HuntWorld w;
};

// One world at a time: the managers are the process's single instances.
TEST(CombatTargetTieTest, EqualDistancesKeepTheAnimalThatEnteredFirst) {
    struct Case {
        const char* name;
        Vector3 first, second;
    };
    for (const Case& c : {Case{"left first", {-3, 0, 0}, {3, 0, 0}}, Case{"right first", {3, 0, 0}, {-3, 0, 0}},
                          Case{"ahead first", {0, 0, 3}, {0, 0, -3}}}) {
        SCOPED_TRACE(c.name);
        HuntWorld world;
        ASSERT_NE(world.range, nullptr);
        world.NoThrows();
        Animal* first = world.Pig(c.first, PigInfo(20, 0, 0));
        // The first pig has to be noticed before the second exists; spawned together, their order
        // of entry would not be settled by the test.
        world.Frames(2);
        Animal* second = world.Pig(c.second, PigInfo(20, 0, 0));
        world.Frames(3);
        ASSERT_EQ(world.range->nearAnimalList.size(), 2u);
        EXPECT_EQ(world.range->nearAnimal.get(), first);
        EXPECT_EQ(world.chief->attackTarget.get(), &first->transform());
        EXPECT_NE(second, nullptr);
    }
}

TEST_F(CombatTargetTest, TheNearerAnimalWinsAndTheChoiceHoldsUntilUnlocked) {
    Animal* far = w.Pig({0, 0, 5}, PigInfo(20, 0, 0));
    w.Frames(2);
    EXPECT_EQ(Target(), &far->transform());
    Animal* near = w.Pig({0, 0, 2}, PigInfo(20, 0, 0));
    w.Frames(2);
    EXPECT_EQ(Target(), &far->transform()) << "locked: a newcomer does not start a search";

    // The lock is lifted on the chief's side and on the range's; one frame later the search
    // compares 5 with 2 and takes the pig at 2.
    w.chief->SetTarget(false);
    w.range->isTarget = false; // what SetTarget does once the chief's side is connected
    w.Frames(1);
    EXPECT_EQ(Target(), &near->transform());
}

TEST_F(CombatTargetTest, ADeadChoiceStaysUntilItsDeathUnlocksAndAnAnimalLeavingUnlocksToo) {
    Animal* a = w.Pig({0, 0, 3}, PigInfo(20, 0, 0));
    Animal* b = w.Pig({0, 0, 4}, PigInfo(20, 0, 0));
    w.Frames(2);
    ASSERT_EQ(Target(), &a->transform());

    a->OnDie();
    w.range->isTarget = true; // as if its unlock had not come yet
    w.Frames(1);
    EXPECT_EQ(w.range->nearAnimal.get(), a) << "the choice stays while locked";
    EXPECT_EQ(Target(), &a->transform()) << "and nothing new is handed on";

    w.range->isTarget = false; // what the dying animal's Player::SetTarget(false) does
    w.Frames(1);
    EXPECT_EQ(Target(), &b->transform()) << "the search skips the dead";

    // This time nothing clears the lock by hand: the leave itself must do it, which is why
    // isTarget is checked at the end.
    b->transform().SetPosition({0, 0, 30});
    w.Frames(2);
    EXPECT_EQ(w.range->nearAnimalList.size(), 1u) << "the dead one stays listed (and skipped)";
    EXPECT_EQ(Target(), nullptr) << "the last living animal left the range";
    EXPECT_FALSE(w.range->isTarget);
}

TEST_F(CombatTargetTest, AHarmlessAnimalPausesItsHealingWhileTheChiefAimsAtIt) {
    Animal* pig = w.Pig({0, 0, 3}, PigInfo(20, 0, 0));
    w.Frames(2);
    ASSERT_FALSE(pig->animalAttackRange->gameObject().activeSelf()) << "harmless: its own range is off";
    EXPECT_TRUE(pig->animalAttackRange->isTarget) << "aimed at by the chief";
    pig->hpInfo->currentHp = 10.0f;
    // Six seconds is past the 3 s rest and a 1.5 s step, so healing that was not paused would show
    // as more than 10.
    w.Run(6.0f);
    EXPECT_FLOAT_EQ(pig->hpInfo->currentHp, 10.0f);

    pig->transform().SetPosition({0, 0, 40});
    w.Frames(2);
    EXPECT_FALSE(pig->animalAttackRange->isTarget);
    // The run ends just after 3 + 1.5 = 4.5 s and well before the next step at 6 s, so the count
    // of steps does not hang on a frame's rounding.
    w.Run(4.6f); // 3 s of rest, then a step every 1.5 s
    EXPECT_FLOAT_EQ(pig->hpInfo->currentHp, 14.0f);
}

TEST_F(CombatTargetTest, TheChiefHealsOnlyWhileNothingIsInReach) {
    w.chief->HpInfo()->currentHp = 50.0f;
    Animal* pig = w.Pig({0, 0, 3}, PigInfo(20, 0, 0));
    w.Run(5.0f);
    EXPECT_FLOAT_EQ(w.chief->HpInfo()->currentHp, 50.0f) << "a target keeps the clock at its start";

    pig->transform().SetPosition({0, 0, 40});
    // The 5 s already spent with a target must not count: 2.9 s after the pig leaves, the start
    // wait is still running.
    w.Run(3.0f - 0.1f);
    EXPECT_FLOAT_EQ(w.chief->HpInfo()->currentHp, 50.0f);
    w.Run(1.3f);
    EXPECT_FLOAT_EQ(w.chief->HpInfo()->currentHp, 52.0f) << "one step of HPRecovery after the start wait";
}

TEST_F(CombatTargetTest, TheFirstPigOfTheMainTutorialFreezesTheChiefAndStopsThePig) {
    w.play->SetCurrentTutorialType(TutorialType::Main);
    Animal* pig = w.Pig({0, 0, 4}, PigInfo(20, 0, 1.5f));
    w.Frames(2);
    EXPECT_TRUE(w.play->IsTutorialNoti);
    EXPECT_EQ(w.chief->CharacterState(), CharacterState::Idle);
    EXPECT_FALSE(pig->animalAi->agent->canMove);
    EXPECT_TRUE(pig->animalAi->isStop);

    // Lowered by hand so that a second raise would be visible; the first pig is still in reach
    // when the next one arrives.
    w.play->IsTutorialNoti = false;
    w.Pig({0, 0, -4}, PigInfo(20, 0, 1.5f));
    w.Frames(2);
    EXPECT_FALSE(w.play->IsTutorialNoti) << "only the first animal in reach raises the hint";
}

TEST_F(CombatTargetTest, WarriorListsSurviveAResetAndATribeBattleEndOnlyDropsTheChoice) {
    Animal* pig = w.Pig({0, 0, 3}, PigInfo(20, 0, 0));
    w.Frames(2);
    ASSERT_EQ(w.range->nearAnimal.get(), pig);
    w.range->ResetTarget();
    EXPECT_TRUE(w.range->nearAnimalList.empty());
    EXPECT_FALSE(w.range->nearAnimal);
    EXPECT_FALSE(w.range->isTarget);

    // Set again because ResetTarget has just cleared it, and the check below would otherwise pass
    // without StopTribeBattle doing anything.
    w.range->isTarget = true;
    w.range->StopTribeBattle();
    EXPECT_FALSE(w.range->isTarget);
    EXPECT_EQ(w.range->NearEnemyCount(), 0);
}

} // namespace
} // namespace chiefdom
