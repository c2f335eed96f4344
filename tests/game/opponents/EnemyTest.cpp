// Tribe warriors on the shipped templates: set-up by their camp, strolling around their posts, the reach at
// which each kind strikes or throws, melee strikes and thrown spears, what follows the chief's death, the
// regeneration after a battle, the floating bar, death with its gold and loot, and the area's opening.
#include "engine/anim/Animator.h"
#include "engine/nav/NavAgent.h"
#include "engine/ui/Camera.h"
#include "game/characters/AnimatorReceiver.h"
#include "game/characters/Bullet.h"
#include "game/opponents/TribeTestSupport.h"
#include "game/ui/UIEnemyInfo.h"
#include "game/ui/UI_DropItem.h"

#include <gtest/gtest.h>

#include <cmath>

namespace chiefdom {
namespace {

using test::TribeWorld;
using test::WarriorInfo;

// Fixture for the tests that let warriors walk: one world with the chief, and at most one camp
// that the helpers act on. Several tests read exact health, so nothing but the test itself or the
// warrior under test may do damage.
class EnemyTest : public testing::Test {
protected:
    void SetUp() override {
        // The helpers below dereference the chief without a check, so a world without him has to
        // stop the test here.
        ASSERT_NE(w.chief, nullptr);
        // With his weapon gone the chief can't wound a warrior by himself, which would spoil the
        // exact health figures below.
        w.NoThrows();
    }
    // A camp of one warrior of `info`'s kind at (-4, 0, 0), its first spawn point.
    Enemy* One(const EnemyInfo& info, int areaNo = 2, int id = 2) {
        // The tribe starts with no axe warrior and its records are replaced by the single one
        // given, so only the count raised in the switch decides who spawns. A type outside the
        // four raises no count.
        TribeInfo tribe = TribeWorld::Tribe(areaNo, id, 0);
        tribe.enemyInfos = {info};
        switch (info.enemyType) {
        case EnemyType::Axe: tribe.axeEnemyCount = 1; break;
        case EnemyType::Spear: tribe.spearEnemyCount = 1; break;
        case EnemyType::Ride: tribe.rideEnemyCount = 1; break;
        case EnemyType::Head: tribe.headEnemyCount = 1; break;
        default: break;
        }
        // Each call overwrites `camp`. Tests pass `*camp` to EnterCamp and LeaveCamp, so One must
        // run first, and after a second call the earlier camp is no longer reachable through the
        // fixture.
        camp = w.Camp(tribe, {0, 0, 0}, 1);
        std::vector<Enemy*> all = camp->Warriors();
        return all.empty() ? nullptr : all.front();
    }
    float ChiefHp() const { return w.chief->HpInfo()->currentHp; }
    void ChiefAt(const Vector3& p) { w.chief->transform().SetPosition(p); }

