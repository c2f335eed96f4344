// Animals on the shipped pig: set-up by the spawner, strolling, fighting back only once hurt, the strike at
// the start of the attack state, regeneration, death with its loot, respawn in place and the tutorial stop.
#include "engine/anim/Animator.h"
#include "engine/nav/NavAgent.h"
#include "game/characters/AnimatorReceiver.h"
#include "game/characters/AttackBoneInfo.h"
#include "game/opponents/HuntTestSupport.h"
#include "game/ui/UIEnemyInfo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace chiefdom {
namespace {

using test::HuntWorld;
using test::PigInfo;

class AnimalTest : public testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes gtest skip the test body, so the tests can use the chief
        // without checking him again.
        ASSERT_NE(w.chief, nullptr);
        w.NoThrows();
    }
    // Keeps the chief out of everyone's way.
    void ChiefAway() { w.chief->transform().SetPosition({0, 0, -60}); }
    float ChiefHp() const { return w.chief->HpInfo()->currentHp; }
    // Counts only drops that report themselves initialised; an Item_Drop that merely exists in the
    // world is left out.
    int Count(ItemType type) {
        int n = 0;
        for (Item_Drop* d : w.world.FindObjectsOfType<Item_Drop>())
            if (d->ItemType() == type && d->IsInit()) ++n;
        return n;
    }
    HuntWorld w;
};

TEST_F(AnimalTest, TheSpawnerSetsUpPanelHealthHitZonesAndAnimation) {
    ChiefAway();
    // The first number is the health, read back below as 30. The second is the damage of a strike:
    // 0 makes the animal harmless and leaves its attack range object inactive.
    Animal* pig = w.Pig({4, 0, 2}, PigInfo(30, 0, 1.5f));
    ASSERT_NE(pig, nullptr);
    ASSERT_TRUE(pig->uiEnemyInfo);
    EXPECT_EQ(pig->uiEnemyInfo->enemyTr.get(), &pig->transform());
    ASSERT_TRUE(pig->hpInfo);
    EXPECT_TRUE(pig->hpInfo->isEnemy);
    EXPECT_EQ(pig->hpInfo->Animal(), pig);
    EXPECT_EQ(pig->hpInfo->animalType, AnimalType::Pig);
    EXPECT_FLOAT_EQ(pig->hpInfo->currentHp, 30.0f);
    ASSERT_FALSE(pig->attackBoneInfos.empty());
    for (const Ref<AttackBoneInfo>& bone : pig->attackBoneInfos) EXPECT_EQ(bone->Animal(), pig);
    EXPECT_NE(pig->TargetBone(), nullptr);
    ASSERT_TRUE(pig->animator);
    EXPECT_EQ(pig->animator->GetCurrentClipName(), "Idle_A");
    EXPECT_TRUE(pig->animalAi->moveTarget);
    EXPECT_EQ(pig->animalAi->moveTargetInitPos, Vector3(4, 0, 2));
    EXPECT_FALSE(pig->animalAttackRange->gameObject().activeSelf()) << "harmless: no range";
}

TEST_F(AnimalTest, StrollsGoOutByWholeNumberOffsetsAndComeBack) {
    ChiefAway();
    Animal* pig = w.Pig({0, 0, 0}, PigInfo(30, 0, 1.5f));
    AnimalAi& ai = *pig->animalAi;
    std::set<std::pair<int, int>> offsets;
    int backHome = 0;
    Vector3 last = ai.moveTarget->position();
    // No walking graph here: every stroll ends by the watchdog, so the stroll points alternate quickly.
    for (int i = 0; i < 60 * 120; ++i) {
        w.Frames(1);
        const Vector3 now = ai.moveTarget->position();
        // The point rests for many frames between moves, so only a change counts as a new stroll.
        if (now == last) continue;
        last = now;
        const Vector3 d = now - ai.moveTargetInitPos;
        if (d == Vec3::zero) {
            ++backHome;
            continue;
        }
        EXPECT_FLOAT_EQ(d.y, 0.0f);
        // Comparing exactly is sound here because the pig starts at the origin, so whole-number
        // offsets are subtracted without rounding. The allowed range is lopsided, from -5 to 4 on
        // both axes.
        EXPECT_EQ(d.x, std::round(d.x));
        EXPECT_EQ(d.z, std::round(d.z));
        EXPECT_GE(d.x, -5.0f);
        EXPECT_LE(d.x, 4.0f);
        EXPECT_GE(d.z, -5.0f);
        EXPECT_LE(d.z, 4.0f);
        offsets.insert({static_cast<int>(d.x), static_cast<int>(d.z)});
    }
    EXPECT_GT(offsets.size(), 3u);
    EXPECT_GT(backHome, 3);
}

