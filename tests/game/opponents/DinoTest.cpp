// Dinosaurs on the shipped templates: set-up by the spawner, whom each kind goes for and from how far, the
// attack objects (the burst, the nip, the dash volume, the stunning skill, the bite that seizes and
// swallows), the rest between attacks, the warning marker, regeneration, death with its loot and respawn at
// the spawn point, and the edge cases of targets and dinosaurs that die or leave mid-attack.
#include "engine/anim/Animator.h"
#include "engine/time/Time.h"
#include "game/characters/AttackBoneInfo.h"
#include "game/characters/Bullet.h"
#include "game/opponents/DinoTestSupport.h"
#include "game/stage/Item_Drop.h"
#include "game/ui/UIEnemyInfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace chiefdom {
namespace {

using test::AttackOf;
using test::AttackStateOf;
using test::DinoRecord;
using test::DinoWorld;
using test::Hp;
using test::kDinoTypes;

// A null reference counts as hidden just like an inactive object, so a false result does not prove
// that the marker exists, while a true one proves both. It asks for activity in the hierarchy, so
// a marker under a switched-off parent is hidden too.
bool Shown(const Ref<GameObject>& g) { return g && g->activeInHierarchy(); }

// Runs frames until `done` or `seconds` pass; true when it was done.
bool RunUntil(DinoWorld& w, float seconds, const std::function<bool()>& done) {
    // The limit is counted in frames at 60 to the second, so 1.5 s allows at most 90 of them; the
    // cast drops a fraction of a frame.
    for (int i = 0; i < static_cast<int>(seconds * 60.0f); ++i) {
        // The test comes before the frame, so a condition that already holds costs no time. To
        // wait for the next attack, a caller must therefore first see the current one end, or this
        // returns at once.
        if (done()) return true;
        w.Frames(1);
    }
    // One more look after the last frame, so that a condition met by that frame still counts. With
    // 0 seconds this is the only check made.
    return done();
}

// GoogleTest builds a fresh fixture, and with it a fresh world, for each TEST_F. Tests that need
// several worlds in turn use plain TEST and build them in their own loops, since a second world
// must not exist beside this one.
class DinoTest : public testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here ends SetUp, and GoogleTest then skips the test body, so the bodies
        // may use the chief without checking him again.
        ASSERT_NE(w.chief, nullptr);
        w.NoThrows();
        w.chief->AttackRangeOnOff(false); // he neither aims at them nor orders his crew
        ChiefAway();
    }
    // The tests put their dinosaurs near the origin, so at 60 units he is nobody's target. Those
    // that want him as a victim or a target move him back themselves.
    void ChiefAway() { w.chief->transform().SetPosition({0, 0, -60}); }
    // The qualified name is needed: inside the class this member hides the free function of the
    // same name, and an unqualified call would find only the member.
    bool RunUntil(float seconds, const std::function<bool()>& done) { return chiefdom::RunUntil(w, seconds, done); }
    // Counts dropped items of one type, leaving out those that exist but are not yet initialised,
    // so a caller must give a drop some time before it counts.
    int LootCount(ItemType type) {
        int n = 0;
        for (Item_Drop* d : w.world.FindObjectsOfType<Item_Drop>())
            if (d->ItemType() == type && d->IsInit()) ++n;
        return n;
    }
    DinoWorld w;
};

// ---------------------------------------------------------------------------------------------
// Set-up and the rules by kind

TEST(DinoKinds, ReachSightAndClipNamesFollowTheKind) {
    struct Case {
        DinoType type;
        float reach;
        bool onSight;
    };
    for (const Case& c : {Case{DinoType::Triceratops, 3.5f, false}, Case{DinoType::Trex, 3.5f, true},
                          Case{DinoType::Comp, 1.5f, false}, Case{DinoType::Brachio, 3.5f, false},
                          Case{DinoType::Raptor, 2.5f, true}, Case{DinoType::Stego, 3.5f, false}}) {
        SCOPED_TRACE(EnumName(c.type));
        // Reach, sight and clip names come from static functions of the kind alone, which is why
        // this test needs no world or spawned dinosaur.
        EXPECT_FLOAT_EQ(Dino::AttackReach(c.type), c.reach);
        EXPECT_EQ(Dino::AttacksOnSight(c.type), c.onSight);
    }
    EXPECT_EQ(Dino::ClipName(DinoType::Trex, DinoState::Idle), "Boss_Trex_Idle");
    // Walk and Die are the two states checked here whose clips go by another word, Move and Death;
    // the other clips repeat the name of the state.
    EXPECT_EQ(Dino::ClipName(DinoType::Trex, DinoState::Walk), "Boss_Trex_Move");
    EXPECT_EQ(Dino::ClipName(DinoType::Stego, DinoState::Die), "Boss_Stego_Death");
    EXPECT_EQ(Dino::ClipName(DinoType::Comp, DinoState::Attack), "Boss_Comp_Attack");
    EXPECT_EQ(Dino::ClipName(DinoType::Raptor, DinoState::Dash), "Boss_Raptor_Dash");
    EXPECT_EQ(Dino::ClipName(DinoType::Brachio, DinoState::Skill), "Boss_Brachio_Skill");
    EXPECT_EQ(Dino::ClipName(DinoType::Trex, DinoState::Eat), "Boss_Trex_Eat");
}