    TribeWorld w;
    StageTribe* camp = nullptr;
};

TEST_F(EnemyTest, TheCampSetsUpEachKindWithItsWeaponAndRestStateAndLeavesHealthForTheFirstBattle) {
    // `aiWeapon` is what the AI fights with and `held` what the body carries. They differ for Ride
    // alone, which fights with Stone but carries None.
    struct Case {
        EnemyType type;
        WeaponType aiWeapon;
        WeaponType held;
        CharacterState rest;
    } cases[] = {
        {EnemyType::Axe, WeaponType::Axe, WeaponType::Axe, CharacterState::Idle},
        {EnemyType::Spear, WeaponType::Spear, WeaponType::Spear, CharacterState::Idle},
        {EnemyType::Head, WeaponType::Spear, WeaponType::Spear, CharacterState::Idle},
        {EnemyType::Ride, WeaponType::Stone, WeaponType::None, CharacterState::RideIdle},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(EnumName(c.type));
        Enemy* e = One(WarriorInfo(c.type));
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->AreaNo(), 2);
        EXPECT_EQ(e->AreaId(), 2);
        EXPECT_EQ(e->CharacterState(), c.rest);
        ASSERT_TRUE(e->enemyAi);
        EXPECT_EQ(e->enemyAi->weaponType, c.aiWeapon);
        // A missing weapon passes only where None is expected, which is the Ride row; a weapon
        // that is present must match the table.
        if (Weapon* held = e->Weapon()) EXPECT_EQ(held->weaponType, c.held);
        else EXPECT_EQ(c.held, WeaponType::None);
        // Each kind has its own list of spawn points. Head is the last branch, so a new kind added
        // to the table would be checked against Head's points unless it gets a branch here.
        const std::vector<Ref<Transform>>& points = c.type == EnemyType::Axe     ? camp->axeEnemyTrs
                                                    : c.type == EnemyType::Spear ? camp->spearEnemyTrs
                                                    : c.type == EnemyType::Ride  ? camp->rideEnemyTrs
                                                                                 : camp->headEnemyTrs;
        EXPECT_EQ(e->enemyAi->moveTargetInitPos, points[0]->position()) << "its post is its spawn point";
        EXPECT_FALSE(e->uiEnemyInfo) << "the bar comes with the first battle";
        EXPECT_FLOAT_EQ(e->hpInfo->maxHp, 0.0f) << "and so does its health";
        // Bar and health are checked on both sides of this call: the maximum is 0 before it, the
        // current health 30 after it.
        w.EnterCamp(*camp);
        EXPECT_TRUE(e->uiEnemyInfo);
        EXPECT_FLOAT_EQ(e->hpInfo->currentHp, 30.0f);
        EXPECT_EQ(e->hpInfo->Enemy(), e);
        w.LeaveCamp(*camp);
        w.Run(0.3f);
        Destroy(&camp->gameObject());
        // All four kinds share one world, so warriors are destroyed as well as their camp and a
        // frame passes before the next kind is set up. A leftover would mix with the next row.
        for (Enemy* warrior : w.world.FindObjectsOfType<Enemy>()) Destroy(&warrior->gameObject());
        w.Frames(1);
    }
}

TEST_F(EnemyTest, StrollsRestTwoToThreeAndAHalfSecondsThenWalkOutAtMostTwoAndAHalfAndBack) {
    Enemy* e = One(WarriorInfo(EnemyType::Axe));
    EnemyAi& ai = *e->enemyAi;
    ASSERT_TRUE(ai.moveTarget);
    // The stroll is watched through its target point, not the body: the point jumps when a new
    // walk is chosen and stays put in between, so each change marks the start of a walk.
    Vector3 last = ai.moveTarget->position();
    double lastChange = 0.0;
    int out = 0, back = 0;
    // 60 frames a second for 90 seconds, 5400 steps; `i / 60.0` below turns the step back into
    // seconds.
    for (int i = 1; i <= 60 * 90; ++i) {
        w.Frames(1);
        const Vector3 now = ai.moveTarget->position();
        if (now == last) continue;
        const double at = i / 60.0;
        // The gap between two changes holds the walk to the last point as well as the rest after
        // it, so only the lower limit of the rest can be checked here.
        EXPECT_GT(at - lastChange, EnemyAi::kRestMin) << "a rest comes before every walk";
        lastChange = at;
        last = now;
        const Vector3 d = now - ai.moveTargetInitPos;
        // The way back aims at exactly the stored post, so a plain comparison with zero tells a
        // return from an outward walk.
        if (d == Vec3::zero) {
            ++back;
            continue;
        }
        ++out;
        EXPECT_FLOAT_EQ(d.y, 0.0f);
        // The limit holds for x and z separately, so the points lie in a square around the post,
        // not in a circle.
        EXPECT_LE(std::abs(d.x), EnemyAi::kStrollOffset);
        EXPECT_LE(std::abs(d.z), EnemyAi::kStrollOffset);
    }
    EXPECT_GE(out, 3);
    EXPECT_GE(back, 3) << "every other walk goes back to the post";
    // The farthest corner of a 2.5 by 2.5 offset is about 3.54 from the post, so 4 leaves a little
    // room for the body around its target.
    EXPECT_LT(Vec3::DistanceXZ(e->transform().position(), ai.moveTargetInitPos), 4.0f);
}

TEST_F(EnemyTest, AWarriorWithoutSpeedStandsAtItsPostUntilABattleSwitchesItsMovementOn) {
    // Health 30, damage 3, speed 0. Zero speed leaves the warrior without a stroll point and with
    // its agent switched off, instead of giving the agent a speed of 0.
    Enemy* e = One(WarriorInfo(EnemyType::Axe, 30, 3, 0));
    EnemyAi& ai = *e->enemyAi;
    const float templateSpeed = ai.agent->maxSpeed;
    w.Run(10.0f);
    EXPECT_FALSE(ai.moveTarget);
    EXPECT_FALSE(ai.agent->canMove);
    EXPECT_TRUE(ai.isStop);
    // Compared exactly: after ten seconds not even a small drift is accepted.
    EXPECT_EQ(e->transform().position(), Vector3(-4, 0, 0));
    EXPECT_FLOAT_EQ(ai.agent->maxSpeed, templateSpeed) << "its agent keeps the template's speed";
    w.EnterCamp(*camp);
    EXPECT_TRUE(ai.agent->canMove);
    EXPECT_TRUE(ai.isAttack);
}

TEST_F(EnemyTest, AWarriorStrollsAtItsTemplatesAvoidanceAndBattlesAtTheCrewsQuality) {
    Enemy* e = One(WarriorInfo(EnemyType::Spear));
    ASSERT_NE(e, nullptr);
    // The same agent is watched throughout, so the quality must be switched on it when the battle
    // starts and put back when it ends.
    NavAgent& agent = *e->enemyAi->agent;
    w.Run(1.0f);
    EXPECT_EQ(agent.obstacleAvoidanceType, ObstacleAvoidanceType::LowQualityObstacleAvoidance);
    w.EnterCamp(*camp);
    w.Run(0.5f);
    EXPECT_EQ(agent.obstacleAvoidanceType, ObstacleAvoidanceType::HighQualityObstacleAvoidance);
    w.LeaveCamp(*camp);
    w.Run(0.5f);
    EXPECT_EQ(agent.obstacleAvoidanceType, ObstacleAvoidanceType::LowQualityObstacleAvoidance);
    EXPECT_TRUE(e->enemyAi->isMove) << "back to its stroll";
}

// Off the walking graph nobody moves, so the distance set up is the distance measured.
TEST(EnemyReachTest, EachKindStartsItsAttackAtItsReachAndAnExactReachCountsAsWithin) {
    // The rows sit on both sides of each limit: Axe strikes at 1.0 but not at 1.05, Spear at 6.0
    // but not 6.1, Ride at 3.0 but not 3.1. Head is only checked at the 6.0 it shares with Spear.
    struct Case {
        EnemyType type;
        float distance;
        bool attacks;
        CharacterState attack;
    } cases[] = {
        {EnemyType::Axe, 1.0f, true, CharacterState::AttackMelee},
        {EnemyType::Axe, 1.05f, false, CharacterState::AttackMelee},
        {EnemyType::Spear, 6.0f, true, CharacterState::AttackThrow},
        {EnemyType::Spear, 6.1f, false, CharacterState::AttackThrow},
        {EnemyType::Head, 6.0f, true, CharacterState::AttackThrow},
        {EnemyType::Ride, 3.0f, true, CharacterState::RideAttack},
        {EnemyType::Ride, 3.1f, false, CharacterState::RideAttack},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(EnumName(c.type)) + " at " + std::to_string(c.distance));
        // A fresh world for each row, made without the walking graph, so no state or movement
        // carries over from the row before.
        TribeWorld w(false);
        w.NoThrows();
        // Each comparison becomes a count of 1 or 0, so exactly one warrior of the row's kind is
        // made.
        TribeInfo tribe = TribeWorld::Tribe(2, 2, c.type == EnemyType::Axe, c.type == EnemyType::Spear,
                                            c.type == EnemyType::Ride, c.type == EnemyType::Head);
        StageTribe* camp = w.Camp(tribe, {0, 0, 0}, 1);
        Enemy* e = camp->Warriors().front();
        // The chief is put `distance` away on the -z side, which is why the facing check at the
        // end expects a forward z of -1.
        w.chief->transform().SetPosition(e->transform().position() - Vector3(0.0f, 0.0f, c.distance));
        w.EnterCamp(*camp);
        w.Frames(2);
        // Comparing two booleans covers both outcomes: the attack state must be there within reach
        // and must be absent beyond it.
        EXPECT_EQ(e->CharacterState() == c.attack, c.attacks) << EnumName(e->CharacterState());
        // The target is set in every row, even out of reach: reach decides when to strike, not
        // whom to pursue.
        EXPECT_EQ(e->enemyAi->attackTarget.get(), &w.chief->transform());
        EXPECT_EQ(e->enemyAi->agent->canMove, !c.attacks) << "it stops to strike, else it chases";
        const Vector3 facing = e->transform().forward();
        EXPECT_NEAR(facing.z, -1.0f, 1e-3f) << "it turns to face him at once";
    }
}