TEST_F(AnimalTest, AnArmedAnimalIgnoresTheChiefUntilHurtThenStrikesAtTheStartOfItsAttack) {
    Animal* pig = w.Pig({0, 0, 1.2f}, PigInfo(100, 6, 0.0001f));
    ASSERT_TRUE(pig->animalAttackRange->gameObject().activeSelf());
    w.Run(3.0f);
    EXPECT_FLOAT_EQ(ChiefHp(), 100.0f) << "not hurt yet: it leaves him alone";
    EXPECT_FALSE(pig->animalAi->attackTarget);
    EXPECT_TRUE(pig->animalAttackRange->isTarget) << "it knows he is there";

    pig->TakeDamage(5, nullptr);
    EXPECT_TRUE(pig->IsDamage);
    int frames = 0;
    // Stops on the very frame the health drops, so the state check below sees the moment of the
    // strike. The cap of 120 frames is 2 s, which ends the loop if no strike comes.
    while (ChiefHp() == 100.0f && frames < 120) {
        w.Frames(1);
        ++frames;
    }
    EXPECT_FLOAT_EQ(ChiefHp(), 94.0f);
    EXPECT_EQ(pig->AnimalState(), AnimalState::Attack) << "the strike lands as the attack state begins";
    EXPECT_TRUE(pig->animalAi->isAttack);

    w.Run(0.5f);
    EXPECT_FLOAT_EQ(ChiefHp(), 94.0f) << "one strike per attack";
    w.Run(0.5f); // the clip's "AttackEnd", then attackDelayTime (1 s) of rest
    EXPECT_EQ(pig->AnimalState(), AnimalState::Idle);
    // The rest of 1 s began when the attack ended, some time in the last half second, so 1.2 s
    // more is enough for the second strike: 94 - 6 = 88.
    w.Run(1.2f);
    EXPECT_FLOAT_EQ(ChiefHp(), 88.0f) << "the next strike after the pause";

    ChiefAway();
    w.Run(2.0f);
    EXPECT_FALSE(pig->IsDamage) << "its range is empty: it calms down";
    EXPECT_FALSE(pig->animalAi->attackTarget);
    // Read again once the animal is calm, so the comparison after his return does not depend on
    // how many strikes landed before he left.
    const float hp = ChiefHp();
    w.chief->transform().SetPosition({0, 0, 1.2f});
    w.Run(3.0f);
    EXPECT_FLOAT_EQ(ChiefHp(), hp) << "and leaves him alone again until hurt anew";
}

TEST_F(AnimalTest, AnArmedAnimalChasesAHurtingChiefOutsideStrikingReach) {
    Animal* pig = w.Pig({0, 0, 2.5f}, PigInfo(100, 6, 1.5f));
    // The range needs these frames to notice the chief. An animal hurt before that would be calmed
    // by the first report of an empty range and would never give chase.
    w.Frames(2);
    pig->TakeDamage(5, nullptr);
    w.Frames(2);
    AnimalAi& ai = *pig->animalAi;
    EXPECT_EQ(ai.attackTarget.get(), &w.chief->transform());
    EXPECT_EQ(ai.agent->target.get(), &w.chief->transform()) << "it walks to him";
    EXPECT_TRUE(ai.agent->canMove);
    EXPECT_EQ(pig->AnimalState(), AnimalState::Walk);
    EXPECT_FALSE(ai.isAttack) << "2.5 units: too far to strike";
}

