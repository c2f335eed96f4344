// Crew members one at a time: the formation lookups, the tribe-battle choice, reach and attack orders, the
// blow and the throw, what hurts a crew member (projectiles, animals) and how the opponents' ranges see it.
#include "game/characters/CrewManager.h"
#include "game/characters/CrewTestSupport.h"
#include "engine/anim/Animator.h"
#include "engine/physics/Rigidbody.h"
#include "game/opponents/AnimalAttackRange.h"

#include <gtest/gtest.h>

#include <optional>

namespace chiefdom {
namespace {

using test::CrewWorld;
using test::PigInfo;

// Makes crew members through the stage and gives them orders directly, normally SetAttackTarget
// and then StartAttack, before running frames to see how they stand, turn and strike. Blows and
// throws are triggered by passing the animation event's name to AnimatorReceive, so those tests
// need not wait for a clip to reach its event. Several tests set flags such as isTarget,
// isFirstAttack or IsDie by hand to reach a state without playing out what leads to it. SetUp
// silences the chief's own range first, since his orders would overwrite the ones given here.
class CrewTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(w.chief, nullptr);
        ASSERT_NE(w.chief->PlayerCrewPos(), nullptr) << "the chief's template carries the formation";
        w.NoThrows();
        // The chief hands his own target (none) to the crew every frame; these tests give the orders.
        w.chief->AttackRangeOnOff(false);
    }
    // Makes a bare object to aim at: it has a place but no health or collider, so it suits tests
    // of choosing and turning, not of damage.
    GameObject& Mark(const Vector3& at) {
        GameObject& g = w.world.CreateGameObject("Mark");
        g.transform().SetPosition(at);
        return g;
    }
    CrewWorld w;
};

TEST_F(CrewTest, FormationSlotsCountFromOneAndNoneLiesBeyondTheList) {
    const PlayerCrewPos& slots = *w.chief->PlayerCrewPos();
    struct Case {
        CrewType type;
        const std::vector<Ref<Transform>>& list;
    };
    for (const Case& c : {Case{CrewType::Axe, slots.axeCrewPosList}, Case{CrewType::Spear, slots.sepearCrewPosList},
                          Case{CrewType::Ride, slots.rideCrewPosList}}) {
        SCOPED_TRACE(EnumName(c.type));
        const int n = static_cast<int>(c.list.size());
        // At least two slots are needed for the first and last checks to differ, and the failed
        // assertion leaves the test before the second entries are indexed further down.
        ASSERT_GE(n, 2);
        EXPECT_EQ(slots.GetCrew(c.type, 1), c.list.front().get());
        EXPECT_EQ(slots.GetCrew(c.type, n), c.list.back().get());
        EXPECT_EQ(slots.GetCrew(c.type, n + 1), nullptr);
        EXPECT_EQ(slots.GetCrew(c.type, 0), nullptr);
        // The slots are the chief's children, so the formation turns with him.
        for (const Ref<Transform>& slot : c.list) {
            ASSERT_TRUE(slot);
            EXPECT_TRUE(slot->IsChildOf(w.chief->transform()));
        }
    }
    EXPECT_EQ(slots.GetAxeCrew(2), slots.axeCrewPosList[1].get());
    EXPECT_EQ(slots.GetSpearCrew(2), slots.sepearCrewPosList[1].get());
    EXPECT_EQ(slots.GetRideCrew(2), slots.rideCrewPosList[1].get());
    // A type without a slot list gives null even for index 1, which is valid for the three types
    // above.
    EXPECT_EQ(slots.GetCrew(CrewType::Fire, 1), nullptr);
}

