// Hit points: the damage gates, the floor at 0, the single death report, healing, what the floating
// numbers are given, and the self-healing clock.
#include "game/characters/HpInfo.h"

#include "engine/core/World.h"
#include "engine/platform/Random.h"
#include "game/characters/Player.h"
#include "game/flow/GamePlayManager.h"
#include "game/flow/StageManager.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace chiefdom {
namespace {

// Checks hit points by calling TakeDamage and RecoveryHp directly and reading back the fields and
// the reported numbers. The fixture puts lambdas into the static HpInfo::Ui() table, and each call
// to one is stored as a Shown record in damages or recoveries, so tests can count what a screen
// would have shown. The world is not stepped; everything checked happens within the calls. An Init
// has to claim a record before its hits give numbers, and the chief is registered in
// GamePlayManager::player so that his death can reach him. The last test needs none of this and
// works on the free function RecoveryClockStep.
struct Shown {
    bool isPlayer;
    float amount;
    int dir;
};

// The other ability fields keep their defaults, so the maximum is the only thing a test varies.
AbilityInfo WithMaxHp(float maxHp) {
    AbilityInfo info;
    info.maxHp = maxHp;
    return info;
}

class HpInfoTest : public testing::Test {
protected:
    void SetUp() override {
        // The number directions are random, so a fixed seed makes the test that collects them give
        // the same result on each run.
        Random::InitState(7);
        HpInfo::Ui().ShowDamageUI = [this](bool isPlayer, int damage, int dir, const Vector3&) {
            damages.push_back({isPlayer, static_cast<float>(damage), dir});
        };
        HpInfo::Ui().ShowRecoveryUI = [this](bool isPlayer, float recovery, int dir, const Vector3&) {
            recoveries.push_back({isPlayer, recovery, dir});
        };
        play = &world.CreateGameObject("GamePlayManager").AddComponent<GamePlayManager>();
        stages = &world.CreateGameObject("StageManager").AddComponent<StageManager>();
        GameObject& chiefObject = world.CreateGameObject("Chief");
        hp = &chiefObject.AddComponent<HpInfo>();
        chief = &chiefObject.AddComponent<Player>();
        play->player = chief;
    }
    // The callbacks capture this fixture, so they have to leave the static table before it is
    // destroyed.
    void TearDown() override { HpInfo::Ui() = {}; }