TEST(EnemyStrikeTest, AMeleeStrikeHurtsTheChiefAtItsHitEventAndTheNextComesAfterTheDelay) {
    TribeWorld w(false);
    w.NoThrows();
    StageTribe* camp = w.Camp(TribeWorld::Tribe(2, 2, 1), {0, 0, 0}, 1);
    Enemy* e = camp->Warriors().front();
    // 0.8 in front of the warrior's post at (-4, 0, 0), inside the axe's reach of 1.0, so it can
    // swing without walking.
    w.chief->transform().SetPosition({-4.0f, 0.0f, -0.8f});
    w.EnterCamp(*camp);
    const float full = w.chief->HpInfo()->currentHp;
    int frame = 0;
    // Stepping frame by frame stops right at the blow, so the state checked next is that of the
    // hit's own frame. The cap of 120 frames, two seconds, ends the loop if no blow lands.
    while (w.chief->HpInfo()->currentHp == full && frame < 120) {
        w.Frames(1);
        ++frame;
    }
    EXPECT_FLOAT_EQ(w.chief->HpInfo()->currentHp, full - 3.0f);
    EXPECT_EQ(e->CharacterState(), CharacterState::AttackMelee) << "the blow lands inside the swing";
    w.Run(0.5f);
    EXPECT_EQ(e->CharacterState(), CharacterState::Idle) << "the swing's end: it rests";
    EXPECT_FLOAT_EQ(w.chief->HpInfo()->currentHp, full - 3.0f) << "one blow a swing";
    // With the half second above this makes 2.0 s since the first blow, time for the second one
    // and not for a third: 3 + 3 = 6 lost.
    w.Run(1.5f); // attackDelayTime 1 s, then the next swing lands
    EXPECT_FLOAT_EQ(w.chief->HpInfo()->currentHp, full - 6.0f);
}