TEST_F(CrewTest, ABattleChoiceTakesTheNearestLivingWarriorOfTheFirstKindThatHasOne) {
    GameObject& near = Mark({1, 0, 0});
    GameObject& mid = Mark({0, 0, 2});
    GameObject& far = Mark({5, 0, 0});
    GameObject& twin = Mark({-2, 0, 0}); // as far as `mid`
    using C = PlayerAi::Candidate;
    // A candidate pairs a transform with whether it is alive. From the origin the distances are
    // near 1, mid 2, far 5 and twin 2.
    C nearDead{&near.transform(), false}, nearLive{&near.transform(), true}, midLive{&mid.transform(), true},
        farLive{&far.transform(), true}, twinLive{&twin.transform(), true};
    struct Case {
        const char* name;
        std::vector<std::vector<C>> lists;
        std::pair<int, int> expected;
    };
    // The expected pair is the list's index, then the entry's index inside that list. In the fifth
    // case lists 0 and 1 are empty, so list 2 decides: its entry 1 at distance 1 beats entry 0 at
    // distance 2, giving {2, 1}. Distances are compared within one list and not across lists, so
    // the order of the lists is a ranking of the kinds.
    const Case cases[] = {
        {"nearest in the list", {{farLive, midLive}}, {0, 1}},
        {"a tie keeps the earlier entry", {{midLive, twinLive}}, {0, 0}},
        {"the dead are skipped", {{nearDead, farLive}}, {0, 1}},
        {"a farther axe warrior beats a nearer spear warrior", {{farLive}, {nearLive}}, {0, 0}},
        {"an empty kind passes the turn on", {{}, {}, {midLive, nearLive}}, {2, 1}},
        {"only the dead: nobody", {{nearDead}, {}}, {-1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PlayerAi::ChooseNearest(Vec3::zero, c.lists), c.expected);
    }
}

TEST_F(CrewTest, TheCrewManagerAnswersTheFirstEntryOfAnIndexOrZero) {
    CrewManager& manager = w.world.CreateGameObject("CrewManager").AddComponent<CrewManager>();
    // Index 1 appears twice with different offsets, so the lookup shows which entry wins: {1, 0,
    // -1}, not {9, 9, 9}.
    manager.crewAxeDistanceInfos = {{1, CrewType::Axe, {1, 0, -1}}, {2, CrewType::Axe, {-1, 0, -1}},
                                    {1, CrewType::Axe, {9, 9, 9}}};
    manager.crewSpearDistanceInfos = {{3, CrewType::Spear, {0, 0, -3}}};
    EXPECT_EQ(manager.GetAxeDistance(1), Vector3(1, 0, -1));
    EXPECT_EQ(manager.GetAxeDistance(2), Vector3(-1, 0, -1));
    // Index 3 exists among the spear entries, so the zero here also shows that the axe lookup does
    // not fall through to the other list.
    EXPECT_EQ(manager.GetAxeDistance(3), Vec3::zero);
    EXPECT_EQ(manager.GetSpearDistance(3), Vector3(0, 0, -3));
    EXPECT_EQ(manager.GetSpearDistance(1), Vec3::zero);
}

TEST_F(CrewTest, ReachGrowsWithTheFirstOrderAndOnlyAStopReArmsAttackMode) {
    GameObject& target = Mark({0, 0, 20});
    struct Case {
        CrewType type;
        float before, after;
    };
    // The first order adds 1.5 to the reach of axe members and riders, 0 to 1.5 and 1.5 to 3,
    // while a spear member keeps its 6.
    for (Case c : {Case{CrewType::Axe, 0.0f, 1.5f}, Case{CrewType::Spear, 6.0f, 6.0f}, Case{CrewType::Ride, 1.5f, 3.0f}}) {
        SCOPED_TRACE(EnumName(c.type));
        PlayerAi* ai = w.Crew(c.type, {0, 0, 0});
        ASSERT_NE(ai, nullptr);
        EXPECT_FLOAT_EQ(ai->Reach(), c.before);
        ai->SetAttackTarget(&target.transform());
        ai->StartAttack();
        EXPECT_FLOAT_EQ(ai->Reach(), c.after);
        EXPECT_TRUE(ai->IsAttack());
        EXPECT_TRUE(ai->isFirstAttack);

        // Only the attack mode is switched off; the order itself still stands. StartAttack must
        // therefore leave the mode off until StopAttack has ended the order, or a member that has
        // arrived would be sent running again.
        ai->isAttack = false; // as when it arrives within reach
        ai->StartAttack();
        EXPECT_FALSE(ai->IsAttack()) << "a second order does not restart attack mode";
        ai->StopAttack();
        EXPECT_FALSE(ai->attackTarget);
        EXPECT_EQ(ai->agent->target.get(), &ai->crewPosInfo->transform()) << "back to its slot";
        ai->SetAttackTarget(&target.transform());
        ai->StartAttack();
        EXPECT_TRUE(ai->IsAttack());
    }
}

TEST_F(CrewTest, WithinReachAMemberStopsFacesItsTargetAndPlaysItsTypesAttack) {
    struct Case {
        CrewType type;
        float distance; // of the target, straight to the side
        CharacterState attack;
    };
    // The distances lie 0.1 inside the ordered reach of the type: 1.4 of 1.5, 5.9 of 6 and 2.9 of
    // 3. The target is to the side, so facing it takes a real turn toward +x.
    for (Case c : {Case{CrewType::Axe, 1.4f, CharacterState::AttackMelee},
                   Case{CrewType::Spear, 5.9f, CharacterState::AttackThrow},
                   Case{CrewType::Ride, 2.9f, CharacterState::RideAttack}}) {
        SCOPED_TRACE(EnumName(c.type));
        // Members of earlier cases stay in the world, so the type's value spreads the cases 10
        // units apart along x.
        const Vector3 at{static_cast<float>(10 * static_cast<int>(c.type)), 0, 30};
        PlayerAi* ai = w.Crew(c.type, at);
        GameObject& target = Mark(at + Vector3(c.distance, 0, 0));
        w.Frames(1);
        ai->SetAttackTarget(&target.transform());
        ai->StartAttack();
        w.Frames(1);
        EXPECT_EQ(ai->CharacterState(), c.attack);
        EXPECT_FALSE(ai->IsAttack());
        EXPECT_FALSE(ai->agent->canMove);
        // The blow comes later, from the animation event, and strikes prevAttackTarget, so the
        // target has to be remembered when the swing starts.
        EXPECT_EQ(ai->prevAttackTarget.get(), &target.transform());
        EXPECT_NEAR(ai->transform().forward().x, 1.0f, 1e-3f) << "turned to the target";
    }
}

TEST_F(CrewTest, AnAxeBlowLandsAtOnceAndASpearThrowFliesAndBothScheduleTheNextAttack) {
    Animal* pig = w.Pig({0, 0, 40}, PigInfo(100));
    ASSERT_NE(pig, nullptr);
    PlayerAi* axe = w.Crew(CrewType::Axe, {1, 0, 40});
    PlayerAi* spear = w.Crew(CrewType::Spear, {4, 0, 40});
    w.Run(0.2f); // the spear crew's hand is armed

    // The axe stands 1 from the pig. Its starting reach is 0, so the reach of an ordered member is
    // set by hand to bring the pig within it.
    axe->attackCheckRange = PlayerAi::kOrderedReach; // as after the chief's first order
    axe->isFirstAttack = true;
    axe->prevAttackTarget = &pig->transform();
    axe->AnimatorReceive("AttackMelee");
    EXPECT_FLOAT_EQ(pig->hpInfo->currentHp, 100.0f - axe->Damage());

    // The spear stands 4 from the pig, inside its reach of 6. The event only launches a projectile
    // that carries the damage; the thrower does not touch the pig's health itself.
    spear->prevAttackTarget = &pig->transform();
    spear->AnimatorReceive("AttackThrow");
    ASSERT_EQ(w.Projectiles().size(), 1u);
    const DamageInfo* thrown = w.Projectiles().front()->damageInfo();
    EXPECT_FLOAT_EQ(thrown->damage, spear->Damage());
    EXPECT_FALSE(thrown->player) << "a crew throw hurts the other side only";

    // The end of the swing: idle, then the next attack after the delay.
    axe->attackTarget = &pig->transform();
    // The end event puts the member back to idle and starts aiAttackCo, the wait before the next
    // attack. The handle is empty again once the wait is over, which is how the test tells a
    // pending attack from a finished one.
    axe->AnimatorReceive("AttackMeleeEnd");
    EXPECT_EQ(axe->CharacterState(), CharacterState::Idle);
    EXPECT_TRUE(axe->aiAttackCo);
    // The extra 0.05 s carries the run past the end of the delay, so the wait has been resumed and
    // has acted.
    w.Run(axe->attackDelayTime + 0.05f);
    EXPECT_FALSE(axe->aiAttackCo);
    EXPECT_EQ(axe->CharacterState(), CharacterState::AttackMelee) << "still within reach: it swings again";

    // Without a target the wait ends the attack.
    axe->attackTarget.reset();
    axe->AnimatorReceive("AttackMeleeEnd");
    w.Run(axe->attackDelayTime + 0.05f);
    EXPECT_FALSE(axe->isFirstAttack);
    EXPECT_FALSE(axe->IsAttack());

    // The target is restored so that the member's death is the one thing that can stop this blow.
    axe->prevAttackTarget = &pig->transform();
    const float hp = pig->hpInfo->currentHp;
    axe->IsDie = true;
    axe->AnimatorReceive("AttackMelee");
    EXPECT_FLOAT_EQ(pig->hpInfo->currentHp, hp) << "a fallen member strikes nobody";
}

TEST_F(CrewTest, ProjectilesHurtACrewMemberOnlyFromTheOtherSide) {
    PlayerAi* ai = w.Crew(CrewType::Spear, {0, 0, 50});
    Collider* body = ai->GetComponent<Collider>();
    ASSERT_NE(body, nullptr);
    EXPECT_TRUE(body->CompareTag("Crew"));
    struct Case {
        const char* name;
        bool enemyThrow;
        bool hurts;
    };
    for (Case c : {Case{"a warrior's spear", true, true}, Case{"the chief's stone", false, false}}) {
        SCOPED_TRACE(c.name);
        // Health is read anew in each case, because the first case has already taken 4.
        const float before = ai->HpInfo()->currentHp;
        DamageInfo info;
        info.target = &ai->transform();
        info.damage = 4;
        // The flag tells which side the projectile hurts: true wounds the chief's side, false the
        // opponents. That is why the crew's own throw carries false.
        info.player = c.enemyThrow;
        GameObject* g = Instantiate(Resources::Load("Prefab/Bullet/Spear"), Vector3(0, 1, 48), Quat::identity);
        Ref<Bullet> b = g->GetComponent<Bullet>();
        b->Shot(&info);
        // The hit is delivered by hand, so the outcome does not depend on the projectile's flight
        // or on the physics step.
        b->OnTriggerEnter(*body);
        EXPECT_FLOAT_EQ(ai->HpInfo()->currentHp, before - (c.hurts ? 4.0f : 0.0f));
        EXPECT_EQ(b->isTrigger, c.hurts) << "a friendly projectile flies on";
        // A projectile that has struck may be gone after this frame, so the reference is tested
        // before use. The friendly one is still flying and is removed here, or it would linger
        // into the next case.
        w.Frames(1);
        if (b) Destroy(&b->gameObject());
    }
    // The flag is true below, as in the case that hurt the living member, so the different outcome
    // comes from the death alone.
    ai->IsDie = true;
    DamageInfo info;
    info.damage = 4;
    info.player = true;
    Ref<Bullet> b = Instantiate(Resources::Load("Prefab/Bullet/Spear"), Vector3(0, 1, 48), Quat::identity)
                        ->GetComponent<Bullet>();
    b->Shot(&info);
    b->OnTriggerEnter(*body);
    EXPECT_FALSE(b->isTrigger) << "a fallen member does not stop a projectile";
}

TEST_F(CrewTest, AnOpponentsRangePrefersALivingCrewMemberAndTiesGoToTheOneThatCameFirst) {
    GameObject& rangeObject = w.world.CreateGameObject("Range");
    rangeObject.transform().SetPosition({0, 0, 60});
    SphereCollider& volume = rangeObject.AddComponent<SphereCollider>();
    volume.isTrigger = true;
    volume.radius = 5.0f;
    EnemyAttackRangeBase& range = rangeObject.AddComponent<EnemyAttackRangeBase>();
    // The chief stands 0.5 from the centre of the range and the crew members 2, so he is the
    // nearer one and distance alone would favour him.
    w.chief->transform().SetPosition({0, 0, 60.5f});
    PlayerAi* first = w.Crew(CrewType::Axe, {2, 0, 60});
    // The frames between the two members fix who is listed first, which is what the tie at
    // distance 2 is decided by.
    w.Frames(2);
    PlayerAi* second = w.Crew(CrewType::Axe, {-2, 0, 60});
    w.Frames(2);
    ASSERT_EQ(range.NearCrewList.size(), 2u);
    range.CheckCrew();
    EXPECT_EQ(range.NearCrew.get(), first) << "equal distances: the earlier entry";

    first->IsDie = true;
    range.CheckCrew();
    EXPECT_EQ(range.NearCrew.get(), second);
    second->IsDie = true;
    // The lock is opened before the check, because the list is expected to be emptied when the
    // dead are all that is left and no choice is held.
    range.isTarget = false;
    range.CheckCrew();
    EXPECT_FALSE(range.NearCrew);
    EXPECT_TRUE(range.NearCrewList.empty()) << "only the dead and nothing locked";

    // The second member's leave is played out before the lock is set, so that only the first one's
    // leave can clear it.
    second->transform().SetPosition({0, 0, 90});
    w.Frames(2);
    range.isTarget = true;
    first->transform().SetPosition({0, 0, 90});
    w.Frames(2);
    EXPECT_FALSE(range.isTarget) << "a crew member leaving unlocks the choice";
}

TEST_F(CrewTest, AnArmedAnimalStrikesTheCrewMemberInItsRangeRatherThanTheChief) {
    // Chief and crew member stand 1.2 from the pig on opposite sides, 71.2 - 70 and 70 - 68.8, so
    // neither is favoured by distance.
    w.chief->transform().SetPosition({0, 0, 71.2f});
    PlayerAi* ai = w.Crew(CrewType::Spear, {0, 0, 68.8f});
    Animal* pig = w.Pig({0, 0, 70}, PigInfo(100, 5, 0.0001f));
    w.Frames(3);
    pig->TakeDamage(1, nullptr);
    const float chiefHp = w.chief->HpInfo()->currentHp;
    const float crewHp = ai->HpInfo()->currentHp;
    w.Run(1.0f);
    EXPECT_EQ(pig->animalAi->attackTarget.get(), &ai->transform());
    // One blow takes 5, and more than one may land within the second, hence an upper bound instead
    // of an exact value.
    EXPECT_LE(ai->HpInfo()->currentHp, crewHp - 5.0f);
    EXPECT_FLOAT_EQ(w.chief->HpInfo()->currentHp, chiefHp);
}

TEST_F(CrewTest, AnAnimalsDeathUnlocksTheTribeChoiceOfAxeAndSpearMembers) {
    PlayerAi* axe = w.Crew(CrewType::Axe, {0, 0, 80});
    PlayerAi* spear = w.Crew(CrewType::Spear, {2, 0, 80});
    PlayerAi* ride = w.Crew(CrewType::Ride, {4, 0, 80});
    Animal* pig = w.Pig({0, 0, 85}, PigInfo(10));
    // All three are locked first, so a cleared flag can only come from the pig's death. The
    // rider's flag staying set is expected behaviour, not an oversight of the loop.
    for (PlayerAi* ai : {axe, spear, ride}) ai->SetTarget(true);
    pig->TakeDamage(100, nullptr);
    EXPECT_FALSE(axe->isTarget);
    EXPECT_FALSE(spear->isTarget);
    EXPECT_TRUE(ride->isTarget);
}

TEST_F(CrewTest, ASeizedFootMemberStopsThinkingARiderDoesNotAndDeathInTheMouthTakesTheBodyFirst) {
    // The target lies to the left while the seized members face +z, so whether frame logic still
    // runs can be read from the direction they face.
    GameObject& target = Mark({-20, 0, 90});
    PlayerAi* axe = w.Crew(CrewType::Axe, {0, 0, 90});
    PlayerAi* ride = w.Crew(CrewType::Ride, {6, 0, 90});
    for (PlayerAi* ai : {axe, ride}) ai->OnStun();
    EXPECT_EQ(axe->CharacterState(), CharacterState::Stun);
    EXPECT_EQ(ride->CharacterState(), CharacterState::RideStun);
    for (PlayerAi* ai : {axe, ride}) {
        EXPECT_TRUE(ai->IsStun);
        EXPECT_FALSE(ai->agent->canMove);
        EXPECT_TRUE(ai->GetComponent<Rigidbody>()->isKinematic);
        EXPECT_GT(ai->transform().forward().z, 0.99f);
        // Both get a full order while seized. The order is accepted in either case; what differs
        // is whether the frame logic acts on it.
        ai->SetAttackTarget(&target.transform());
        ai->StartAttack();
    }
    w.Frames(2);
    // In attack mode the frame logic turns a member to its target.
    EXPECT_GT(axe->transform().forward().z, 0.99f) << "a seized foot member's frame logic stands still";
    EXPECT_LT(ride->transform().forward().x, -0.99f) << "a seized rider's goes on";

    // Eaten: the body in the dinosaur's mouth goes at once, the member right after.
    Ref<GameObject> body = &axe->Animator()->gameObject();
    Ref<PlayerAi> eaten = axe;
    // Damage equal to the health left is enough to kill. The body is checked after one frame and
    // the member after a further 0.05 s, in the order in which they vanish.
    axe->TakeDamage(axe->HpInfo()->currentHp);
    w.Frames(1);
    EXPECT_FALSE(body);
    w.Run(0.05f);
    EXPECT_FALSE(eaten);
    EXPECT_TRUE(w.stage->AxeCrewList().empty());
}

TEST_F(CrewTest, AnAxeMemberThatBumpsIntoAWarriorSwingsAtOnce) {
    PlayerAi* axe = w.Crew(CrewType::Axe, {0, 0, 100});
    PlayerAi* spear = w.Crew(CrewType::Spear, {0, 0, 104});
    w.Frames(1);
    // A warrior is stood in for by a tagged trigger sphere 0.6 to the side of each member. No
    // order is given, so a swing can come from the contact alone.
    for (float z : {100.0f, 104.0f}) {
        GameObject& warrior = w.world.CreateGameObject("Warrior");
        warrior.tag = "Enemy";
        warrior.transform().SetPosition({0.6f, 0, z});
        SphereCollider& c = warrior.AddComponent<SphereCollider>();
        c.isTrigger = true;
        c.radius = 0.5f;
    }
    w.Frames(2);
    EXPECT_EQ(axe->CharacterState(), CharacterState::AttackMelee);
    EXPECT_FALSE(axe->agent->canMove);
    EXPECT_NE(spear->CharacterState(), CharacterState::AttackMelee) << "only axe members swing on contact";
}

TEST_F(CrewTest, ATribeBattleSetsMembersOnTheirOwnTargetsAndItsEndPosesOrCallsThemBack) {
    struct Case {
        bool victory;
        CharacterState foot, ride;
    };
    for (Case c : {Case{true, CharacterState::Victory, CharacterState::RideVictory},
                   Case{false, CharacterState::MoveWalk, CharacterState::RideMoveWalk}}) {
        SCOPED_TRACE(c.victory ? "won" : "broken off");
        PlayerAi* axe = w.Crew(CrewType::Axe, {0, 0, 110});
        PlayerAi* ride = w.Crew(CrewType::Ride, {5, 0, 110});
        // The stage's flag is raised before the members are started, so the frame below runs as
        // part of a battle.
        w.stage->IsTribeBattle = true;
        for (PlayerAi* ai : {axe, ride}) {
            ai->StartTribeBattle();
            EXPECT_TRUE(ai->IsAttack());
            EXPECT_FALSE(ai->isStop);
            // A value above zero is planted so that the reset to 0 during the battle can be seen;
            // a clock that merely stood still would keep 5.
            ai->recoveryStartTime = 5.0f;
        }
        // A battle gives the reach the chief's first order gives, so an axe member can get at a warrior.
        EXPECT_FLOAT_EQ(axe->Reach(), 1.5f);
        EXPECT_FLOAT_EQ(ride->Reach(), 3.0f);
        w.Frames(1);
        for (PlayerAi* ai : {axe, ride}) {
            // No warrior in the lists: nobody to fight, back to the slot, and no healing during the battle.
            EXPECT_FALSE(ai->nearEnemy);
            EXPECT_FALSE(ai->attackTarget);
            EXPECT_EQ(ai->agent->target.get(), &ai->crewPosInfo->transform());
            EXPECT_FLOAT_EQ(ai->recoveryStartTime, 0.0f);
        }
        w.stage->IsTribeBattle = false;
        for (PlayerAi* ai : {axe, ride}) {
            // With no warrior about, nothing has locked a choice, so the flag is set by hand to
            // show that the end of the battle clears it.
            ai->isTarget = true;
            ai->StopTribeBattle(c.victory);
            EXPECT_FALSE(ai->IsAttack());
            EXPECT_FALSE(ai->isTarget);
        }
        EXPECT_EQ(axe->CharacterState(), c.foot);
        EXPECT_EQ(ride->CharacterState(), c.ride);
        // The members of this outcome are removed, and a frame lets that take effect, before the
        // next outcome makes its own at the same places.
        w.stage->ClearCrews();
        w.Frames(1);
    }
}

} // namespace
} // namespace chiefdom