    World world;
    GamePlayManager* play = nullptr;
    StageManager* stages = nullptr;
    HpInfo* hp = nullptr;
    Player* chief = nullptr;
    std::vector<Shown> damages, recoveries;
};

TEST_F(HpInfoTest, HitsAreDroppedWhileTheStageIsClearedOrDamageIsOff) {
    struct Case {
        bool stageClear, damageOff, hurts;
    };
    // The cases cover all four combinations of the two flags; the hit counts only when both are
    // off.
    for (Case c : {Case{false, false, true}, Case{true, false, false}, Case{false, true, false}, Case{true, true, false}}) {
        SCOPED_TRACE(testing::Message() << "stageClear " << c.stageClear << " damageOff " << c.damageOff);
        hp->Init_Player(WithMaxHp(100), nullptr);
        damages.clear();
        stages->stageClear = c.stageClear;
        play->isDamageOff = c.damageOff;
        hp->TakeDamage(30);
        EXPECT_FLOAT_EQ(hp->currentHp, c.hurts ? 70.0f : 100.0f);
        EXPECT_EQ(damages.size(), c.hurts ? 1u : 0u);
        EXPECT_FLOAT_EQ(hp->damage, c.hurts ? 30.0f : 0.0f);
        // Cleared by hand so that the 30 from a hit that landed cannot be read as the result of
        // the next case, which expects 0.
        hp->damage = 0;
    }
}

TEST_F(HpInfoTest, TheKillingBlowShowsItsNumberAndDeathIsReportedOnce) {
    hp->Init_Player(WithMaxHp(50), nullptr);
    hp->TakeDamage(20);
    hp->TakeDamage(30); // exactly the remaining HP
    EXPECT_FLOAT_EQ(hp->currentHp, 0.0f);
    EXPECT_TRUE(hp->dead);
    EXPECT_TRUE(chief->IsDie) << "the chief registered with the play manager hears of his death";
    ASSERT_EQ(damages.size(), 2u);
    EXPECT_FLOAT_EQ(damages[1].amount, 30.0f);

    // A caller that does not check IsDie hits again: nothing shown, nothing reported.
    chief->IsDie = false;
    // IsDie was lowered by hand just before, so a second report would raise it again and be
    // noticed.
    hp->TakeDamage(30);
    EXPECT_FLOAT_EQ(hp->currentHp, 0.0f);
    EXPECT_EQ(damages.size(), 2u);
    EXPECT_FALSE(chief->IsDie);
}

TEST_F(HpInfoTest, OverkillStopsAtZeroAndAnInitBringsTheRecordBack) {
    hp->Init_Player(WithMaxHp(40), nullptr);
    hp->TakeDamage(1000);
    EXPECT_FLOAT_EQ(hp->currentHp, 0.0f);
    EXPECT_TRUE(hp->dead);

    // Lowers the flag from the first death, so the last check can only be met by a second report.
    chief->IsDie = false;
    hp->Init_Player(WithMaxHp(60), nullptr);
    EXPECT_FALSE(hp->dead);
    EXPECT_FLOAT_EQ(hp->maxHp, 60.0f);
    EXPECT_FLOAT_EQ(hp->currentHp, 60.0f);
    hp->TakeDamage(60);
    EXPECT_TRUE(hp->dead);
    EXPECT_TRUE(chief->IsDie) << "after an Init the creature can die again";
}

TEST_F(HpInfoTest, NumbersShowTheDamageRoundedDownOnTheOwnersSideWithAFreshDirection) {
    hp->Init_Player(WithMaxHp(1000), nullptr);
    hp->TakeDamage(7.9f);
    ASSERT_EQ(damages.size(), 1u);
    EXPECT_FLOAT_EQ(damages[0].amount, 7.0f);
    EXPECT_TRUE(damages[0].isPlayer);

    std::set<int> directions;
    // All the hits together cost less than 70 of 1000 HP, so he stays alive and every hit still
    // shows a number.
    for (int i = 0; i < 60; ++i) hp->TakeDamage(1.0f);
    for (const Shown& s : damages) directions.insert(s.dir);
    EXPECT_EQ(directions, (std::set<int>{-1, 0, 1}));

    struct Case {
        const char* who;
        bool playerSide;
    };
    for (Case c : {Case{"crew", true}, Case{"warrior", false}}) {
        SCOPED_TRACE(c.who);
        HpInfo& other = world.CreateGameObject(c.who).AddComponent<HpInfo>();
        if (c.playerSide) other.Init_PlayerAi(WithMaxHp(10), nullptr);
        else other.Init_Enemy(WithMaxHp(10), nullptr);
        damages.clear();
        other.TakeDamage(3);
        ASSERT_EQ(damages.size(), 1u);
        EXPECT_EQ(damages[0].isPlayer, c.playerSide);
    }

    HpInfo& nobody = world.CreateGameObject("prop").AddComponent<HpInfo>();
    // No Init runs here, so the HP is set by hand. The hit must still cost HP, 10 - 3 = 7,
    // although no number appears.
    nobody.maxHp = nobody.currentHp = 10;
    damages.clear();
    nobody.TakeDamage(3);
    EXPECT_FLOAT_EQ(nobody.currentHp, 7.0f);
    EXPECT_TRUE(damages.empty()) << "a record no Init claimed shows nothing";
}

TEST_F(HpInfoTest, HealingClampsAtTheMaximumButShowsTheWholeAmount) {
    hp->Init_Player(WithMaxHp(100), nullptr);
    hp->RecoveryHp(10);
    EXPECT_TRUE(recoveries.empty()) << "a heal at full HP shows nothing";

    hp->TakeDamage(5);
    // 95 + 10 is capped at 100, yet the number shown is the full 10 and not the 5 that were
    // missing.
    hp->RecoveryHp(10);
    EXPECT_FLOAT_EQ(hp->currentHp, 100.0f);
    ASSERT_EQ(recoveries.size(), 1u);
    EXPECT_FLOAT_EQ(recoveries[0].amount, 10.0f);
    EXPECT_EQ(recoveries[0].dir, 0);
    EXPECT_TRUE(recoveries[0].isPlayer);

    // Healing has no gates.
    hp->TakeDamage(50);
    // The flags go up only after the hit, because either of them would drop it. The heal then
    // gives 50 + 20 = 70.
    stages->stageClear = true;
    play->isDamageOff = true;
    hp->RecoveryHp(20);
    EXPECT_FLOAT_EQ(hp->currentHp, 70.0f);
}

TEST_F(HpInfoTest, TheRecoveryClockWaitsForItsStartThenTicksAndKeepsItsTickAcrossAFight) {
    float start = 0, tick = 0;
    int ticks = 0;
    auto run = [&](float seconds) {
        // Steps of 0.25 s are exact in binary, so the sums land on the 3 s start wait and the 2 s
        // tick wait without rounding error, and the strict comparisons are tested right at their
        // edge.
        for (int i = 0; i < static_cast<int>(seconds * 4); ++i) ticks += RecoveryClockStep(start, tick, 0.25f, 3, 2);
    };
    run(3.0f);
    EXPECT_EQ(ticks, 0) << "nothing before the start wait has passed";
    // Eight more steps bring the tick accumulator to exactly 2, which is not yet above the wait;
    // the next step makes it 2.25.
    run(2.0f);
    EXPECT_EQ(ticks, 0) << "the comparisons are strict";
    run(0.25f);
    EXPECT_EQ(ticks, 1) << "the first tick once the tick wait is passed too";
    run(1.0f);
    EXPECT_EQ(ticks, 1);

    start = 0; // a fight: the start wait begins again, the tick accumulator keeps its 1 s
    run(3.0f);
    EXPECT_EQ(ticks, 1);
    // Five steps take the kept 1 s to 2.25 s. An accumulator starting from 0 would need nine
    // steps.
    run(1.25f);
    EXPECT_EQ(ticks, 2) << "the first tick after a fight may come sooner than a full tick wait";
}

} // namespace
} // namespace chiefdom