TEST(EnemyStrikeTest, AWarriorStruckAtPointBlankFinishesItsSwingAndStrikesAgain) {
    TribeWorld w(false);
    w.NoThrows();
    StageTribe* camp = w.Camp(TribeWorld::Tribe(2, 2, 1), {0, 0, 0}, 1);
    // The chief stands on the warrior: its agent counts as arrived during the swing.
    w.chief->transform().SetPosition({-4.0f, 0.0f, -0.05f});
    w.EnterCamp(*camp);
    const float full = w.chief->HpInfo()->currentHp;
    w.Run(4.0f);
    // An upper limit on health instead of an exact value, since the number of blows within four
    // seconds isn't fixed here; two blows of 3 are the least accepted.
    EXPECT_LE(w.chief->HpInfo()->currentHp, full - 6.0f) << "at least two blows in four seconds";
}

TEST(EnemyStrikeTest, AThrownSpearCarriesTheWarriorsRecordHurtsTheChiefAndNoWarrior) {
    TribeWorld w(false);
    w.NoThrows();
    TribeInfo tribe = TribeWorld::Tribe(2, 2, 1, 1);
    // The axe warrior will be within its own reach of the chief, so with damage left it would add
    // to the loss that has to be the spear's alone.
    tribe.enemyInfos[0].abilityInfo.damage = 0.0f; // the axe warrior beside the chief only stands there
    StageTribe* camp = w.Camp(tribe, {0, 0, 0}, 1);
    ASSERT_EQ(camp->nearSpearEnemyList.size(), 1u);
    ASSERT_EQ(camp->nearAxeEnemyList.size(), 1u);
    Enemy* axe = camp->nearAxeEnemyList.front().get();
    // The spear warrior stands at (-4, 0, 1.5); the chief 4 units in front of it, the axe warrior by him.
    w.chief->transform().SetPosition({-4.0f, 0.0f, -2.5f});
    // At z -2.2 it stands on the line from the spear warrior at z 1.5 to the chief at z -2.5, so
    // the spear meets its place before his.
    axe->transform().SetPosition({-4.0f, 0.0f, -2.2f});
    w.EnterCamp(*camp);
    w.Run(0.2f); // the re-armed spear is in the hand
    Ref<Bullet> thrown;
    for (int i = 0; i < 120 && !thrown; ++i) {
        w.Frames(1);
        for (Bullet* b : w.world.FindObjectsOfType<Bullet>())
            if (b->isInit) thrown = b;
    }
    ASSERT_TRUE(thrown) << "no throw";
    const DamageInfo* info = thrown->damageInfo();
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(info->player);
    EXPECT_EQ(info->tag, "Enemy");
    EXPECT_EQ(info->targetTag, "Player");
    EXPECT_EQ(info->weaponType, WeaponType::Spear);
    EXPECT_FLOAT_EQ(info->damage, 3.0f);
    EXPECT_NEAR(info->distance, 4.0f, 0.05f);
    const float full = w.chief->HpInfo()->currentHp;
    // Waits up to three seconds for the hit. `thrown` is tested on every pass because the spear
    // may be destroyed during a frame; its record was read before the loop for the same reason.
    for (int i = 0; i < 180 && thrown && !thrown->isTrigger; ++i) w.Frames(1);
    EXPECT_FLOAT_EQ(w.chief->HpInfo()->currentHp, full - 3.0f);
    EXPECT_FLOAT_EQ(axe->hpInfo->currentHp, axe->hpInfo->maxHp) << "a warrior's spear spares its own side";
}