TEST_F(AnimalTest, AHarmlessAnimalNeverAttacksEvenWhenHurt) {
    Animal* pig = w.Pig({0, 0, 1.0f}, PigInfo(100, 0, 1.5f));
    // Being hurt is what sets an armed animal on the chief, so this shows that the damage of 0
    // alone keeps it from ever taking a target.
    pig->TakeDamage(5, nullptr);
    w.Run(4.0f);
    EXPECT_FLOAT_EQ(ChiefHp(), 100.0f);
    EXPECT_FALSE(pig->animalAi->attackTarget);
}

TEST_F(AnimalTest, HitsFlashRedAndShowThePanelForTwoSecondsAndStuckSpearsAreKept) {
    ChiefAway();
    Animal* pig = w.Pig({0, 0, 0}, PigInfo(100, 0, 0));
    w.Frames(1);
    GameObject& spear = w.world.CreateGameObject("Spear");
    // The second argument is the object that hit, and it is kept in bulletList. No frame runs
    // before the checks, so damageTime still holds its full 2 s and the mesh is still red.
    pig->TakeDamage(12, &spear);
    EXPECT_FLOAT_EQ(pig->hpInfo->currentHp, 88.0f);
    EXPECT_FLOAT_EQ(pig->damageTime, 2.0f);
    ASSERT_EQ(pig->bulletList.size(), 1u);
    ASSERT_TRUE(pig->animalAi->SkinnedMesh);
    EXPECT_EQ(pig->animalAi->SkinnedMesh->GetColor(), Color::Red());
    // The red is gone within three frames, far sooner than the 2 s of damageTime.
    w.Frames(3);
    EXPECT_EQ(pig->animalAi->SkinnedMesh->GetColor(), pig->animalAi->BaseColor);
}

TEST_F(AnimalTest, AnAnimalLeftAloneHealsAfterThreeSecondsByItsRecordStep) {
    ChiefAway();
    Animal* pig = w.Pig({0, 0, 0}, PigInfo(100, 6, 0));
    pig->TakeDamage(50, nullptr);
    // Health is still 50 after 3 s, then 54 by 4.6 s and 58 by 6.1 s. That fits steps of 4 every
    // 1.5 s once the 3 s wait is over, at about 4.5 s and 6 s, with 0.1 s of slack for each check.
    w.Run(3.0f);
    EXPECT_FLOAT_EQ(pig->hpInfo->currentHp, 50.0f);
    w.Run(1.6f);
    EXPECT_FLOAT_EQ(pig->hpInfo->currentHp, 54.0f);
    w.Run(1.5f);
    EXPECT_FLOAT_EQ(pig->hpInfo->currentHp, 58.0f);
}