// One world at a time: the managers are the process's single instances.
TEST(DinoKinds, TheSpawnerSetsUpEveryShippedKindFromItsRecord) {
    for (DinoType type : kDinoTypes) {
        SCOPED_TRACE(EnumName(type));
        // Declared inside the loop so that it is destroyed at the end of each pass, before the
        // next pass builds its own.
        DinoWorld w;
        w.NoThrows();
        w.chief->transform().SetPosition({0, 0, -60});
        // The spawn position is 2 units up on purpose: the dinosaur must end at height 0 with x
        // and z unchanged.
        Dino* d = w.Spawn(type, {4, 2, 10});
        ASSERT_NE(d, nullptr) << "the template carries a Dino";
        EXPECT_EQ(d->transform().position(), Vector3(4, 0, 10)) << "on the ground below its marker";
        EXPECT_EQ(d->gameObject().tag, "Dino");
        ASSERT_TRUE(d->hpInfo);
        // The links must hold both ways, from the dinosaur to its health record and back, as they
        // do below for its panel, its hit zones and its attack range.
        EXPECT_EQ(d->hpInfo->Dino(), d);
        EXPECT_EQ(d->hpInfo->dinoType, type);
        EXPECT_FLOAT_EQ(d->hpInfo->currentHp, 100.0f);
        ASSERT_TRUE(d->uiEnemyInfo);
        EXPECT_EQ(d->uiEnemyInfo->enemyTr.get(), &d->transform());
        EXPECT_TRUE(std::find(w.playScreen->enemyInfoUIList.begin(), w.playScreen->enemyInfoUIList.end(),
                              d->uiEnemyInfo) != w.playScreen->enemyInfoUIList.end())
            << "its panel is listed with the play screen";
        ASSERT_TRUE(d->animation);
        EXPECT_EQ(d->DinoState(), DinoState::Idle);
        EXPECT_EQ(d->animation->currentClipName(), Dino::ClipName(type, DinoState::Idle));
        // The attack state differs by kind, Dash for the raptor and Eat for the T-rex for
        // instance, so the clip to look for is picked through AttackStateOf.
        for (DinoState needed : {DinoState::Walk, DinoState::Die, AttackStateOf(type)})
            EXPECT_NE(d->animation->GetClip(Dino::ClipName(type, needed)), nullptr) << EnumName(needed);
        // Without this check the loop over the zones would pass on an empty list and prove
        // nothing.
        ASSERT_FALSE(d->attackBoneInfos.empty());
        for (const Ref<AttackBoneInfo>& bone : d->attackBoneInfos) EXPECT_EQ(bone->Dino(), d);
        EXPECT_NE(d->TargetBone(), nullptr);
        ASSERT_TRUE(d->dinoAttackRange);
        EXPECT_EQ(d->dinoAttackRange->dino.get(), d);
        ASSERT_TRUE(d->dinoAi);
        // The stored spawn point is the one on the ground, not the raised position that was passed
        // in; respawning relies on it.
        EXPECT_EQ(d->dinoAi->moveTargetInitPos, Vector3(4, 0, 10));
        ASSERT_TRUE(d->dinoAi->moveTarget) << "a stroll point by its spawn";
        EXPECT_TRUE(d->tr_TargetWarning);
        const DinoAttack& attack = *d->dinoAi->dinoAttack;
        for (const Ref<GameObject>& marker : {attack.targeting, attack.dash, attack.dashAttackArrow, attack.eatAttackArrow})
            EXPECT_FALSE(Shown(marker)) << "markers start hidden";
        // dinoEat may be absent, so it is checked only where it exists. There it has to start
        // switched off.
        if (attack.dinoEat) {
            EXPECT_FALSE(attack.dinoEat->gameObject().activeSelf());
        }
    }
}

// A kind that attacks on sight goes for a crew member in its range at once; a peaceful one only once it is
// hurt, and calms down when its range is empty.
TEST(DinoKinds, TheTrexAndTheRaptorAttackOnSightTheOthersOnlyOnceHurt) {
    for (DinoType type : kDinoTypes) {
        SCOPED_TRACE(EnumName(type));
        DinoWorld w;
        w.NoThrows();
        w.chief->AttackRangeOnOff(false);
        w.chief->transform().SetPosition({0, 0, -60});
        Dino* d = w.Spawn(type, {0, 0, 0});
        // 1.2 units is inside the shortest reach of the kinds, the 1.5 of Comp, so one spot serves
        // all of them and distance cannot be what holds an attack back.
        PlayerAi* crew = w.StandingCrew(CrewType::Spear, {0, 0, 1.2f});
        ASSERT_TRUE(d && crew);
        w.Frames(3);
        if (Dino::AttacksOnSight(type)) {
            EXPECT_EQ(d->dinoAi->attackTarget.get(), &crew->transform());
            // Nothing has hurt it yet: for a kind that attacks on sight the flag is set by
            // noticing a target, so it stands for being roused rather than for lost health.
            EXPECT_TRUE(d->IsDamage);
            EXPECT_EQ(d->DinoState(), AttackStateOf(type)) << "in reach: it attacks";
            continue;
        }
        EXPECT_EQ(d->dinoAi->attackTarget.get(), nullptr) << "it ignores an intruder until hurt";
        EXPECT_NE(d->DinoState(), AttackStateOf(type));
        // One point is enough to rouse it and far from enough to kill it. The second argument is
        // the object left sticking in the body, here none.
        d->TakeDamage(1.0f, nullptr);
        w.Frames(2);
        EXPECT_EQ(d->dinoAi->attackTarget.get(), &crew->transform());
        EXPECT_EQ(d->DinoState(), AttackStateOf(type));
        // Everyone leaves its range: it calms down.
        crew->transform().SetPosition({0, 0, 40});
        w.Frames(3);
        // With the flag cleared a peaceful kind is back where it started, and needs a new hit
        // before it goes for anyone.
        EXPECT_FALSE(d->IsDamage);
        EXPECT_EQ(d->dinoAi->attackTarget.get(), nullptr);
    }
}