TEST(EnemyStrikeTest, AfterTheChiefDiesEachWarriorFinishesItsSwingAndThenStands) {
    TribeWorld w(false);
    w.NoThrows();
    // A range too small to reach the chief: only the warrior's side of a battle runs, which his death
    // does not stop.
    StageTribe* camp = w.Camp(TribeWorld::Tribe(2, 2, 1), {0, 0, 0}, 1, true, 0.1f);
    Enemy* e = camp->Warriors().front();
    w.chief->transform().SetPosition({-4.0f, 0.0f, -0.8f});
    w.stage->stageTribe = camp;
    // The battle is started on the warrior itself, not through EnterCamp, and the stage names this
    // camp only for the length of the call.
    e->StartTribeBattle();
    w.stage->stageTribe.reset();
    // His death has to fall inside a swing, so the test waits for the attack state before it kills
    // him.
    for (int i = 0; i < 120 && e->CharacterState() != CharacterState::AttackMelee; ++i) w.Frames(1);
    ASSERT_EQ(e->CharacterState(), CharacterState::AttackMelee);
    w.chief->TakeDamage(1000.0f);
    ASSERT_TRUE(w.chief->IsDie);
    w.Run(1.0f);
    EXPECT_EQ(e->CharacterState(), CharacterState::Idle) << "the swing ran to its end";
    EXPECT_FALSE(e->enemyAi->isAttack);
    // Five seconds is well past the 1 s delay between swings, so a warrior still fighting would
    // have had time to begin again.
    w.Run(5.0f);
    EXPECT_EQ(e->CharacterState(), CharacterState::Idle) << "and it stands";
    EXPECT_FALSE(e->enemyAi->attackTarget);
}

