// Dinosaurs on the shipped stage, booted in this process in dinosaur country: for each attack type the
// dinosaur spots the chief or a crew member, takes aim (the warning shows) and its attack lands by its own
// rule; killed, it leaves its meat and teeth and comes back at its spawn point after its respawn time. The
// chief stunned and struck down, or seized and swallowed, ends in the death path (and a revival gives a
// swallowed chief his body back). And the strongest opponents are beaten by a chief with forge upgrades and
// crews, while a starting chief falls to them.
#include "scenario/DinoScenarioSupport.h"

#include "engine/anim/Animator.h"
#include "engine/platform/Random.h"
#include "engine/time/Time.h"
#include "game/characters/PlayerAttackRange.h"
#include "game/data/UserDataManager.h"
#include "game/ui/UIPopup_Revival.h"

#include <gtest/gtest.h>

#include <memory>

namespace chiefdom {
namespace {

using scenario::Crews;
using scenario::DinoCountry;
using scenario::DinoGame;
using scenario::Forge;

constexpr float kFrame = 1.0f / 60.0f;
const Forge kMid{8, 8, 8, 8};       // about the forge of minute 25
const Forge kLate{12, 12, 12, 12};  // about the forge of minute 40
const Crews kAreaThreeCrews{2, 3, 0, 2, 2, 1};
const Crews kAreaFourCrews{4, 4, 3, 4, 4, 3};

bool Shown(const Ref<GameObject>& g) { return g && g->activeInHierarchy(); }

// Steps until `done` or `seconds` pass; true when it was done.
bool StepUntil(DinoGame& game, float seconds, const std::function<bool()>& done,
               const std::function<void()>& eachFrame = {}) {
    for (float t = 0.0f; t < seconds; t += kFrame) {
        if (done()) return true;
        game.Step(eachFrame);
    }
    return done();
}

// What a fight shows on its way: the warning marker over the dinosaur, and its first blow on the chief.
struct Watch {
    bool warned = false;
    float firstBlow = 0.0f; // the first loss of the chief's health
    float lastHp = -1.0f;
    void operator()(DinoGame& game) {
        warned = warned || game.WarningShown();
        const float hp = game.ChiefHp();
        if (lastHp >= 0.0f && hp < lastHp && firstBlow == 0.0f) firstBlow = lastHp - hp;
        lastHp = hp;
    }
};

// Killed, it leaves its meat and teeth where it fell (or the chief standing there picks them up at once),
// is hidden, and comes back at its spawn point with full health after its respawn time.
void ExpectLootAndRespawn(DinoGame& game, Dino& dino) {
    ASSERT_TRUE(dino.IsDie());
    const Vector3 fell = dino.transform().position();
    const size_t carried = game.Chief()->MeatList().size();
    const int teethBefore = game.Save().Teeth();
    game.Run(3.0f);
    int meat = 0, teeth = 0;
    for (Item_Drop* d : game.world().FindObjectsOfType<Item_Drop>()) {
        if (!d->IsInit() || d->isGet || Vec3::DistanceXZ(d->transform().position(), fell) > 1.5f) continue;
        meat += d->ItemType() == ItemType::Meat;
        teeth += d->ItemType() == ItemType::Teeth;
    }
    meat += static_cast<int>(game.Chief()->MeatList().size() - carried);
    int teethOwed = 0;
    for (const DropItemInfo& drop : dino.dinoInfo.dropItemInfos)
        if (drop.ItemType == ItemType::Teeth) teethOwed += drop.DropAmount;
    EXPECT_GE(meat, 1) << "its meat lies where it fell";
    EXPECT_TRUE(teeth == 1 || game.Save().Teeth() == teethBefore + teethOwed) << "its teeth lie there or are paid";
    EXPECT_FALSE(dino.dinoObj->activeSelf()) << "its body is hidden";
    const float respawn = dino.dinoInfo.abilityInfo.respawnTime;
    EXPECT_LT(dino.remainRespawnTime, respawn);
    // The chief walks off, so it comes back to an empty range.
    game.WalkTo(dino.dinoAi->moveTargetInitPos + Vector3(0, 0, -25), 2.0f, 15.0f);
    ASSERT_TRUE(StepUntil(game, respawn, [&] { return !dino.IsDie(); })) << "back after its respawn time";
    EXPECT_TRUE(dino.dinoObj->activeSelf());
    EXPECT_FLOAT_EQ(dino.hpInfo->currentHp, dino.dinoInfo.abilityInfo.maxHp);
    EXPECT_LT(Vec3::DistanceXZ(dino.transform().position(), dino.dinoAi->moveTargetInitPos), 0.5f)
        << "at its spawn point";
}

// ---------------------------------------------------------------------------------------------
// One per attack type

// Range: the Triceratops ignores the chief until his stone hurts it, then comes and stamps; the burst
// hurts him by its record's damage.
TEST(DinoScenario, TheTriceratopsHurtStampsABurstThatHitsTheChief) {
    Random::InitState(31);
    DinoGame game(DinoCountry(true, kMid));
    ASSERT_TRUE(game.Started());
    Dino* tricera = game.Alone(DinoType::Triceratops);
    ASSERT_NE(tricera, nullptr);
    ASSERT_EQ(tricera->dinoInfo.attackType, AttackType::Range);
    ASSERT_TRUE(game.Approach(*tricera, 5.5f));
    EXPECT_FALSE(tricera->IsDamage) << "peaceful until hurt";

    Watch watch;
    bool burst = false, targeted = false;
    const auto look = [&] {
        watch(game);
        targeted = targeted || Shown(tricera->dinoAi->dinoAttack->targeting);
        for (DinoBullet* b : game.world().FindObjectsOfType<DinoBullet>()) burst = burst || b->isInit;
    };
    ASSERT_TRUE(game.Fight(*tricera, 30.0f, 0.0f, look, [&] { return watch.firstBlow > 0.0f; })) << "it never hit back";
    ASSERT_GT(watch.firstBlow, 0.0f) << "it died before it hit back";
    EXPECT_TRUE(watch.warned) << "it took aim";
    EXPECT_TRUE(targeted) << "its wind-up showed";
    EXPECT_TRUE(burst) << "the blow was a burst";
    EXPECT_FLOAT_EQ(watch.firstBlow, tricera->dinoInfo.abilityInfo.damage);

    ASSERT_TRUE(game.Fight(*tricera, 120.0f, 4.5f)) << "a chief with forge upgrades beats it";
    ExpectLootAndRespawn(game, *tricera);
}

// Target: a comp nips the chief who hurt it, for its damage.
TEST(DinoScenario, AHurtCompNipsTheChief) {
    Random::InitState(32);
    DinoGame game(DinoCountry(true));
    ASSERT_TRUE(game.Started());
    Dino* comp = game.Alone(DinoType::Comp);
    ASSERT_NE(comp, nullptr);
    ASSERT_EQ(comp->dinoInfo.attackType, AttackType::Target);
    ASSERT_TRUE(game.Approach(*comp, 5.0f));
    Watch watch;
    ASSERT_TRUE(game.Fight(*comp, 30.0f, 0.0f, [&] { watch(game); }, [&] { return watch.firstBlow > 0.0f; }));
    ASSERT_GT(watch.firstBlow, 0.0f) << "it died before it nipped";
    EXPECT_TRUE(watch.warned);
    EXPECT_FLOAT_EQ(watch.firstBlow, comp->dinoInfo.abilityInfo.damage);
    EXPECT_EQ(comp->dinoAi->attackTarget.get(), &game.Chief()->transform());
    ASSERT_TRUE(game.Fight(*comp, 60.0f, 0.0f)) << "even a starting chief beats one comp";
    ExpectLootAndRespawn(game, *comp);
}

// Dash: the raptor goes for the chief as soon as he is in its range and dashes at him; the dash volume hits
// him once per dash.
TEST(DinoScenario, TheRaptorSpotsTheChiefAndDashesThroughHim) {
    Random::InitState(33);
    DinoGame game(DinoCountry(true, kLate));
    ASSERT_TRUE(game.Started());
    Dino* raptor = game.Alone(DinoType::Raptor);
    ASSERT_NE(raptor, nullptr);
    ASSERT_EQ(raptor->dinoInfo.attackType, AttackType::Dash);
    // He only walks up to it; it comes for him without being hurt.
    ASSERT_TRUE(game.Approach(*raptor, 7.5f));
    Watch watch;
    bool arrow = false, dashed = false;
    const auto look = [&] {
        watch(game);
        arrow = arrow || Shown(raptor->dinoAi->dinoAttack->dashAttackArrow);
        dashed = dashed || raptor->DinoState() == DinoState::Dash;
    };
    ASSERT_TRUE(StepUntil(game, 10.0f, [&] { return watch.firstBlow > 0.0f; }, look)) << "its dash never hit";
    EXPECT_EQ(raptor->dinoAi->attackTarget.get(), &game.Chief()->transform()) << "it went for him on sight";
    EXPECT_TRUE(watch.warned);
    EXPECT_TRUE(arrow) << "the dash's arrow showed the way";
    EXPECT_TRUE(dashed);
    EXPECT_FLOAT_EQ(watch.firstBlow, raptor->dinoInfo.abilityInfo.damage) << "one hit for the whole dash";

    ASSERT_TRUE(game.Fight(*raptor, 120.0f, 4.5f));
    ExpectLootAndRespawn(game, *raptor);
}

// Skill: the Stego's tail holds the chief (the stick does not move him), then strikes him for 100 times its
// damage; a chief with forge health survives and is let go.
TEST(DinoScenario, TheStegosTailStopsTheChiefThenStrikesHim) {
    Random::InitState(34);
    DinoGame game(DinoCountry(true, Forge{20, 20, 12, 12}, {}));
    ASSERT_TRUE(game.Started());
    Dino* stego = game.Alone(DinoType::Stego);
    ASSERT_NE(stego, nullptr);
    ASSERT_EQ(stego->dinoInfo.attackType, AttackType::Skill);
    Player& chief = *game.Chief();
    ASSERT_TRUE(game.Approach(*stego, 3.0f, 40.0f));
    Watch watch;
    ASSERT_TRUE(StepUntil(game, 20.0f, [&] { return chief.IsStun; }, [&] { watch(game); })) << "never stunned";
    EXPECT_TRUE(watch.warned);
    EXPECT_EQ(watch.firstBlow, 0.0f) << "held before it is struck";
    // The stick does not move a held chief.
    const Vector3 held = chief.transform().position();
    MainJoystick().SetTouched(true);
    MainJoystick().SetDirection(Vector2(0, -1));
    const float before = game.ChiefHp();
    ASSERT_TRUE(StepUntil(game, 2.0f, [&] { return game.ChiefHp() < before; })) << "the blow";
    EXPECT_LT(Vec3::DistanceXZ(held, chief.transform().position()), 0.05f) << "he did not move while held";
    EXPECT_FLOAT_EQ(before - game.ChiefHp(), 100.0f * stego->dinoInfo.abilityInfo.damage);
    EXPECT_FALSE(chief.IsDie);
    EXPECT_FALSE(chief.IsStun) << "a survivor is let go";
    game.Run(0.5f);
    EXPECT_GT(Vec3::DistanceXZ(held, chief.transform().position()), 0.5f) << "and walks again";
    MainJoystick().Release();

    ASSERT_TRUE(game.Fight(*stego, 120.0f, 4.5f)) << "kept off its tail, a chief with forge upgrades beats it";
    ExpectLootAndRespawn(game, *stego);
}

// Eat: the T-rex goes for the crew, seizes a member in its jaws and swallows it: the member is gone from the
// stage and from the saved count. Then the chief's crews bring it down.
TEST(DinoScenario, TheTrexSeizesACrewMemberAndSwallowsIt) {
    Random::InitState(35);
    DinoGame game(DinoCountry(true, kLate, kAreaFourCrews));
    ASSERT_TRUE(game.Started());
    Dino* trex = game.Alone(DinoType::Trex);
    ASSERT_NE(trex, nullptr);
    ASSERT_EQ(trex->dinoInfo.attackType, AttackType::Eat);
    const int crews = game.CrewCount();
    ASSERT_EQ(crews, 11);
    const DinoAttack& attack = *trex->dinoAi->dinoAttack;

    Watch watch;
    Ref<PlayerAi> seized;
    bool inTheJaws = false, arrow = false;
    const auto look = [&] {
        watch(game);
        arrow = arrow || Shown(attack.eatAttackArrow);
        if (!seized && !attack.dinoEat->playerAiList.empty()) {
            seized = attack.dinoEat->playerAiList.front();
            inTheJaws = seized->IsStun && seized->Animator()->transform().IsChildOf(*attack.skillAttackEat);
        }
    };
    ASSERT_TRUE(game.Approach(*trex, 12.0f, 40.0f, look));
    ASSERT_TRUE(game.Fight(*trex, 30.0f, 4.8f, look, [&] { return static_cast<bool>(seized); }));
    ASSERT_TRUE(seized) << "no bite seized anyone";
    EXPECT_TRUE(watch.warned);
    EXPECT_TRUE(arrow) << "the bite's wind-up showed";
    EXPECT_TRUE(inTheJaws) << "held stunned in its jaws";
    ASSERT_TRUE(StepUntil(game, 3.0f, [&] { return !seized || seized->IsDie; })) << "swallowed";
    game.Run(0.2f);
    EXPECT_FALSE(seized) << "gone from the stage";
    EXPECT_LT(game.Save().GetCrewCount(CrewType::Axe) + game.Save().GetCrewCount(CrewType::Spear) +
                  game.Save().GetCrewCount(CrewType::Ride),
              crews)
        << "and from the saved count";

    ASSERT_TRUE(game.Fight(*trex, 120.0f, 4.8f)) << "the crews bring it down";
    EXPECT_FALSE(game.Chief()->IsDie);
    ExpectLootAndRespawn(game, *trex);
}

// ---------------------------------------------------------------------------------------------
// The chief's death by a dinosaur: the death path, and a revival that gives him back his body

TEST(DinoScenario, AStartingChiefSwallowedDiesAndARevivalGivesHimBackHisBody) {
    Random::InitState(36);
    DinoGame game(DinoCountry(true));
    ASSERT_TRUE(game.Started());
    Dino* trex = game.Alone(DinoType::Trex);
    Player& chief = *game.Chief();
    Transform* body = &chief.Animator()->transform();
    const DinoAttack& attack = *trex->dinoAi->dinoAttack;
    bool held = false;
    ASSERT_TRUE(game.Approach(*trex, 3.0f, 40.0f));
    ASSERT_TRUE(StepUntil(game, 20.0f, [&] { return chief.IsDie; },
                          [&] { held = held || (chief.IsStun && body->IsChildOf(*attack.skillAttackEat)); }));
    EXPECT_TRUE(held) << "seized and held in its jaws first";
    EXPECT_EQ(chief.CharacterState(), CharacterState::Stun) << "he died seized";
    EXPECT_EQ(body->parent(), chief.TargetMeat()->parent()) << "his body is put back under his own";
    EXPECT_FALSE(body->gameObject().activeSelf()) << "and hidden";
    EXPECT_FALSE(chief.playerAttackRange->gameObject().activeSelf());
    game.Run(1.0f);
    EXPECT_TRUE(chief.IsDie) << "the death path holds him until revival";
    EXPECT_EQ(trex->dinoAi->attackTarget.get(), nullptr) << "a dead chief is nobody's target";
    game.Run(1.2f);
    ASSERT_TRUE(UIPopup_Revival::GetActive()) << "the revival popup opens";

    // Revived, he gets up where he fell, his body shown again and his own.
    UIPopup_Revival::GetInst()->OnRevival();
    ASSERT_TRUE(StepUntil(game, 1.0f, [&] { return body->gameObject().activeSelf(); }));
    EXPECT_EQ(body->parent(), chief.TargetMeat()->parent());
    game.Run(0.1f);
    EXPECT_EQ(chief.CharacterState(), CharacterState::Revival);
}

TEST(DinoScenario, AStartingChiefStunnedByTheStegoIsStruckDown) {
    Random::InitState(37);
    DinoGame game(DinoCountry(true));
    ASSERT_TRUE(game.Started());
    Dino* stego = game.Alone(DinoType::Stego);
    Player& chief = *game.Chief();
    ASSERT_TRUE(game.Approach(*stego, 3.0f, 40.0f));
    ASSERT_TRUE(StepUntil(game, 30.0f, [&] { return chief.IsDie; })) << "150 points against his 100";
    EXPECT_EQ(chief.CharacterState(), CharacterState::Stun) << "struck down while held";
    game.Run(0.5f);
    EXPECT_FALSE(chief.Animator()->gameObject().activeSelf());
    EXPECT_EQ(stego->dinoAi->attackTarget.get(), nullptr);
}

// ---------------------------------------------------------------------------------------------
// The strongest opponents

// A chief with the forge and crews of the time he reaches them beats every kind and lives; the starting
// chief alone falls to every kind but the comp.
TEST(DinoScenario, UpgradesAndCrewsBeatEveryKindWhileAStartingChiefFalls) {
    struct Case {
        DinoType type;
        Forge forge;
        Crews crews;
        bool wins;
    };
    const Case cases[] = {
        {DinoType::Comp, kMid, kAreaThreeCrews, true},        {DinoType::Triceratops, kMid, kAreaThreeCrews, true},
        {DinoType::Raptor, kMid, kAreaThreeCrews, true},      {DinoType::Trex, kLate, kAreaFourCrews, true},
        {DinoType::Stego, kLate, kAreaFourCrews, true},        {DinoType::Brachio, kLate, kAreaFourCrews, true},
        {DinoType::Triceratops, {}, {}, false},               {DinoType::Raptor, {}, {}, false},
        {DinoType::Trex, {}, {}, false},                       {DinoType::Stego, {}, {}, false},
        {DinoType::Brachio, {}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(EnumName(c.type)) + (c.wins ? " against forge and crews" : " against a starting chief"));
        Random::InitState(41);
        // Camp 3-1 is gone, so no battle joins in.
        auto game = std::make_unique<DinoGame>(DinoCountry(true, c.forge, c.crews));
        ASSERT_TRUE(game->Started());
        Dino* d = game->Alone(c.type);
        ASSERT_NE(d, nullptr);
        ASSERT_TRUE(game->Approach(*d, 12.0f, 40.0f));
        const bool won = game->Fight(*d, 150.0f, c.wins ? 4.8f : 0.0f);
        EXPECT_EQ(won, c.wins);
        EXPECT_EQ(game->Chief()->IsDie, !c.wins);
    }
}

} // namespace
} // namespace chiefdom