TEST_F(AnimalTest, DeathDropsTheLootHidesTheBodyAndTheAnimalReturnsInPlace) {
    ChiefAway();
    Animal* pig = w.Pig({3, 0, 3}, PigInfo(30, 0, 0));
    w.Frames(1);
    // The damage equals the full health, so the animal dies inside this call; the state, clip and
    // respawn time are checked before any frame has run.
    pig->TakeDamage(30, nullptr);
    ASSERT_TRUE(pig->IsDie()) << "its health reported the death";
    EXPECT_EQ(pig->AnimalState(), AnimalState::Die);
    EXPECT_EQ(pig->animator->GetCurrentClipName(), "Death");
    EXPECT_FLOAT_EQ(pig->remainRespawnTime, 5.0f);
    EXPECT_FALSE(pig->animalAi->agent->canMove);

    pig->TakeDamage(10, nullptr);
    EXPECT_FLOAT_EQ(pig->hpInfo->currentHp, 0.0f) << "a dead animal takes no hits";

    // The loot is spread over frames: one piece of meat after the first, all three pieces and the
    // teeth 0.2 s later. The teeth are a single drop carrying an amount of 10, whereas each piece
    // of meat is a drop of its own.
    w.Frames(1);
    EXPECT_EQ(Count(ItemType::Meat), 1) << "meat falls one piece at a time";
    EXPECT_EQ(Count(ItemType::Teeth), 0);
    w.Run(0.2f);
    EXPECT_EQ(Count(ItemType::Meat), 3);
    EXPECT_EQ(Count(ItemType::Teeth), 1);
    for (Item_Drop* d : w.world.FindObjectsOfType<Item_Drop>()) {
        const Vector3 at = d->transform().position();
        EXPECT_LE(std::abs(at.x - 3.0f), 0.5f);
        EXPECT_LE(std::abs(at.z - 3.0f), 0.5f);
        if (d->ItemType() == ItemType::Teeth) {
            EXPECT_EQ(d->DropItemInfo()->DropAmount, 10);
        }
    }

    EXPECT_TRUE(pig->animalObj->activeSelf());
    // About 1.2 s since death by now, just past the second for which the body stays visible.
    w.Run(1.0f);
    EXPECT_FALSE(pig->animalObj->activeSelf()) << "hidden a second after death";

    // Brings the total to about 5.2 s, past the 5 s respawn time. The animal must come back with
    // full health, its dead flag cleared and its body shown again.
    w.Run(4.0f);
    EXPECT_FALSE(pig->IsDie()) << "back after its 5 s";
    EXPECT_TRUE(pig->animalObj->activeSelf());
    EXPECT_FLOAT_EQ(pig->hpInfo->currentHp, 30.0f);
    EXPECT_FALSE(pig->hpInfo->dead);
    EXPECT_EQ(pig->transform().position(), Vector3(3, 0, 3)) << "back where it died";
    EXPECT_EQ(pig->AnimalState(), AnimalState::Idle);
}

TEST_F(AnimalTest, AnimationEventsOtherThanAttackEndAreIgnored) {
    Animal* pig = w.Pig({0, 0, 1.0f}, PigInfo(100, 6, 0.0001f));
    w.Frames(3);
    pig->TakeDamage(1, nullptr);
    // The chief is within striking reach, so three frames after the hit the attack is already
    // under way, and the events can be sent by hand in the middle of it.
    w.Frames(3);
    ASSERT_TRUE(pig->animalAi->isAttack);
    pig->animatorReceiver->Receive("Attack");
    EXPECT_TRUE(pig->animalAi->isAttack);
    // Takes effect inside the call: the state is Idle without another frame being run.
    pig->animatorReceiver->Receive("AttackEnd");
    EXPECT_EQ(pig->AnimalState(), AnimalState::Idle) << "within reach: it rests before the next strike";
}

TEST_F(AnimalTest, TheTutorialStopHoldsTheAnimalWhereItStands) {
    ChiefAway();
    Animal* pig = w.Pig({0, 0, 0}, PigInfo(30, 0, 1.5f));
    w.Run(3.0f);
    // The checks that follow run before the next frame, so the stop has to clear the agent's
    // target and halt it at once. The 10 s run later shows that the stroll logic does not start it
    // again.
    pig->OnMoveStopTuto();
    AnimalAi& ai = *pig->animalAi;
    EXPECT_FALSE(ai.agent->canMove);
    EXPECT_FALSE(ai.agent->target);
    EXPECT_TRUE(ai.isStop);
    EXPECT_EQ(pig->AnimalState(), AnimalState::Idle);
    const Vector3 point = ai.moveTarget->position();
    w.Run(10.0f);
    EXPECT_EQ(ai.moveTarget->position(), point) << "no more strolls";
    EXPECT_EQ(pig->AnimalState(), AnimalState::Idle);
}

} // namespace
} // namespace chiefdom