TEST_F(EnemyTest, RegenerationStartsThreeSecondsAfterTheBattleAndStopsAtTheMaximum) {
    Enemy* e = One(WarriorInfo(EnemyType::Axe, 30));
    ChiefAt({-4, 0, -20});
    w.EnterCamp(*camp);
    // 30 - 10 leaves 20, the figure that must hold through the battle and the quiet time after it.
    e->TakeDamage(10.0f);
    w.Run(6.0f);
    EXPECT_FLOAT_EQ(e->hpInfo->currentHp, 20.0f) << "no healing during a battle";
    w.LeaveCamp(*camp);
    // The first tick is due 3 + 1.5 = 4.5 s after leaving: 4.3 s is just short of it, and the next
    // half second passes it.
    w.Run(4.3f);
    EXPECT_FLOAT_EQ(e->hpInfo->currentHp, 20.0f) << "3 s of quiet, then the first 1.5 s tick";
    w.Run(0.5f);
    EXPECT_FLOAT_EQ(e->hpInfo->currentHp, 24.0f);
    // 6.3 s after leaving, the second tick at 6.0 s has added another 4.
    w.Run(1.5f);
    EXPECT_FLOAT_EQ(e->hpInfo->currentHp, 28.0f);
    // The third tick would give 32, so the value has to be cut to the maximum of 30.
    w.Run(6.0f);
    EXPECT_FLOAT_EQ(e->hpInfo->currentHp, 30.0f);
}

TEST_F(EnemyTest, AHitFlashesTheBodyAndShowsTheBarForTwoSecondsOnlyWhileTheWarriorIsOnScreen) {
    GameObject& eye = w.world.CreateGameObject("Main Camera");
    eye.tag = "MainCamera";
    eye.AddComponent<Camera>();
    eye.transform().SetPosition({-4, 12, -14});
    eye.transform().LookAt(Vector3(-4, 0, 0));
    Enemy* e = One(WarriorInfo(EnemyType::Axe, 30));
    ChiefAt({-4, 0, -20});
    w.EnterCamp(*camp);
    // Taken only after the camp is entered, since the bar doesn't exist before the first battle.
    UIEnemyInfo& bar = *e->uiEnemyInfo;
    w.Frames(2);
    EXPECT_FALSE(bar.info->activeSelf()) << "not shown before a hit";
    e->TakeDamage(5.0f);
    EXPECT_EQ(e->SkinnedMesh->GetColor(), Color::Red());
    EXPECT_FLOAT_EQ(e->damageTime, Enemy::kDamageShowTime);
    w.Run(1.5f);
    EXPECT_NE(e->SkinnedMesh->GetColor(), Color::Red()) << "the flash is short";
    EXPECT_TRUE(bar.info->activeSelf());
    // 2.2 s after the hit in all, just past the two seconds the bar stays; the check at 1.5 s was
    // still inside them.
    w.Run(0.7f);
    EXPECT_FALSE(bar.info->activeSelf()) << "two seconds after the hit";

    eye.transform().LookAt(Vector3(-4, 30, 40)); // looking away
    e->TakeDamage(5.0f);
    // Half a second is well within the two-second window, so only the camera's turn can be what
    // hides the bar.
    w.Run(0.5f);
    EXPECT_FALSE(bar.info->activeSelf()) << "off screen the bar stays hidden";
}

