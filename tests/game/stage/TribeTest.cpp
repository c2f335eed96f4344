// Tribe camps with the shipped warriors: spawning from the record, battles started and reset by the camp's
// range and by the chief's own range, the respawn of a camp left unfinished, the wipe-out, the chief's death
// in a battle, the portal, and the wall notice in front of a closed area.
#include "engine/platform/Joystick.h"
#include "game/characters/PlayerAttackRange.h"
#include "game/opponents/TribeTestSupport.h"
#include "game/stage/StagePortal.h"
#include "game/stage/TribeWall.h"
#include "game/ui/UIPopup_Noti.h"

#include <gtest/gtest.h>

namespace chiefdom {
namespace {

using test::TribeWorld;

// Plays tribe battles in a small world with the chief, a stage and camps built from records. A
// test builds a camp, brings the chief in by position or EnterCamp, kills through KillSome, and
// then reads the outcome from the camp, the stage's battle flags and the save. Moving the chief
// has no effect until frames have run, because the ranges report him during a frame. The stage
// also remembers the current battle's camp, lets go of it a moment after a reset, and counts the
// dead through it, so the time run between two steps is part of what is tested.
int Living(const StageTribe& camp) { return camp.AliveCount(); }

class TribeTest : public testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so the bodies use w.chief
        // without checking it.
        ASSERT_NE(w.chief, nullptr);
        w.NoThrows();
    }
    // Kills up to n living warriors in list order, through TakeDamage, so the camp's own counting
    // and wipe-out follow as they do in play. The dead are skipped: a second call goes on to the
    // next living warrior, and an n above the number alive kills the whole camp.
    void KillSome(StageTribe& camp, int n) {
        for (Enemy* e : camp.Warriors())
            if (n > 0 && !e->IsDie) {
                e->TakeDamage(100000.0f);
                --n;
            }
    }
    TribeWorld w;
};