// Exactly the reach counts as within; a dash starts at any distance.
TEST(DinoKinds, AnAttackStartsWithinTheKindsReachADashAtAnyDistance) {
    struct Case {
        DinoType type;
        float distance;
        bool attacks;
    };
    // The pairs sit on the limit and 0.1 beyond it, as 1.5 and 1.6 for Comp. The raptor's 7.5 is
    // three times its listed reach of 2.5 and must still start a dash.
    const Case cases[] = {
        {DinoType::Comp, 1.5f, true},   {DinoType::Comp, 1.6f, false},      {DinoType::Triceratops, 3.5f, true},
        {DinoType::Triceratops, 3.6f, false}, {DinoType::Trex, 3.5f, true}, {DinoType::Trex, 3.6f, false},
        {DinoType::Stego, 3.5f, true},  {DinoType::Brachio, 3.6f, false},   {DinoType::Raptor, 7.5f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(EnumName(c.type)) + " at " + std::to_string(c.distance));
        DinoWorld w;
        w.NoThrows();
        w.chief->AttackRangeOnOff(false);
        w.chief->transform().SetPosition({0, 0, -60});
        Dino* d = w.Spawn(c.type, {0, 0, 0});
        // Both stand on the z axis with the dinosaur at the origin, so z is the distance itself.
        PlayerAi* crew = w.StandingCrew(CrewType::Axe, {0, 0, c.distance});
        ASSERT_TRUE(d && crew);
        w.Frames(2); // the range notices it
        // The hit rouses the peaceful kinds, so that for all of them distance alone decides
        // between attacking and following.
        d->TakeDamage(1.0f, nullptr);
        w.Frames(3);
        // Asserted for both outcomes: where no attack is expected, the reason must be the distance
        // and not a target that went unnoticed.
        ASSERT_EQ(d->dinoAi->attackTarget.get(), &crew->transform());
        if (c.attacks) {
            EXPECT_EQ(d->DinoState(), AttackStateOf(c.type));
            EXPECT_TRUE(d->dinoAi->isAttack);
        } else {
            EXPECT_EQ(d->DinoState(), DinoState::Walk) << "it follows its target";
            EXPECT_FALSE(d->dinoAi->isAttack);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The attack objects

// A burst hits everyone inside it once in its first moment, whatever the frame rate; one made with nobody
// inside hurts no one who walks in later.
TEST(DinoAttacks, ABurstHitsEveryoneInsideItOnceAndNobodyWhoComesLater) {
    // Frames of 1/60, 1/120 and 1/30 s: a hit counted per frame would give different losses at
    // each of them, one hit per burst gives the same.
    for (float frame : {1.0f / 60.0f, 1.0f / 120.0f, 1.0f / 30.0f}) {
        SCOPED_TRACE("frames of " + std::to_string(frame) + " s");
        DinoWorld w;
        w.NoThrows();
        w.chief->AttackRangeOnOff(false);
        // A peaceful kind that is never hurt here, so it makes no attack of its own and the bursts
        // set off by hand are the only ones.
        Dino* d = w.Spawn(DinoType::Triceratops, {0, 0, 0});
        ASSERT_NE(d, nullptr);
        DinoAttack& attack = *d->dinoAi->dinoAttack;
        ASSERT_TRUE(attack.trBullet && attack.bullet);
        const Vector3 muzzle = attack.trBullet->position();
        PlayerAi* a = w.StandingCrew(CrewType::Axe, muzzle + Vector3(0.8f, 0, 0));
        PlayerAi* b = w.StandingCrew(CrewType::Spear, muzzle + Vector3(-0.8f, 0, 0));
        // All three stand within 0.9 units of the muzzle, so one burst has to reach two crew
        // members and the chief together.
        w.chief->transform().SetPosition(muzzle + Vector3(0, 0, 0.9f));
        w.Frames(2, frame);
        const float hpA = Hp(*a), hpB = Hp(*b), hpChief = Hp(*w.chief);

        DamageInfo info;
        info.damage = 7.0f;
        // Called directly, past the states and the clip, so that the test knows the moment at
        // which the burst is made.
        attack.OnAttack(info);
        ASSERT_EQ(w.Bursts().size(), 1u);
        // The burst is still there after this half second, since it lives 2.5 s. A loss of exactly
        // 7 therefore shows that staying inside it does not hurt again.
        w.Run(0.5f, frame);
        EXPECT_FLOAT_EQ(Hp(*a), hpA - 7.0f);
        EXPECT_FLOAT_EQ(Hp(*b), hpB - 7.0f);
        EXPECT_FLOAT_EQ(Hp(*w.chief), hpChief - 7.0f);

        // The next one goes off where nobody stands; a crew member walks into it afterwards.
        w.chief->transform().SetPosition({0, 0, -60});
        a->transform().SetPosition({0, 0, -40});
        w.Frames(2, frame);
        attack.OnAttack(info);
        // Three frames last 0.025 s at the shortest frame and 0.1 s at the longest; either way the
        // burst's first moment must be over before he steps in.
        w.Frames(3, frame);
        a->transform().SetPosition(muzzle);
        w.Run(1.0f, frame);
        // The 7 are still those of the first burst; a second hit would make it 14.
        EXPECT_FLOAT_EQ(Hp(*a), hpA - 7.0f) << "a burst hurts only in its first moment";
        // With the 1 s before it this makes more than 3 s since the second burst, past its 2.5 s.
        w.Run(2.0f, frame);
        EXPECT_TRUE(w.Bursts().empty()) << "a burst lives 2.5 s";
    }
}

TEST_F(DinoTest, TheNipHurtsItsTargetAtTheAttackEventAndADeadTargetNotAtAll) {
    Dino* d = w.Spawn(DinoType::Comp, {0, 0, 0});
    PlayerAi* crew = w.StandingCrew(CrewType::Axe, {0, 0, 1.2f});
    w.Frames(2);
    d->TakeDamage(1.0f, nullptr);
    // Read before any frame runs after the hit, so that damage dealt too early, on entering the
    // attack, would show below.
    const float before = Hp(*crew);
    w.Frames(2);
    ASSERT_EQ(d->DinoState(), DinoState::Attack);
    EXPECT_FLOAT_EQ(Hp(*crew), before) << "nothing before the clip's hit";
    EXPECT_TRUE(Shown(d->dinoAi->dinoAttack->targeting)) << "the wind-up marker shows";
    ASSERT_TRUE(RunUntil(1.0f, [&] { return Hp(*crew) < before; }));
    EXPECT_FLOAT_EQ(Hp(*crew), before - 5.0f);
    // Waiting for Idle also separates the two nips: without it the next wait for Attack would be
    // met by this same attack.
    ASSERT_TRUE(RunUntil(1.0f, [&] { return d->DinoState() == DinoState::Idle; })) << "the end event";
    EXPECT_FALSE(Shown(d->dinoAi->dinoAttack->targeting));

    // The target dies while the next nip winds up: the nip lands on nobody.
    ASSERT_TRUE(RunUntil(3.0f, [&] { return d->DinoState() == DinoState::Attack; }));
    // The flag is set by hand and leaves the health as it is, so a nip that still landed would
    // show as a loss.
    crew->IsDie = true;
    const float dead = Hp(*crew);
    // One second outlasts the wind-up, as the first nip had to land within the same limit.
    w.Run(1.0f);
    EXPECT_FLOAT_EQ(Hp(*crew), dead);
}

// The dash: 7 units toward the target whatever the distance, everyone on the way hit once, the arrow left
// where it began and put back afterwards.
TEST_F(DinoTest, ADashRunsSevenUnitsTowardTheTargetAndHitsEveryoneOnTheWayOnce) {
    w.Graph();
    Dino* d = w.Spawn(DinoType::Raptor, {0, 0, 0});
    ASSERT_NE(d, nullptr);
    // The rest is longer than the 3 s the test waits at most, so no second dash can take another 5
    // from anyone. It also keeps the raptor resting for the last check.
    d->dinoInfo.abilityInfo.attackDelayTime = 10.0f; // one dash
    PlayerAi* first = w.StandingCrew(CrewType::Spear, {0, 0, 3.0f});
    // He stands 0.3 to the side and farther off. The dash must aim at the nearer one, straight
    // along z, and still hit him in passing.
    PlayerAi* second = w.StandingCrew(CrewType::Axe, {0.3f, 0, 5.0f});
    const float hp1 = Hp(*first), hp2 = Hp(*second);
    w.Frames(3);
    ASSERT_EQ(d->DinoState(), DinoState::Dash);
    const DinoAttack& attack = *d->dinoAi->dinoAttack;
    EXPECT_TRUE(Shown(attack.dashAttackArrow));
    // The arrow is taken out from under the raptor for the length of the dash; as its child it
    // would travel along.
    EXPECT_NE(attack.dashAttackArrow->transform().parent(), &d->transform()) << "the arrow stays where it began";
    // The dash uses moveTarget as its end point. With the target 3 units off it lies at about (0,
    // 0, 7), so the raptor runs on past its victim.
    const Vector3 point = d->dinoAi->moveTarget->position();
    EXPECT_NEAR(Vec3::DistanceXZ(point, Vector3(0, 0, 0)), 7.0f, 1e-3f);
    EXPECT_NEAR(point.x, 0.0f, 1e-3f) << "toward the nearest crew member";

    ASSERT_TRUE(RunUntil(3.0f, [&] { return d->DinoState() == DinoState::Idle; })) << "the dash ends";
    EXPECT_FLOAT_EQ(Hp(*first), hp1 - 5.0f);
    EXPECT_FLOAT_EQ(Hp(*second), hp2 - 5.0f);
    EXPECT_GT(d->transform().position().z, 5.5f) << "it ran past them";
    EXPECT_FALSE(Shown(attack.dash));
    EXPECT_FALSE(Shown(attack.dashAttackArrow));
    EXPECT_EQ(attack.dashAttackArrow->transform().parent(), &d->transform());
    // Being the raptor's child again is not enough: an offset left from the last dash would show
    // the next arrow in the wrong place.
    EXPECT_EQ(attack.dashAttackArrow->transform().localPosition(), Vec3::zero);
    EXPECT_FLOAT_EQ(d->dinoAi->agent->maxSpeed, 2.0f) << "back at its walking speed";
    EXPECT_TRUE(d->dinoAi->isAttack) << "resting before the next dash";
}

// The dash's colliders are off while it runs and on again after, also when it is cut short; the model's
// colliders stand in for the body's here.
TEST_F(DinoTest, TheModelsCollidersAreOffDuringADashAndBackAfterItOrAfterDeath) {
    w.Graph();
    Dino* d = w.Spawn(DinoType::Raptor, {0, 0, 0});
    SphereCollider& body = d->animation->gameObject().AddComponent<SphereCollider>();
    body.isTrigger = true;
    // This replaces the whole list the dash switches, so the one collider added here shows what
    // happens to the list.
    d->dinoAi->colliders = {&body};
    w.StandingCrew(CrewType::Spear, {0, 0, 3.0f});
    w.Frames(3);
    ASSERT_EQ(d->DinoState(), DinoState::Dash);
    EXPECT_FALSE(body.enabled());
    ASSERT_TRUE(RunUntil(3.0f, [&] { return d->DinoState() != DinoState::Dash; }));
    EXPECT_TRUE(body.enabled());

    // The first dash is over at this point, so this can only be met by a second one.
    ASSERT_TRUE(RunUntil(3.0f, [&] { return d->DinoState() == DinoState::Dash; }));
    EXPECT_FALSE(body.enabled());
    // 1000 is ten times its full health, so one hit kills. No frame runs before the checks, so the
    // colliders must be back by the time TakeDamage returns.
    d->TakeDamage(1000.0f, nullptr);
    EXPECT_TRUE(d->IsDie());
    EXPECT_TRUE(body.enabled()) << "a dash cut short by death gives them back";
}

// A dash into a wall stops at it, ends by its own event and the raptor strolls on from where it stopped;
// a target that left meanwhile makes it walk on after the dash instead of resting.
TEST_F(DinoTest, ADashIntoAWallEndsAtTheWallAndWithTheTargetGoneItWalksOn) {
    // The wall stands at z = 3, between the raptor and its target at 4.5, and the dash's 7 units
    // would end well beyond it.
    w.Wall(3.0f);
    w.Graph();
    Dino* d = w.Spawn(DinoType::Raptor, {0, 0, 0});
    PlayerAi* crew = w.StandingCrew(CrewType::Spear, {0, 0, 4.5f});
    w.Frames(3);
    ASSERT_EQ(d->DinoState(), DinoState::Dash);
    // Moved only once the dash has begun, so that it is the end of the dash that finds no target.
    crew->transform().SetPosition({0, 0, 40}); // out of its range during the dash
    ASSERT_TRUE(RunUntil(3.0f, [&] { return d->DinoState() != DinoState::Dash; })) << "the dash ends by its event";
    EXPECT_FALSE(d->dinoAi->isAttack) << "no target: it walks on instead of resting for a next dash";
    EXPECT_LT(d->transform().position().z, 3.0f) << "the wall held it";
    // The dash had put moveTarget 7 units out, on the far side of the wall. Left there, it would
    // draw the next stroll against the wall.
    EXPECT_LT(Vec3::DistanceXZ(d->dinoAi->moveTarget->position(), d->transform().position()), 0.5f)
        << "its next stroll starts where the dash ended, not beyond the wall";
    ASSERT_TRUE(RunUntil(8.0f, [&] { return d->DinoState() == DinoState::Walk && d->dinoAi->isMove == false; }))
        << "then it strolls on";
    const Vector3 from = d->transform().position();
    w.Run(1.0f);
    // The state can say Walk while the body stands still, so the distance covered in one second is
    // measured as well.
    EXPECT_GT(Vec3::DistanceXZ(from, d->transform().position()), 0.3f) << "and it really walks";
}

// The bite: at most eatCount victims, the chief counted, never one stunned or dead; the swallow hurts them
// for 100 times the damage; a swallow with nobody seized does nothing.
TEST_F(DinoTest, TheBiteSeizesUpToEatCountLivingVictimsAndTheSwallowKillsThem) {
    Dino* d = w.Spawn(DinoType::Trex, {0, 0, 0});
    DinoAttack& attack = *d->dinoAi->dinoAttack;
    ASSERT_TRUE(attack.dinoEat && attack.skillAttackEat);
    // With nobody seized the swallow hurts no one.
    const float chiefHp = Hp(*w.chief);
    // The clip's event is delivered by hand, by its name, before any bite has taken place.
    d->dinoAi->AnimatorReceive("EatTarget");
    EXPECT_FLOAT_EQ(Hp(*w.chief), chiefHp);

    Vector3 mouth = attack.dinoEat->transform().position();
    // The mouth is above the ground and the victims stand on it, so only its x and z are used to
    // place them.
    mouth.y = 0.0f;
    PlayerAi* stunned = w.StandingCrew(CrewType::Axe, mouth + Vector3(0.5f, 0, 0));
    PlayerAi* dead = w.StandingCrew(CrewType::Axe, mouth + Vector3(-0.5f, 0, 0));
    // Both are made unfit before a frame runs. At 0.5 units they are nearer to the mouth than the
    // chief and one of the spears, at about 0.57, so being passed over cannot be put down to
    // distance.
    stunned->OnStun();
    dead->IsDie = true;
    // Held by Ref and not by bare pointer, because a crew member may be destroyed when swallowed;
    // the Ref then reads as empty, which the checks below count as dead.
    const Ref<CharacterBase> a = w.StandingCrew(CrewType::Spear, mouth + Vector3(0, 0, -0.4f));
    const Ref<CharacterBase> b = w.StandingCrew(CrewType::Spear, mouth + Vector3(0.4f, 0, 0.4f));
    const Ref<CharacterBase> chief = w.chief;
    w.chief->transform().SetPosition(mouth + Vector3(-0.4f, 0, 0.4f));
    ASSERT_TRUE(RunUntil(1.0f, [&] { return d->DinoState() == DinoState::Eat; }));
    EXPECT_TRUE(Shown(attack.eatAttackArrow)) << "the wind-up marker";
    ASSERT_TRUE(RunUntil(1.5f, [&] { return attack.dinoEat->currentEatCount > 0; })) << "the bite";
    // A little more time with the mouth at work, so that a third victim seized late would show in
    // the count.
    w.Run(0.2f);
    const DinoEat& eat = *attack.dinoEat;
    EXPECT_EQ(eat.currentEatCount, 2) << "two of the three";
    std::vector<Ref<CharacterBase>> victims;
    // The victims are copied out now because the mouth is emptied later on. The crew are in a
    // list, the chief in a field of his own, so both have to be gathered.
    for (const Ref<PlayerAi>& seized : eat.playerAiList) victims.emplace_back(seized.get());
    if (eat.player) victims.push_back(chief);
    ASSERT_EQ(victims.size(), 2u);
    for (const Ref<CharacterBase>& v : victims) {
        EXPECT_NE(v.get(), static_cast<CharacterBase*>(stunned)) << "a stunned member is never seized";
        EXPECT_NE(v.get(), static_cast<CharacterBase*>(dead)) << "nor a dead one";
        EXPECT_TRUE(v->IsStun);
        // What hangs in the mouth is the animated body, the object with the Animator, which has to
        // find its way back afterwards.
        EXPECT_TRUE(v->Animator()->transform().IsChildOf(*attack.skillAttackEat)) << "its body is held in the mouth";
    }
    EXPECT_FALSE(Shown(attack.eatAttackArrow));

    // Only the first victim is waited for. The count that follows without another frame therefore
    // demands that the swallow take both at once.
    ASSERT_TRUE(RunUntil(1.5f, [&] { return !victims.front() || victims.front()->IsDie; })) << "the swallow";
    int swallowed = 0;
    // Each term adds 1 for a character destroyed or dead. With three candidates and two places the
    // sum must be exactly 2, whoever was seized.
    for (const Ref<CharacterBase>& v : {a, b, chief}) swallowed += !v || v->IsDie;
    EXPECT_EQ(swallowed, 2) << "the two seized died; the third was never seized";
    // The test does not fix which two of the three are taken, so it has to allow for a chief
    // swallowed and for one left out.
    if (w.chief->IsDie) {
        EXPECT_EQ(w.chief->Animator()->transform().parent(), w.chief->TargetMeat()->parent())
            << "a swallowed chief's body is put back under his own";
        EXPECT_FALSE(w.chief->Animator()->gameObject().activeSelf());
    } else {
        // Left out of the mouth, he must not have lost a single point although he stood right
        // beside it.
        EXPECT_FLOAT_EQ(Hp(*w.chief), chiefHp);
    }
    ASSERT_TRUE(RunUntil(1.0f, [&] { return d->DinoState() != DinoState::Eat; })) << "the end event";
    // If the count stayed at 2, the next bite would find the mouth already full.
    EXPECT_EQ(eat.currentEatCount, 0) << "the mouth is emptied";
}

// A dinosaur that falls between the bite and the swallow lets its victims go: their bodies come back and
// they stand up, the chief free to walk again.
TEST_F(DinoTest, ADinosaurKilledBeforeItsSwallowLetsItsVictimsGo) {
    Dino* d = w.Spawn(DinoType::Trex, {0, 0, 0});
    DinoAttack& attack = *d->dinoAi->dinoAttack;
    const Vector3 mouth = attack.dinoEat->transform().position();
    // The mouth keeps its height here, and taking mouth.y off again puts the victims on the
    // ground.
    PlayerAi* crew = w.StandingCrew(CrewType::Spear, mouth + Vector3(0.4f, -mouth.y, 0));
    w.chief->transform().SetPosition(mouth + Vector3(-0.4f, -mouth.y, 0));
    Transform* crewBody = &crew->Animator()->transform();
    Transform* chiefBody = &w.chief->Animator()->transform();
    // Parents and local position are noted before the bite, since seizing hangs the bodies in the
    // mouth and their own places could not be read afterwards.
    Transform* crewHome = crewBody->parent();
    Transform* chiefHome = chiefBody->parent();
    const Vector3 crewLocal = crewBody->localPosition();
    // Two victims fit, as the test before this one shows, so the chief and the crew member can
    // both be held at the same time.
    ASSERT_TRUE(RunUntil(3.0f, [&] { return w.chief->IsStun && crew->IsStun; })) << "both seized";
    EXPECT_TRUE(chiefBody->IsChildOf(*attack.skillAttackEat));
    EXPECT_FALSE(w.chief->CanMove());

    // It falls with both still in its mouth. The release belongs to TakeDamage itself: stun,
    // parents and state are checked before another frame runs.
    d->TakeDamage(1000.0f, nullptr);
    ASSERT_TRUE(d->IsDie());
    EXPECT_FALSE(w.chief->IsStun);
    EXPECT_FALSE(crew->IsStun);
    EXPECT_FALSE(w.chief->IsDie);
    EXPECT_FALSE(crew->IsDie);
    EXPECT_EQ(chiefBody->parent(), chiefHome);
    EXPECT_EQ(crewBody->parent(), crewHome);
    EXPECT_EQ(crewBody->localPosition(), crewLocal);
    EXPECT_EQ(w.chief->CharacterState(), CharacterState::Idle);
    // Movement is checked only after a frame, unlike the stun flag and the bodies, which must be
    // right at once.
    w.Frames(1);
    EXPECT_TRUE(w.chief->CanMove()) << "the stick moves him again";
    EXPECT_TRUE(w.chief->playerAttackRange->gameObject().activeSelf()) << "his range is back";
}

// The skill: "SkillTarget" stuns the target, "SkillTargetEnd" strikes it for 100 times the damage; a target
// that survives the blow is let go.
TEST(DinoAttacks, TheSkillStunsItsTargetThenStrikesItForAHundredTimesItsDamage) {
    struct Case {
        const char* what;
        float damage;
        bool dies;
    };
    // 5 times 100 is 500, more than the chief's health, and 0.5 times 100 is 50, less than it, so
    // the same skill is seen to kill and to be survived.
    for (const Case& c : {Case{"a blow of 500", 5.0f, true}, Case{"a blow of 50", 0.5f, false}}) {
        SCOPED_TRACE(c.what);
        DinoWorld w;
        w.NoThrows();
        w.chief->AttackRangeOnOff(false);
        Dino* d = w.Spawn(DinoRecord(DinoType::Stego, c.damage), {0, 0, 0});
        // 2.5 units is within the Stego's reach of 3.5, so it attacks where it stands once hurt.
        w.chief->transform().SetPosition({0, 0, 2.5f});
        w.chief->AttackRangeOnOff(false);
        w.Frames(2);
        d->TakeDamage(1.0f, nullptr);
        w.Frames(2);
        ASSERT_EQ(d->dinoAi->attackTarget.get(), &w.chief->transform());
        ASSERT_EQ(d->DinoState(), DinoState::Attack);
        const float before = Hp(*w.chief);
        ASSERT_TRUE(RunUntil(w, 1.5f, [&] { return w.chief->IsStun; })) << "stunned by the first swing";
        // The skill comes in two steps, and the first may only stun; the health has to stay
        // untouched until the second.
        EXPECT_FLOAT_EQ(Hp(*w.chief), before) << "not hurt yet";
        EXPECT_FALSE(w.chief->CanMove());
        ASSERT_TRUE(RunUntil(w, 1.5f, [&] { return Hp(*w.chief) < before; })) << "the blow";
        // Health stops at zero, so the fatal blow takes what was left and not the full 500; the
        // weaker one takes exactly 50.
        EXPECT_FLOAT_EQ(before - Hp(*w.chief), std::min(before, 100.0f * c.damage));
        EXPECT_EQ(w.chief->IsDie, c.dies);
        EXPECT_EQ(w.chief->IsStun, c.dies) << "a survivor is let go; the dead keep what death did";
    }
}

// ---------------------------------------------------------------------------------------------
// Between attacks

TEST_F(DinoTest, TheNextAttackComesNoSoonerThanTheRestAfterTheEndEvent) {
    // A damage of 0.1 keeps the crew member alive through both nips; were he to die, the second
    // attack would have no target.
    Dino* d = w.Spawn(DinoRecord(DinoType::Comp, 0.1f), {0, 0, 0});
    d->dinoInfo.abilityInfo.attackDelayTime = 1.5f;
    w.StandingCrew(CrewType::Axe, {0, 0, 1.2f});
    w.Frames(2);
    d->TakeDamage(1.0f, nullptr);
    ASSERT_TRUE(RunUntil(1.0f, [&] { return d->DinoState() == DinoState::Attack; }));
    ASSERT_TRUE(RunUntil(2.0f, [&] { return d->DinoState() == DinoState::Idle; })) << "the end event";
    // The rest is timed from the frame in which Idle is first seen, not from the start of the
    // attack.
    const double ended = Time::time;
    EXPECT_TRUE(d->dinoAi->isAttack) << "resting";
    ASSERT_TRUE(RunUntil(3.0f, [&] { return d->DinoState() == DinoState::Attack; }));
    // The lower bound allows for rounding alone, the upper one for three frames: 1.5 s may be seen
    // as anything from 1.499 to 1.55 s.
    EXPECT_GE(Time::time - ended, 1.5 - 1e-3);
    EXPECT_LE(Time::time - ended, 1.5 + 3.0 / 60.0);
}

TEST_F(DinoTest, ADinosaurWithoutSpeedNeitherStrollsNorAttacks) {
    // The third argument of the record is the speed. At 0 the T-rex must stay put, though it is a
    // kind that attacks on sight and has a target 2 units away, inside its reach of 3.5.
    Dino* d = w.Spawn(DinoRecord(DinoType::Trex, 5.0f, 0.0f), {0, 0, 0});
    PlayerAi* crew = w.StandingCrew(CrewType::Axe, {0, 0, 2.0f});
    const float before = Hp(*crew);
    w.Run(6.0f);
    EXPECT_NE(d->DinoState(), DinoState::Eat);
    EXPECT_FALSE(d->dinoAi->isAttack);
    // Compared exactly and without tolerance, since not even a small drift is allowed.
    EXPECT_EQ(d->transform().position(), Vector3(0, 0, 0));
    EXPECT_FLOAT_EQ(Hp(*crew), before);
}

// The marker: once per engagement, shown 1.5 s over the dinosaur, destroyed when the target is gone; a
// peaceful kind shows none until it is hurt.
TEST_F(DinoTest, TheWarningShowsOncePerEngagementForOneAndAHalfSeconds) {
    Dino* trex = w.Spawn(DinoType::Trex, {0, 0, 0});
    Dino* tricera = w.Spawn(DinoType::Triceratops, {30, 0, 0});
    // 6 units is near enough to be noticed but beyond the reach of 3.5, so the warning comes
    // before any bite. The other pair, 30 units away, stays out of this engagement.
    PlayerAi* crew = w.StandingCrew(CrewType::Spear, {0, 0, 6.0f});
    PlayerAi* other = w.StandingCrew(CrewType::Spear, {30, 0, 6.0f});
    w.Frames(2);
    ASSERT_EQ(w.Warnings().size(), 1u) << "the T-rex takes aim; the Triceratops does not";
    TargetWarning* warning = w.Warnings().front();
    EXPECT_EQ(trex->targetWarning.get(), warning);
    EXPECT_EQ(warning->target.get(), trex->tr_TargetWarning.get());
    EXPECT_TRUE(warning->gameObject().activeSelf());
    EXPECT_LT(Vec3::DistanceXZ(warning->transform().position(), trex->tr_TargetWarning->position()), 1e-3f);
    // With the two frames before, this ends at about 1.43 s, just short of the 1.5 s; the next 0.2
    // s carries it to about 1.63 s, just past them.
    w.Run(1.4f);
    EXPECT_TRUE(warning->gameObject().activeSelf());
    w.Run(0.2f);
    EXPECT_FALSE(warning->gameObject().activeSelf()) << "off after 1.5 s";
    w.Run(1.0f);
    // The marker is switched off but not destroyed, and still counts here. That one is kept while
    // the engagement lasts is what prevents a second.
    EXPECT_EQ(w.Warnings().size(), 1u) << "no second marker while the target stays";

    crew->transform().SetPosition({0, 0, 40});
    w.Frames(2);
    EXPECT_TRUE(w.Warnings().empty()) << "gone with the target";
    crew->transform().SetPosition({0, 0, 6.0f});
    w.Frames(2);
    ASSERT_EQ(w.Warnings().size(), 1u) << "a new engagement, a new marker";
    // Taken afresh from the list, because the earlier pointer belongs to the marker destroyed with
    // the first engagement.
    EXPECT_TRUE(w.Warnings().front()->gameObject().activeSelf());

    tricera->TakeDamage(1.0f, nullptr);
    w.Frames(2);
    // The two are the T-rex's new marker and the Triceratops's first: each dinosaur has its own.
    EXPECT_EQ(w.Warnings().size(), 2u) << "hurt, the Triceratops takes aim too";
    (void)other;
}

// Regeneration waits 3 s, then heals by the record every 1.5 s; anyone in its range holds it off.
TEST(DinoKinds, LeftAloneItHealsAndAnyoneInItsRangeHoldsThatOff) {
    struct Case {
        const char* what;
        float damage;
        float chiefAt; // distance of the chief
        bool heals;
    };
    for (const Case& c : {Case{"left alone", 5.0f, 60.0f, true}, Case{"harmless, the chief in range", 0.0f, 5.0f, false},
                          Case{"armed, the chief in range", 5.0f, 5.0f, false}}) {
        SCOPED_TRACE(c.what);
        DinoWorld w;
        w.NoThrows();
        // A speed of 0 keeps it in place, so the chief's distance stays what the case says.
        Dino* d = w.Spawn(DinoRecord(DinoType::Brachio, c.damage, 0.0f), {0, 0, 0});
        w.chief->transform().SetPosition({0, 0, -c.chiefAt});
        d->TakeDamage(30.0f, nullptr);
        w.Run(3.0f);
        EXPECT_FLOAT_EQ(d->hpInfo->currentHp, 70.0f) << "nothing in the first 3 s";
        // This ends 4.6 s after the hit. Left alone it must have gained 4 points by then, from 70
        // to 74; with the chief 5 units away it must have gained none, whether it can hurt him or
        // not.
        w.Run(1.6f);
        EXPECT_FLOAT_EQ(d->hpInfo->currentHp, c.heals ? 74.0f : 70.0f);
    }
}

// ---------------------------------------------------------------------------------------------
// Death and respawn

TEST_F(DinoTest, DeathDropsTheLootHidesTheBodyAndItComesBackAtItsSpawnPoint) {
    w.Graph();
    Dino* d = w.Spawn(DinoType::Stego, {3, 0, 3});
    w.Run(8.0f); // it strolls off its spawn point
    // 40 and then 60 add up to exactly its 100: reaching zero is death, with no need to go below
    // it.
    d->TakeDamage(40.0f, nullptr);
    GameObject* spear = &w.world.CreateGameObject("StuckSpear");
    // A Ref reads as empty once its object is destroyed, which the bare pointer could not tell;
    // the check after the body is hidden depends on it.
    const Ref<GameObject> spearRef = spear;
    d->TakeDamage(60.0f, spear);
    ASSERT_TRUE(d->IsDie());
    EXPECT_EQ(d->DinoState(), DinoState::Die);
    EXPECT_EQ(d->animation->currentClipName(), "Boss_Stego_Death");
    // Checked before any frame runs, while the respawn time still has its full value.
    EXPECT_FLOAT_EQ(d->remainRespawnTime, 5.0f);
    EXPECT_FALSE(d->IsDamage);
    d->TakeDamage(10.0f, nullptr);
    EXPECT_FLOAT_EQ(d->hpInfo->currentHp, 0.0f) << "a dead dinosaur takes no hits";

    w.Run(0.5f);
    EXPECT_EQ(LootCount(ItemType::Meat), 3);
    EXPECT_EQ(LootCount(ItemType::Teeth), 1);
    // 1.9 s after death the body must still be there; the 0.2 s that follow make it 2.1 s, just
    // past the moment of hiding.
    w.Run(1.4f);
    EXPECT_TRUE(d->dinoObj->activeSelf());
    w.Run(0.2f);
    EXPECT_FALSE(d->dinoObj->activeSelf()) << "hidden 2 s after death";
    EXPECT_TRUE(d->bulletList.empty());
    // The list is empty as soon as the body is hidden, but the spear itself gets one more frame to
    // be destroyed.
    w.Frames(1);
    EXPECT_FALSE(spearRef) << "the stuck spear went with the body";

    // Together with the 2.1 s and the frame before, this reaches a little over 5.1 s after death,
    // so it has only just come back and cannot have strolled far.
    w.Run(3.0f);
    EXPECT_FALSE(d->IsDie()) << "back after its 5 s";
    EXPECT_TRUE(d->dinoObj->activeSelf());
    EXPECT_FLOAT_EQ(d->hpInfo->currentHp, 100.0f);
    EXPECT_LT(Vec3::DistanceXZ(d->transform().position(), Vector3(3, 0, 3)), 0.1f) << "at its spawn point";
    EXPECT_EQ(d->DinoState(), DinoState::Idle);
}

// An attack started as the dinosaur dies never lands: no burst, markers hidden, and the new life starts calm.
TEST_F(DinoTest, AnAttackStartedAsTheDinosaurDiesNeverLands) {
    Dino* d = w.Spawn(DinoType::Triceratops, {0, 0, 0});
    PlayerAi* crew = w.StandingCrew(CrewType::Axe, {0, 0, 2.0f});
    const float before = Hp(*crew);
    w.Frames(2);
    d->TakeDamage(1.0f, nullptr);
    w.Frames(2);
    ASSERT_EQ(d->DinoState(), DinoState::Attack);
    ASSERT_TRUE(Shown(d->dinoAi->dinoAttack->targeting));
    // It is killed during the wind-up, after the marker came up and before the burst. The marker
    // and the attack flag must be cleared at once, not by the clip's end event.
    d->TakeDamage(1000.0f, nullptr);
    EXPECT_FALSE(Shown(d->dinoAi->dinoAttack->targeting));
    EXPECT_FALSE(d->dinoAi->isAttack);
    // Two seconds give the interrupted attack ample time to land, had it been left running.
    w.Run(2.0f);
    EXPECT_TRUE(w.Bursts().empty()) << "no burst from a dead dinosaur";
    EXPECT_FLOAT_EQ(Hp(*crew), before);
    // 5.5 s in all, so it has been back for about half a second.
    w.Run(3.5f);
    ASSERT_FALSE(d->IsDie());
    EXPECT_FALSE(d->IsDamage) << "it comes back calm";
    w.Frames(2);
    // The crew member still stands 2 units away, within reach, so only its calm keeps it from
    // attacking again.
    EXPECT_NE(d->DinoState(), DinoState::Attack);
}

// ---------------------------------------------------------------------------------------------
// The chief and his crew against a dinosaur

TEST(DinoKinds, TheChiefAimsAtADinosaurInReachButAtAnAnimalFirst) {
    for (bool withPig : {false, true}) {
        SCOPED_TRACE(withPig ? "a pig in reach too" : "the dinosaur alone");
        DinoWorld w;
        w.NoThrows();
        // Unlike in most tests here his attack range stays on, since his own choice of target is
        // what is examined.
        w.chief->transform().SetPosition({0, 0, 0});
        Dino* d = w.Spawn(DinoRecord(DinoType::Brachio, 5.0f, 0.0f), {0, 0, 5.0f});
        // Without a pig this is null; the comparison below reads it only in the pass that has one.
        Animal* pig = withPig ? w.Pig({3, 0, 0}, test::PigInfo(20, 0, 0)) : nullptr;
        w.Frames(2);
        EXPECT_EQ(w.chief->attackTarget.get(), withPig ? &pig->transform() : &d->transform());
        if (!withPig) {
            // Its death frees his choice.
            d->TakeDamage(1000.0f, nullptr);
            // Checked before another frame: his range must drop its claim on a target at the death
            // itself, while the target he holds is cleared within the next two frames.
            EXPECT_FALSE(w.range->isTarget);
            w.Frames(2);
            EXPECT_EQ(w.chief->attackTarget.get(), nullptr);
        }
    }
}

TEST_F(DinoTest, ThrowsHitItThroughItsHitZonesAndCrewBlowsLandOnIt) {
    Dino* d = w.Spawn(DinoRecord(DinoType::Triceratops, 5.0f, 0.0f), {0, 0, 4.0f});
    w.Frames(1);
    // A stone thrown at it flies to one of its hit zones.
    GameObject* stone = Instantiate(Resources::Load("Prefab/Bullet/Stone"), Vector3(0, 1.5f, 0), Quat::identity);
    Bullet* bullet = stone->GetComponent<Bullet>();
    DamageInfo info;
    // The throw is aimed at the dinosaur as a whole, and Shot has to replace that target by one of
    // its hit zones.
    info.target = &d->transform();
    info.damage = 10.0f;
    info.player = true;
    info.weaponType = WeaponType::Stone;
    bullet->Shot(&info, &w.chief->gameObject());
    ASSERT_TRUE(bullet->target);
    EXPECT_NE(bullet->target.get(), &d->transform());
    ASSERT_NE(bullet->target->GetComponent<AttackBoneInfo>(), nullptr) << "it aims at a hit zone";
    // The damage comes with the impact and not with the throw, so the stone gets up to 4 s to fly.
    // Exactly 10 lost means that it struck once.
    ASSERT_TRUE(RunUntil(4.0f, [&] { return d->hpInfo->currentHp < 100.0f; }));
    EXPECT_FLOAT_EQ(d->hpInfo->currentHp, 90.0f);
    EXPECT_GT(d->damageTime, 0.0f) << "its panel shows the hit";

    // An axe member's blow lands on it at once.
    PlayerAi* axe = w.StandingCrew(CrewType::Axe, {0, 0, 2.5f});
    // The target is set by hand because the event is sent without the crew member having chosen
    // one. No frame runs in between, so the blow must land within the call.
    axe->prevAttackTarget = &d->transform();
    axe->AnimatorReceive("AttackMelee");
    EXPECT_FLOAT_EQ(d->hpInfo->currentHp, 90.0f - axe->Damage());
}

} // namespace
} // namespace chiefdom