TEST_F(EnemyTest, DeathPaysTheGoldIntoTheWalletScattersTheOtherLootAndHidesTheBody) {
    Enemy* e = One(WarriorInfo(EnemyType::Axe, 30));
    ChiefAt({-4, 0, -20});
    w.EnterCamp(*camp);
    const int goldBefore = w.save->Gold();
    // Exactly the full health, so reaching 0 is enough to die.
    e->TakeDamage(30.0f);
    ASSERT_TRUE(e->IsDie) << "its health reported the death";
    EXPECT_EQ(e->CharacterState(), CharacterState::Idle) << "the rest state first";
    EXPECT_FALSE(e->enemyAi->agent->canMove);
    EXPECT_FALSE(e->enemyAi->attackTarget);
    // The second hit comes while the body is still in its rest state, so it is the death itself
    // and not the Die state that has to block it.
    e->TakeDamage(10.0f);
    EXPECT_FLOAT_EQ(e->hpInfo->currentHp, 0.0f) << "a dead warrior takes no hits";
    w.Run(0.15f);
    EXPECT_EQ(e->CharacterState(), CharacterState::Die);
    w.Run(0.3f);
    int meat = 0, teeth = 0, gold = 0;
    for (Item_Drop* d : w.world.FindObjectsOfType<Item_Drop>()) {
        // Drops that have not been set up are passed over; only real loot is counted.
        if (!d->IsInit()) continue;
        if (d->ItemType() == ItemType::Meat) ++meat;
        if (d->ItemType() == ItemType::Teeth) {
            ++teeth;
            // Teeth fall as one item carrying the amount 3, unlike meat, where two pieces mean two
            // items.
            EXPECT_EQ(d->DropItemInfo()->DropAmount, 3);
        }
        if (d->ItemType() == ItemType::Gold) ++gold;
    }
    EXPECT_EQ(meat, 2) << "meat falls piece by piece";
    EXPECT_EQ(teeth, 1);
    EXPECT_EQ(gold, 0) << "gold is never left on the ground";
    EXPECT_GT(w.world.FindObjectsOfType<UI_DropItem>().size(), 0u) << "coins fly to the counter";
    // 3.45 s since death in all, past the 2.2 s at which the body is hidden and long enough for
    // the coins to land.
    w.Run(3.0f);
    EXPECT_EQ(w.save->Gold(), goldBefore + 8) << "each coin credits its share when it lands";
    EXPECT_FALSE(e->enemy->activeSelf()) << "hidden 2.2 s after death";
}

TEST_F(EnemyTest, TheAreaOpeningTakesTheBarAndTheStrollPoint) {
    Enemy* e = One(WarriorInfo(EnemyType::Axe, 30));
    ChiefAt({-4, 0, -20});
    w.EnterCamp(*camp);
    // Separate references to the two objects: they turn false only when the objects are gone,
    // whereas the warrior's own fields could merely have been cleared.
    Ref<UIEnemyInfo> bar = e->uiEnemyInfo;
    Ref<Transform> point = e->enemyAi->moveTarget;
    ASSERT_TRUE(bar);
    ASSERT_TRUE(point);
    w.LeaveCamp(*camp);
    e->OpenArea();
    // The frame lets the destruction take effect before the references are tested.
    w.Frames(1);
    EXPECT_FALSE(bar);
    EXPECT_FALSE(point);
    EXPECT_FALSE(e->enemyAi->agent->target);
    EXPECT_FALSE(e->uiEnemyInfo);
}

TEST_F(EnemyTest, AnimationEventsWithoutATargetOrOfOtherNamesDoNothing) {
    Enemy* e = One(WarriorInfo(EnemyType::Axe, 30));
    // Within the axe's reach, so distance can't be the reason when an event below does no harm.
    ChiefAt({-4, 0, -0.8f});
    AnimatorReceiver& receiver = *e->enemyAi->AnimatorReceiver;
    const float full = w.chief->HpInfo()->currentHp;
    // Events are fed in by hand, without waiting for the animation, so each one's effect shows at
    // once.
    receiver.Receive("AttackMelee");
    EXPECT_FLOAT_EQ(w.chief->HpInfo()->currentHp, full) << "no target outside a battle";
    w.EnterCamp(*camp);
    // Two frames give the warrior its target but don't bring its own swing to the hit, so the loss
    // of 3 at the end comes from the event sent by hand.
    w.Frames(2);
    ASSERT_TRUE(e->enemyAi->attackTarget);
    receiver.Receive("Jump");
    receiver.Receive("");
    EXPECT_FLOAT_EQ(w.chief->HpInfo()->currentHp, full);
    receiver.Receive("AttackMelee");
    EXPECT_FLOAT_EQ(w.chief->HpInfo()->currentHp, full - 3.0f);
}

} // namespace
} // namespace chiefdom