TEST_F(TribeTest, ACampFieldsOneWarriorPerSpawnPointOfItsKindUpToItsCount) {
    // The expected number is the smaller of count and points for each kind that has a record. Five
    // axe on three points give 3; two axe and two spear on three points each give 2 + 2 = 4.
    struct Case {
        const char* what;
        int axe, spear, points;
        bool spearRecord;
        int expected;
    } cases[] = {
        {"five axe on three points", 5, 0, 3, true, 3},
        {"two axe and two spear on three points each", 2, 2, 3, true, 4},
        {"a record whose count is 0", 2, 0, 3, true, 2},
        {"a count without a record", 0, 3, 3, false, 0},
        {"no points", 4, 0, 0, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TribeInfo info = TribeWorld::Tribe(2, 2, c.axe, c.spear);
        // Counts and records are set apart from each other to show that a warrior needs both:
        // three spear without a record field nobody, and a spear record with a count of 0 adds
        // nobody to the two axe.
        if (!c.spearRecord)
            info.enemyInfos.clear();
        else if (c.spear == 0)
            info.enemyInfos.push_back(test::WarriorInfo(EnemyType::Spear));
        StageTribe* camp = w.Camp(info, {0, 0, 20}, c.points);
        EXPECT_EQ(camp->TotalCount(), c.expected);
        for (Enemy* e : camp->Warriors()) EXPECT_TRUE(e->IsOfTribe(2, 2));
        for (const Ref<Enemy>& e : camp->nearAxeEnemyList) EXPECT_EQ(e->EnemyInfo().enemyType, EnemyType::Axe);
        for (const Ref<Enemy>& e : camp->nearSpearEnemyList) EXPECT_EQ(e->EnemyInfo().enemyType, EnemyType::Spear);
        // The warriors stand beside the camp, under its parent, at their points.
        for (size_t k = 0; k < camp->nearAxeEnemyList.size(); ++k) {
            // The k-th warrior belongs to the k-th point, so with fewer warriors than points it is
            // the last points that stay empty.
            EXPECT_EQ(camp->nearAxeEnemyList[k]->transform().parent(), camp->transform().parent());
            EXPECT_EQ(camp->nearAxeEnemyList[k]->transform().position(), camp->axeEnemyTrs[k]->position());
        }
    }
}

TEST_F(TribeTest, ACampStoredAsWipedOutFieldsNobodyAndCannotStartABattle) {
    // The save has to hold the camp before the camp is built, as the very next checks expect it to
    // come up already wiped out.
    w.save->SetTribeData(2, 2);
    StageTribe* camp = w.Camp(TribeWorld::Tribe(2, 2, 3), {0, 0, 0});
    EXPECT_TRUE(camp->isAllKill);
    EXPECT_EQ(camp->TotalCount(), 0);
    EXPECT_FALSE(camp->tribeRange->gameObject().activeSelf());
    // The chief is put in the middle of the camp and given frames to be noticed, so the missing
    // battle is not just a matter of distance.
    w.chief->transform().SetPosition({0, 0, 0});
    w.Frames(3);
    EXPECT_FALSE(w.stage->IsTribeBattle);
}

TEST_F(TribeTest, WalkingIntoTheRangeStartsTheBattleAndLeavingItResetsTheCamp) {
    StageTribe* camp = w.Camp(TribeWorld::Tribe(2, 2, 3, 2), {0, 0, 0});
    // 5 from the centre is inside the camp's range; the -30 used further down is well outside it.
    w.chief->transform().SetPosition({0, 0, -5});
    w.Frames(2);
    ASSERT_TRUE(w.stage->IsTribeBattle) << "the range reported the chief";
    EXPECT_TRUE(w.stage->IsEnterTribe);
    EXPECT_EQ(w.stage->StageTribe(), camp);
    EXPECT_TRUE(camp->IsBattle());
    EXPECT_EQ(w.stage->axeEnemyList.size(), 3u);
    EXPECT_EQ(w.stage->spearEnemyList.size(), 2u);
    EXPECT_EQ(w.range->nearAxeEnemyList.size(), 3u) << "the chief's range knows whom to aim at";
    for (Enemy* e : camp->Warriors()) {
        EXPECT_TRUE(e->enemyAi->isBattle);
        EXPECT_TRUE(e->enemyAi->isAttack);
    }
    // The battle flags are set as soon as the range reports the chief, but the target is checked
    // after a second of game time, once the warriors have had time to pick him.
    w.Run(1.0f);
    for (Enemy* e : camp->Warriors()) EXPECT_EQ(e->enemyAi->attackTarget.get(), &w.chief->transform());

    w.chief->transform().SetPosition({0, 0, -30});
    w.Frames(2);
    EXPECT_FALSE(w.stage->IsTribeBattle);
    EXPECT_FALSE(w.stage->IsEnterTribe);
    EXPECT_FALSE(w.stage->IsDetectionEnemy);
    EXPECT_TRUE(w.stage->axeEnemyList.empty());
    EXPECT_TRUE(w.stage->spearEnemyList.empty());
    for (Enemy* e : camp->Warriors()) {
        EXPECT_FALSE(e->enemyAi->isBattle);
        EXPECT_FALSE(e->enemyAi->attackTarget);
    }
    EXPECT_EQ(w.stage->StageTribe(), camp) << "kept a moment after the battle";
    // The reset lets go of the camp with a delay, which has to be over after 0.3 s.
    w.Run(0.3f);
    EXPECT_EQ(w.stage->StageTribe(), nullptr);
}

TEST_F(TribeTest, TheChiefsOwnRangeMeetingAWarriorOutsideEveryCampStartsAndEndsItsCampsBattle) {
    GameObject& areaRoot = *w.areaObject;
    StageArea& area = areaRoot.AddComponent<StageArea>();
    area.areaLevel = 2;
    // A camp whose range the chief never enters.
    w.Camp(TribeWorld::Tribe(2, 2, 1), {0, 0, 0}, 5, false, 0.1f);
    // Init comes after the camp is built, because stageTribeList, read two lines down, must
    // already contain it. The area's level 2 matches the area number in the camp's record.
    area.Init();
    w.stage->stageAreaList.emplace_back(&area);
    StageTribe* camp = area.stageTribeList.front().get();
    w.chief->transform().SetPosition({-4, 0, -4}); // 4 from the warrior: inside his range, outside the camp's
    w.Frames(2);
    // The two flags tell the two ways into a battle apart: IsDetectionEnemy comes from the chief's
    // own range, IsEnterTribe from the camp's. Here the first alone has to start the battle, and
    // losing it has to end the battle.
    EXPECT_TRUE(w.stage->IsDetectionEnemy);
    EXPECT_FALSE(w.stage->IsEnterTribe);
    EXPECT_TRUE(camp->IsBattle());
    w.chief->transform().SetPosition({-4, 0, -40});
    w.Frames(2);
    EXPECT_FALSE(w.stage->IsDetectionEnemy);
    EXPECT_FALSE(w.stage->IsTribeBattle);
}

TEST_F(TribeTest, TheDeadOfACampLeftUnfinishedComeBackAfterItsRespawnTimeUnlessTheBattleResumes) {
    StageTribe* camp = w.Camp(TribeWorld::Tribe(2, 2, 4, 0, 0, 0, 20.0f), {0, 0, 0});
    w.EnterCamp(*camp);
    KillSome(*camp, 2);
    w.LeaveCamp(*camp);
    EXPECT_NEAR(camp->RespawnIn(), 20.0f, 0.05f);
    // The two runs bracket the 20 s respawn time: after 19.5 s the two dead are still down, after
    // 20.2 s they are back.
    w.Run(19.5f);
    EXPECT_EQ(Living(*camp), 2);
    w.Run(0.7f);
    EXPECT_EQ(Living(*camp), 4) << "back after 20 s";
    // A negative value means that no countdown is running.
    EXPECT_LT(camp->RespawnIn(), 0.0f);
    for (Enemy* e : camp->Warriors()) {
        EXPECT_FLOAT_EQ(e->hpInfo->currentHp, e->hpInfo->maxHp);
        EXPECT_TRUE(e->enemy->activeSelf());
    }

    w.EnterCamp(*camp);
    KillSome(*camp, 3);
    w.LeaveCamp(*camp);
    // Half of the 20 s pass before the chief returns, then 25 s more. A countdown that ran on
    // through the battle would be over by then and bring the three dead back, so one living
    // warrior shows that it was dropped.
    w.Run(10.0f);
    w.EnterCamp(*camp);
    EXPECT_LT(camp->RespawnIn(), 0.0f) << "the countdown stops when the battle starts again";
    w.Run(25.0f);
    EXPECT_EQ(Living(*camp), 1) << "the dead stay dead while the chief fights the camp";
}

TEST_F(TribeTest, CampsOfArea1AndCampsWithId1NeverBringTheirDeadBack) {
    struct Case {
        // The dead return only when the area is above 1 and the id is not 1. 1-2 and 2-1 each fail
        // one of the two conditions, 1-1 fails both, and 2-2 and 3-4 meet both.
        int areaNo, id;
        bool returns;
    } cases[] = {{1, 2, false}, {2, 1, false}, {3, 1, false}, {1, 1, false}, {2, 2, true}, {3, 4, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.areaNo << "-" << c.id);
        StageTribe* camp = w.Camp(TribeWorld::Tribe(c.areaNo, c.id, 2, 0, 0, 0, 5.0f), {0, 0, 0});
        w.EnterCamp(*camp);
        KillSome(*camp, 1);
        w.LeaveCamp(*camp);
        // One second past the 5 s respawn time, so a camp that can bring its dead back has done
        // so.
        w.Run(6.0f);
        EXPECT_EQ(Living(*camp), c.returns ? 2 : 1);
        // The warriors stand beside the camp and not under it, so destroying the camp would leave
        // them in the world. They go first, while the camp can still list them, and the frame
        // below lets the destruction take effect before the next camp is built on the same spot.
        for (Enemy* e : camp->Warriors()) Destroy(&e->gameObject());
        Destroy(&camp->gameObject());
        w.Frames(1);
    }
}

TEST_F(TribeTest, TheLastWarriorsDeathStoresTheCampAndEndsTheBattleInVictory) {
    StageTribe* camp = w.Camp(TribeWorld::Tribe(2, 2, 2), {0, 0, 0});
    w.chief->transform().SetPosition({0, 0, -5});
    w.Frames(2);
    ASSERT_TRUE(camp->IsBattle());
    KillSome(*camp, 1);
    EXPECT_FALSE(camp->isAllKill);
    EXPECT_FALSE(w.save->IsAllKillTribe(2, 2));
    KillSome(*camp, 1);
    EXPECT_TRUE(camp->isAllKill);
    // No frame runs between the last kill and these checks, so storing the camp, switching its
    // range off and ending the battle must all happen within the killing blow.
    EXPECT_TRUE(w.save->IsAllKillTribe(2, 2)) << "stored at once";
    EXPECT_FALSE(camp->tribeRange->gameObject().activeSelf());
    EXPECT_FALSE(w.stage->IsTribeBattle);
    EXPECT_FALSE(w.stage->IsEnterTribe);
    EXPECT_FALSE(w.stage->IsDetectionEnemy);
    EXPECT_LT(camp->RespawnIn(), 0.0f) << "a wiped-out camp has nothing to bring back";
    // The chief still stands where the battle was; ten seconds there must neither revive the camp
    // nor start it again.
    w.Run(10.0f);
    EXPECT_EQ(Living(*camp), 0);
}

TEST_F(TribeTest, ACampWhoseLastWarriorFellOutsideItsBattleIsCountedWhenItsBattleStartsAgain) {
    StageTribe* camp = w.Camp(TribeWorld::Tribe(1, 1, 2), {0, 0, 0});
    w.EnterCamp(*camp);
    KillSome(*camp, 1);
    w.LeaveCamp(*camp);
    // The wait lets the stage forget the camp. Without it the next death would still find a battle
    // camp and be counted at once.
    w.Run(0.3f);
    ASSERT_EQ(w.stage->StageTribe(), nullptr);
    KillSome(*camp, 1); // a throw still in the air as he left
    EXPECT_FALSE(camp->isAllKill) << "no battle camp is recorded: nothing is counted";
    // Starting the battle finds nobody alive and counts the wipe-out then. Camp 1-1 has no
    // respawn, so nothing else would ever finish it.
    w.EnterCamp(*camp);
    EXPECT_TRUE(camp->isAllKill) << "a camp that never comes back would stand empty for ever";
    EXPECT_TRUE(w.save->IsAllKillTribe(1, 1));
    EXPECT_FALSE(w.stage->IsTribeBattle);
}

TEST_F(TribeTest, ABattleResumedWithinAMomentOfItsResetKeepsItsCamp) {
    StageTribe* camp = w.Camp(TribeWorld::Tribe(2, 2, 2), {0, 0, 0}, 5, true, 0.1f);
    w.stage->stageTribe = camp;
    // No frame runs between the reset and the new start, so the reset's delayed clean-up is still
    // pending when the battle is on again. The 0.5 s below outlast it; if it cleared the camp
    // anyway, the two deaths after it would go uncounted.
    camp->ResetTribe(false);
    camp->StartBattle();
    w.Run(0.5f);
    EXPECT_EQ(w.stage->StageTribe(), camp) << "the reset's late clean-up leaves a running battle alone";
    EXPECT_TRUE(w.stage->IsTribeBattle);
    KillSome(*camp, 2);
    EXPECT_TRUE(camp->isAllKill) << "and its dead are counted";
}

TEST_F(TribeTest, TheChiefsDeathStopsTheBattleRevivalResumesItAndGivingUpResetsTheCamp) {
    StageTribe* camp = w.Camp(TribeWorld::Tribe(2, 2, 3), {0, 0, 0});
    w.chief->transform().SetPosition({0, 0, -5});
    w.Frames(2);
    ASSERT_TRUE(camp->IsBattle());
    KillSome(*camp, 1);
    w.chief->TakeDamage(10000.0f);
    ASSERT_TRUE(w.chief->IsDie);
    // Death replaces IsTribeBattle with IsTribeBattleDie, which marks a battle that a revival can
    // take up again. The warriors stop, but the chief still counts as being in the camp.
    EXPECT_TRUE(w.stage->IsTribeBattleDie);
    EXPECT_FALSE(w.stage->IsTribeBattle);
    EXPECT_TRUE(w.stage->IsEnterTribe) << "he still lies in the camp";
    for (Enemy* e : camp->Warriors()) EXPECT_FALSE(e->enemyAi->isBattle);
    // A second is longer than the 0.3 s in which an ordinary reset lets go of the camp, so the
    // camp is being held on purpose.
    w.Run(1.0f);
    EXPECT_EQ(w.stage->StageTribe(), camp) << "kept for his revival";
    EXPECT_GT(camp->RespawnIn(), 0.0f) << "reset as any battle left unfinished";

    w.stage->OnRevival();
    // The revival takes time, and the battle is checked after it. One of three warriors had
    // fallen, so two must be alive and the countdown begun by his death must be gone.
    w.Run(3.0f);
    EXPECT_FALSE(w.chief->IsDie);
    EXPECT_FALSE(w.stage->IsTribeBattleDie);
    EXPECT_TRUE(camp->IsBattle()) << "the battle resumes with the same camp";
    EXPECT_EQ(Living(*camp), 2) << "and the fallen stay fallen";
    EXPECT_LT(camp->RespawnIn(), 0.0f);

    w.chief->TakeDamage(10000.0f);
    // Giving up clears what the death had kept: the flags and the camp go, while the countdown
    // stays, so the camp recovers as if he had walked away.
    w.stage->OnNotRevival();
    w.Run(0.5f);
    EXPECT_FALSE(w.stage->IsTribeBattleDie);
    EXPECT_FALSE(w.stage->IsTribeBattle);
    EXPECT_FALSE(w.stage->IsEnterTribe);
    EXPECT_EQ(w.stage->StageTribe(), nullptr);
    EXPECT_GT(camp->RespawnIn(), 0.0f) << "left unfinished: its dead come back";
}

TEST_F(TribeTest, SteppingOnThePortalEndsTheBattleAtOnce) {
    StageTribe* camp = w.Camp(TribeWorld::Tribe(2, 2, 2), {0, 0, 0});
    GameObject& portalObject = w.world.CreateGameObject("Portal", &w.stage->transform());
    StagePortal& portal = portalObject.AddComponent<StagePortal>();
    w.EnterCamp(*camp);
    ASSERT_TRUE(w.stage->IsTribeBattle);
    // The contact is passed in by hand and no frame follows, so the portal must drop the camp at
    // once and not after the delay seen when the chief walks out.
    portal.OnTriggerEnter(*w.chief->characterController);
    EXPECT_FALSE(w.stage->IsTribeBattle);
    EXPECT_FALSE(w.stage->IsEnterTribe);
    EXPECT_EQ(w.stage->StageTribe(), nullptr);
    for (Enemy* e : camp->Warriors()) EXPECT_FALSE(e->enemyAi->isBattle);
}

// Adds a wall to the tribe world and bumps the chief into it by calling its trigger directly. The
// notice is reached through static calls, so TearDown closes it while the world still exists and
// no later test starts with it up.
class TribeWallTest : public TribeTest {
protected:
    void SetUp() override {
        TribeTest::SetUp();
        GameObject& wallObject = w.world.CreateGameObject("TribeWall");
        wall = &wallObject.AddComponent<TribeWall>();
    }
    void TearDown() override { UIPopup_Noti::SetActive(false, NotiType::None); }
    void Bump() { wall->OnTriggerEnter(*w.chief->characterController); }
    // No popup reads the same as a closed one: both give None.
    NotiType Shown() const {
        UIPopup_Noti* p = UIPopup_Noti::GetInst();
        return p ? p->notiType : NotiType::None;
    }
    TribeWall* wall = nullptr;
};

TEST_F(TribeWallTest, TheWallExplainsOnceEveryThreeSecondsAndNotOverAnotherNotice) {
    // With the main tutorial unfinished the wall would show its Desc instruction instead, as the
    // last test checks.
    w.save->AddFinishTutorial(TutorialType::Main);
    Bump();
    EXPECT_EQ(Shown(), NotiType::AllKillEnemy);
    // False means the cool-down is running; the flag turns true again once the wall may speak.
    EXPECT_FALSE(wall->isShowNoti);
    UIPopup_Noti::SetActive(false, NotiType::None);
    w.Run(1.0f);
    Bump();
    EXPECT_EQ(Shown(), NotiType::None) << "within the cool-down";
    // 1.0 + 2.2 = 3.2 s since the first notice, just past the three seconds. The refused bump at
    // 1.0 s must not restart the wait, or it would last until 4.0 s.
    w.Run(2.2f);
    EXPECT_TRUE(wall->isShowNoti);
    UIPopup_Noti::SetActive(true, NotiType::CarryFull);
    Bump();
    EXPECT_EQ(Shown(), NotiType::CarryFull) << "another notice is up";
    // A bump that shows nothing must not use up the wall's turn.
    EXPECT_TRUE(wall->isShowNoti);
    UIPopup_Noti::SetActive(false, NotiType::None);
    // The cool-down is over and no notice is up, so the crew tag is the one thing left that can
    // keep the wall silent.
    GameObject& other = w.world.CreateGameObject("Crew");
    other.tag = "Crew";
    wall->OnTriggerEnter(other.AddComponent<SphereCollider>());
    EXPECT_EQ(Shown(), NotiType::None) << "only the chief";
}

TEST_F(TribeWallTest, BeforeTheTutorialIsFinishedTheWallShowsItsInstruction) {
    Bump();
    EXPECT_EQ(Shown(), NotiType::Desc);
}

} // namespace
} // namespace chiefdom
