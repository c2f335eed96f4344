// Crews on the shipped stage, booted in this process from prepared saves: training at a finished spear house,
// the formation while the chief walks and turns, crews joining the chief's attack on a pig, healing, a death
// that closes the gap, restarts, upgrades at the house's panel, the portal jump and the chief's death.
#include "scenario/Harness.h"
#include "scenario/InProcessGame.h"
#include "scenario/SaveFixture.h"
#include "support/Processes.h"

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/nav/NavAgent.h"
#include "engine/platform/Joystick.h"
#include "engine/platform/Random.h"
#include "engine/platform/SettingsStore.h"
#include "engine/ui/Text.h"
#include "engine/ui/UISystem.h"
#include "game/characters/Bullet.h"
#include "game/characters/CrewPosInfo.h"
#include "game/characters/HpInfo.h"
#include "game/characters/Player.h"
#include "game/characters/PlayerAttackRange.h"
#include "game/characters/PlayerAi.h"
#include "game/characters/PlayerCrewPos.h"
#include "game/data/AES256Cipher.h"
#include "game/data/GameConfigManager.h"
#include "game/data/UserDataManager.h"
#include "game/flow/StageManager.h"
#include "game/opponents/Animal.h"
#include "game/opponents/AnimalAi.h"
#include "game/opponents/Enemy.h"
#include "game/opponents/EnemyAi.h"
#include "game/stage/BuildRange.h"
#include "game/stage/Stage.h"
#include "game/stage/StageBuild.h"
#include "game/stage/StageTribe.h"
#include "game/ui/UIGlobal.h"
#include "game/ui/UIManager.h"
#include "game/ui/UI_CrewLoadInfo.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <map>
#include <memory>
#include <set>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>

namespace chiefdom {
namespace {

using nlohmann::json;
using scenario::SiteKey;

constexpr float kFrame = 1.0f / 60.0f;

// A save after the tutorial with the house and the spear house of area 1 standing (the forge unlocked).
std::map<std::string, std::string> WithSpearHouse(int gold, int teeth, const json& crewCounts = nullptr,
                                                  const json& crewLevels = nullptr) {
    auto save = scenario::AfterTutorial(gold);
    save["GameData"] =
        json{{"playArea", 1}, {"stageLoop", 0}, {"gold", gold}, {"meat", 0}, {"teeth", teeth}, {"gem", 0}}.dump();
    save["BuildingData"] =
        json{{"AreaBuildingDatas", {SiteKey(1, 1, BuildType::House), SiteKey(1, 1, BuildType::SpearHouse)}}}.dump();
    save["UnLockBuildingData"] = json{{"AreaUnLockBuildingDatas",
                                       {SiteKey(1, 1, BuildType::House), SiteKey(1, 1, BuildType::SpearHouse),
                                        SiteKey(1, 1, BuildType::Forge)}}}
                                     .dump();
    if (!crewCounts.is_null()) save["CrewData"] = crewCounts.dump();
    if (!crewLevels.is_null()) save["CrewUpgradeData"] = crewLevels.dump();
    return save;
}

json Counts(int axe, int spear, int ride) {
    return {{"axeCrewCount", axe}, {"spearCrewCount", spear}, {"rideCrewCount", ride}};
}

// Seeds the game's random numbers before the game boots, so every run of a scenario plays the same.
struct SeededRandom {
    explicit SeededRandom(std::uint32_t seed) { Random::InitState(seed); }
};

// The shipped game with the crew questions.
class CrewGame : private SeededRandom, public scenario::InProcessGame {
public:
    explicit CrewGame(const std::map<std::string, std::string>& records)
        : SeededRandom(12), InProcessGame(records) {}

    Stage* stage() const { return StageManager::instance()->CurrentStage(); }
    GameConfigManager& config() const { return *GameConfigManager::instance(); }
    std::vector<PlayerAi*> Crews(CrewType type) const {
        std::vector<PlayerAi*> out;
        for (const Ref<PlayerAi>& r : *stage()->CrewList(type))
            if (PlayerAi* ai = r.get()) out.push_back(ai);
        return out;
    }
    std::vector<PlayerAi*> AllCrews() const {
        std::vector<PlayerAi*> out;
        for (CrewType t : {CrewType::Axe, CrewType::Spear, CrewType::Ride})
            for (PlayerAi* ai : Crews(t)) out.push_back(ai);
        return out;
    }
    StageBuild* SpearHouse() const { return Site(1, 1, BuildType::SpearHouse); }
    // Nothing of the stage's wildlife gets in the way (what is tested here is the crew's own doing).
    void HideAnimals(const Animal* keep = nullptr) {
        for (Animal* a : world().FindObjectsOfType<Animal>())
            if (a != keep) a->gameObject().SetActive(false);
        // A hidden animal leaves the chief's range without a word: he forgets what he saw (the range, off
        // for a frame, meets the kept animal again), and a fight he may have started is called off.
        if (PlayerAttackRange* range = Chief()->playerAttackRange.get()) range->ResetTarget();
        Chief()->AttackRangeOnOff(false);
        stage()->ForEachLivingCrew([](PlayerAi& ai) { ai.StopAttack(); });
        Step();
        Chief()->AttackRangeOnOff(true);
    }
    // The animal stays where it is for the rest of the test.
    static void Hold(Animal& animal) {
        animal.animalAi->agent->maxSpeed = 0.0f;
        animal.animalAi->agent->canMove = false;
    }
    // The living animal nearest the chief.
    Animal* NearestAnimal() {
        Animal* pig = nullptr;
        float best = 1e9f;
        for (Animal* a : world().FindObjectsOfType<Animal>()) {
            const float d = Vec3::DistanceXZ(a->transform().position(), Chief()->transform().position());
            if (!a->IsDie() && d < best) best = d, pig = a;
        }
        return pig;
    }
    // The horizontal way from a member to its formation slot on the chief.
    static float SlotDistance(const PlayerAi& ai) {
        const CrewPosInfo* marker = ai.crewPosInfo.get();
        const Transform* slot = marker ? marker->playerPos.get() : nullptr;
        return slot ? Vec3::DistanceXZ(slot->position(), ai.transform().position()) : 1e9f;
    }
    // A member has arrived when it stands about its agent's reach from its slot (crews keep a little apart).
    static bool AtSlot(const PlayerAi& ai) { return SlotDistance(ai) <= 2.0f * ai.agent->endReachedDistance; }
    bool AllAtSlots() const {
        for (PlayerAi* ai : AllCrews())
            if (!AtSlot(*ai)) return false;
        return true;
    }
    float WorstSlotDistance() const {
        float worst = 0.0f;
        for (PlayerAi* ai : AllCrews()) worst = std::max(worst, SlotDistance(*ai));
        return worst;
    }
    // Into the house's range, standing still.
    bool StandInside(StageBuild& site) {
        const Vector3 centre = site.BuildRange()->transform().position();
        return WalkTo(centre, 2.0f, 15.0f) && GamePlayManager::instance()->StageBuild() == &site;
    }
    // Out of any range, the stick released.
    void StepAway(Vector2 direction, float seconds) {
        MainJoystick().SetTouched(true);
        MainJoystick().SetDirection(direction);
        Run(seconds);
        MainJoystick().Release();
    }
    // The stored records now, the wallet decrypted: what a restart would read.
    static std::map<std::string, std::string> StoredRecords() {
        std::map<std::string, std::string> out;
        for (const std::string& key : Settings().Keys()) {
            std::string value = Settings().GetString(key);
            if (key == "GameData") value = AES256Cipher::TryDecrypt(value, SaveKey()).value_or(value);
            out[key] = value;
        }
        return out;
    }
    static json Record(const std::string& key) { return json::parse(Settings().GetString(key), nullptr, false); }
};

std::string PathOf(const GameObject& object) {
    std::string path = object.name;
    for (const Transform* t = object.transform().parent(); t; t = t->parent()) path = t->gameObject().name + "/" + path;
    return path;
}

// ---------------------------------------------------------------------------------------------
// Training

TEST(CrewScenario, StandingStillAtAFinishedSpearHouseTrainsSpearCrewOneByOneUpToTheMaximum) {
    CrewGame game(WithSpearHouse(0, 0));
    ASSERT_TRUE(game.Started());
    game.HideAnimals();
    StageBuild* house = game.SpearHouse();
    ASSERT_NE(house, nullptr);
    ASSERT_TRUE(house->IsBuild());
    UI_CrewLoadInfo* panel = house->uiCrewLoadInfo.get();
    ASSERT_NE(panel, nullptr) << "a crew house makes its panel when the stage starts";
    EXPECT_FALSE(panel->gameObject().activeSelf());
    const int maximum = game.config().GetMaxCrewCount(CrewType::Spear);
    ASSERT_EQ(maximum, 3);

    ASSERT_TRUE(game.StandInside(*house));
    std::vector<float> trainedAt;
    float lastFill = 0.0f, highestFill = 0.0f;
    bool fillFell = false;
    for (float t = 0.0f; t < 3.0f + maximum * 2.0f; t += kFrame) {
        game.Step();
        const float fill = panel->FillAmount();
        highestFill = std::max(highestFill, fill);
        const size_t n = game.Crews(CrewType::Spear).size();
        if (n > trainedAt.size()) {
            trainedAt.push_back(t);
            EXPECT_EQ(game.Save().GetCrewCount(CrewType::Spear), static_cast<int>(n)) << "stored with each member";
            // A member steps out of the building.
            PlayerAi* newest = game.Crews(CrewType::Spear).back();
            EXPECT_LT(Vec3::DistanceXZ(newest->transform().position(), house->building->transform().position()), 2.5f);
        } else if (trainedAt.size() < static_cast<size_t>(maximum) && fill + 1e-4f < lastFill && fill > 0.0f) {
            fillFell = true; // within one fill the ring only grows
        }
        lastFill = fill;
        if (!trainedAt.empty() && trainedAt.size() < static_cast<size_t>(maximum)) {
            EXPECT_TRUE(panel->gameObject().activeInHierarchy());
        }
    }
    ASSERT_EQ(trainedAt.size(), static_cast<size_t>(maximum));
    EXPECT_FALSE(fillFell);
    EXPECT_GT(highestFill, 0.95f);
    const float first = game.config().CrewLoadWaitTime + game.config().CrewLoadTime;
    const float gap = game.config().CrewLoadTime + game.config().CrewNextLoadWaitTime;
    EXPECT_NEAR(trainedAt[0], first, 0.15f);
    for (size_t i = 1; i < trainedAt.size(); ++i) EXPECT_NEAR(trainedAt[i] - trainedAt[i - 1], gap, 0.1f);

    // Full: the icon stays full with the marker, and nothing more runs.
    EXPECT_TRUE(panel->gameObject().activeInHierarchy());
    EXPECT_FLOAT_EQ(panel->FillAmount(), 1.0f);
    EXPECT_TRUE(panel->max->activeSelf());
    EXPECT_FALSE(panel->count->activeSelf());
    EXPECT_FALSE(panel->crewLoadCo);
    game.Run(4.0f);
    EXPECT_EQ(game.Crews(CrewType::Spear).size(), static_cast<size_t>(maximum));
    EXPECT_EQ(CrewGame::Record("CrewData")["spearCrewCount"], maximum);

    // The trained members follow the chief when he walks off.
    game.StepAway({0.0f, -1.0f}, 1.5f);
    EXPECT_FALSE(panel->gameObject().activeSelf()) << "leaving the house hides its panel";
    game.Run(3.0f);
    for (PlayerAi* ai : game.Crews(CrewType::Spear)) EXPECT_TRUE(CrewGame::AtSlot(*ai)) << CrewGame::SlotDistance(*ai);
}

TEST(CrewScenario, LeavingTheHouseMidFillOrDuringThePauseTrainsNobodyMore) {
    struct Case {
        const char* name;
        bool afterFirst; // leave in the pause after the first member, else half-way through the first fill
    };
    for (Case c : {Case{"mid-fill", false}, Case{"in the pause", true}}) {
        SCOPED_TRACE(c.name);
        CrewGame game(WithSpearHouse(0, 0));
        ASSERT_TRUE(game.Started());
        game.HideAnimals();
        StageBuild* house = game.SpearHouse();
        UI_CrewLoadInfo* panel = house->uiCrewLoadInfo.get();
        ASSERT_TRUE(game.StandInside(*house));
        if (c.afterFirst) {
            for (float t = 0.0f; t < 5.0f && game.Crews(CrewType::Spear).empty(); t += kFrame) game.Step();
            ASSERT_EQ(game.Crews(CrewType::Spear).size(), 1u);
            game.Run(game.config().CrewNextLoadWaitTime * 0.3f);
        } else {
            game.Run(game.config().CrewLoadWaitTime + game.config().CrewLoadTime * 0.5f);
            EXPECT_GT(panel->FillAmount(), 0.3f);
            EXPECT_LT(panel->FillAmount(), 0.8f);
        }
        const size_t before = game.Crews(CrewType::Spear).size();
        game.StepAway({0.0f, -1.0f}, 1.5f);
        EXPECT_EQ(GamePlayManager::instance()->StageBuild(), nullptr);
        EXPECT_FALSE(panel->gameObject().activeSelf());
        EXPECT_FLOAT_EQ(panel->FillAmount(), 0.0f);
        EXPECT_FALSE(panel->isLoad);
        game.Run(5.0f);
        EXPECT_EQ(game.Crews(CrewType::Spear).size(), before);
        EXPECT_EQ(game.Save().GetCrewCount(CrewType::Spear), static_cast<int>(before));
    }
}

// ---------------------------------------------------------------------------------------------
// Formation

TEST(CrewScenario, CrewsKeepTheFormationWhileTheChiefWalksAndTurns) {
    CrewGame game(WithSpearHouse(0, 0, Counts(3, 3, 2)));
    ASSERT_TRUE(game.Started());
    game.HideAnimals();
    game.Run(3.0f);
    ASSERT_EQ(game.AllCrews().size(), 8u);
    EXPECT_TRUE(game.AllAtSlots()) << "restored crews walk to their slots; worst " << game.WorstSlotDistance();
    for (PlayerAi* ai : game.AllCrews()) EXPECT_EQ(ai->CharacterState(), ai->StandState());

    // The slots belong to the chief: slot k of each type is the k-th transform of its list.
    PlayerCrewPos* slots = game.Chief()->PlayerCrewPos();
    ASSERT_NE(slots, nullptr);
    for (CrewType type : {CrewType::Axe, CrewType::Spear, CrewType::Ride})
        for (const Ref<CrewPosInfo>& marker : *game.stage()->CrewPosInfos(type))
            EXPECT_EQ(marker->playerPos.get(), slots->GetCrew(type, marker->index));

    struct Leg {
        Vector2 stick;
        float seconds;
    };
    float worstWalking = 0.0f;
    for (Leg leg : {Leg{{0, 1}, 2.5f}, Leg{{1, 0}, 2.5f}, Leg{{0, -1}, 2.0f}}) {
        MainJoystick().SetTouched(true);
        MainJoystick().SetDirection(leg.stick);
        for (float t = 0.0f; t < leg.seconds; t += kFrame) {
            game.Step();
            for (PlayerAi* ai : game.AllCrews()) {
                // Markers stand on their slots every frame; members walk while the chief walks.
                const Transform* slot = ai->crewPosInfo->playerPos.get();
                ASSERT_NE(slot, nullptr);
                EXPECT_LT(glm::length(ai->crewPosInfo->transform().position() - slot->position()), 1e-4f);
                EXPECT_EQ(ai->CharacterState(), ai->WalkState());
            }
            // Once a turn has swung the slots round (ride slots stand far behind), everybody is close behind.
            if (t > 1.5f) worstWalking = std::max(worstWalking, game.WorstSlotDistance());
        }
    }
    MainJoystick().Release();
    EXPECT_LT(worstWalking, 3.0f) << "the crews lag behind their slots";
    game.Run(3.0f);
    EXPECT_TRUE(game.AllAtSlots()) << game.WorstSlotDistance();
    for (PlayerAi* ai : game.AllCrews()) EXPECT_EQ(ai->CharacterState(), ai->StandState());
}

// ---------------------------------------------------------------------------------------------
// Fighting beside the chief

TEST(CrewScenario, WhenTheChiefAttacksAPigTheCrewsGoForItSpearsFlyAndAxesStrike) {
    CrewGame game(WithSpearHouse(0, 0, Counts(3, 3, 1)));
    ASSERT_TRUE(game.Started());
    game.Run(2.0f);

    std::multiset<int> hits; // damage numbers shown over creatures
    const HpInfo::UiHooks saved = HpInfo::Ui();
    HpInfo::Ui().ShowDamageUI = [&hits, saved](bool isPlayer, int damage, int dir, const Vector3& at) {
        if (!isPlayer) hits.insert(damage);
        if (saved.ShowDamageUI) saved.ShowDamageUI(isPlayer, damage, dir, at);
    };
    std::set<CharacterState> states;
    int crewThrows = 0;
    std::set<const Bullet*> seen;
    auto watch = [&] {
        for (PlayerAi* ai : game.AllCrews()) states.insert(ai->CharacterState());
        for (Bullet* b : game.world().FindObjectsOfType<Bullet>()) {
            const DamageInfo* info = b->damageInfo();
            if (!info || seen.count(b)) continue;
            seen.insert(b);
            // A crew member's throw carries its own damage, not the chief's.
            if (info->damage != game.Chief()->Damage()) ++crewThrows;
        }
    };

    // One tough pig that stands still, so every crew type gets to it.
    Animal* pig = game.NearestAnimal();
    ASSERT_NE(pig, nullptr);
    game.HideAnimals(pig);
    CrewGame::Hold(*pig);
    pig->hpInfo->maxHp = pig->hpInfo->currentHp = 400.0f;
    Ref<Animal> target = pig;
    ASSERT_TRUE(game.WalkTo(pig->transform().position(), 4.0f, 15.0f, watch));
    for (float t = 0.0f; t < 30.0f && !target->IsDie(); t += kFrame) game.Step(watch);
    game.Run(1.0f, watch);
    HpInfo::Ui() = saved;

    EXPECT_TRUE(target->IsDie());
    const auto damageOf = [&](CrewType t) {
        return static_cast<int>(game.Crews(t).front()->Damage());
    };
    EXPECT_GT(hits.count(damageOf(CrewType::Spear)), 0u) << "a spear crew throw hurt a pig";
    EXPECT_GT(hits.count(damageOf(CrewType::Axe)), 0u) << "an axe crew blow hurt a pig";
    EXPECT_GT(hits.count(damageOf(CrewType::Ride)), 0u) << "a ride crew blow hurt a pig";
    EXPECT_GT(crewThrows, 0) << "spear crews throw projectiles";
    EXPECT_TRUE(states.count(CharacterState::AttackThrow));
    EXPECT_TRUE(states.count(CharacterState::AttackMelee));
    EXPECT_TRUE(states.count(CharacterState::RideAttack));

    // Nothing left to fight near the chief: the crews give the attack up.
    game.HideAnimals();
    game.Run(3.0f);
    for (PlayerAi* ai : game.AllCrews()) {
        EXPECT_FALSE(ai->IsAttack());
        EXPECT_FALSE(ai->isFirstAttack);
    }
}

TEST(CrewScenario, ACrewMemberWhoseTargetDiesOnTheWayGoesBackToItsSlot) {
    CrewGame game(WithSpearHouse(0, 0, Counts(1, 0, 0)));
    ASSERT_TRUE(game.Started());
    game.Run(2.0f);
    PlayerAi* axe = game.Crews(CrewType::Axe).front();
    Animal* pig = game.NearestAnimal();
    ASSERT_NE(pig, nullptr);
    game.HideAnimals(pig);
    CrewGame::Hold(*pig);
    ASSERT_TRUE(game.WalkTo(pig->transform().position(), 5.5f));
    // Wait until the axe member has been ordered in and is on its way.
    bool onTheWay = false;
    for (float t = 0.0f; t < 5.0f && !onTheWay; t += kFrame) {
        game.Step();
        onTheWay = axe->IsAttack() && axe->CharacterState() == CharacterState::MoveWalk &&
                   Vec3::DistanceXZ(axe->transform().position(), pig->transform().position()) > 2.0f;
    }
    ASSERT_TRUE(onTheWay);
    pig->TakeDamage(10000.0f, nullptr);
    ASSERT_TRUE(pig->IsDie());
    bool struck = false;
    for (float t = 0.0f; t < 4.0f; t += kFrame) {
        game.Step();
        struck = struck || axe->CharacterState() == CharacterState::AttackMelee;
    }
    EXPECT_FALSE(struck) << "no blow at a dead target";
    EXPECT_FALSE(axe->IsAttack());
    EXPECT_TRUE(CrewGame::AtSlot(*axe)) << "back in formation although the chief stood still";
    EXPECT_EQ(axe->CharacterState(), CharacterState::Idle);
}

// ---------------------------------------------------------------------------------------------
// Health and death

TEST(CrewScenario, AHurtCrewMemberHealsWhenIdleAndAFightHoldsTheHealingBack) {
    CrewGame game(WithSpearHouse(0, 0, Counts(0, 1, 0)));
    ASSERT_TRUE(game.Started());
    game.HideAnimals();
    game.Run(4.0f); // idle longer than the start wait: the ticks already run
    PlayerAi* spear = game.Crews(CrewType::Spear).front();
    HpInfo* hp = spear->HpInfo();
    std::vector<float> healedAt;
    float clock = 0.0f;
    const HpInfo::UiHooks saved = HpInfo::Ui();
    HpInfo::Ui().ShowRecoveryUI = [&](bool isPlayer, float amount, int, const Vector3&) {
        if (isPlayer && amount == spear->hpRecovery) healedAt.push_back(clock);
    };
    auto tick = [&] { clock += kFrame; };

    spear->TakeDamage(20.0f);
    const float hurt = hp->currentHp;
    ASSERT_FLOAT_EQ(hurt, hp->maxHp - 20.0f);
    game.Run(3.0f * spear->recoveryWaitTime + 0.05f, tick);
    ASSERT_EQ(healedAt.size(), 3u) << "one point a tick";
    EXPECT_LE(healedAt[0], spear->recoveryWaitTime + kFrame);
    for (size_t i = 1; i < healedAt.size(); ++i)
        EXPECT_NEAR(healedAt[i] - healedAt[i - 1], spear->recoveryWaitTime, 1.5f * kFrame);
    EXPECT_FLOAT_EQ(hp->currentHp, hurt + 3.0f * spear->hpRecovery);

    // Being handed a target starts the wait again.
    spear->SetAttackTarget(&game.Chief()->transform());
    spear->SetAttackTarget(nullptr);
    healedAt.clear();
    clock = 0.0f;
    game.Run(spear->recoveryStartWaitTime - 0.05f, tick);
    EXPECT_TRUE(healedAt.empty()) << "no healing during the start wait";
    game.Run(spear->recoveryWaitTime + 0.1f, tick);
    EXPECT_EQ(healedAt.size(), 1u);
    HpInfo::Ui() = saved;
}

TEST(CrewScenario, AKilledCrewMemberLeavesTheCountAndTheSurvivorsCloseTheGap) {
    // Five axe members need the places of axe level 5 (3 at level 1, one more at levels 2 and 5): a larger
    // stored count is refused as damaged.
    CrewGame game(WithSpearHouse(0, 0, Counts(5, 0, 0), {{"axeLevel", 5}, {"spearLevel", 1}, {"rideLevel", 1}}));
    ASSERT_TRUE(game.Started());
    game.HideAnimals();
    game.Run(3.0f);
    std::vector<PlayerAi*> axes = game.Crews(CrewType::Axe);
    ASSERT_EQ(axes.size(), 5u);
    Ref<PlayerAi> third = axes[2];
    Ref<CrewPosInfo> thirdMarker = third->crewPosInfo;

    third->TakeDamage(third->HpInfo()->currentHp);
    // In the same frame: out of the lists and the save, the markers renumbered in list order.
    EXPECT_TRUE(third->IsDie);
    const auto& markers = *game.stage()->CrewPosInfos(CrewType::Axe);
    ASSERT_EQ(markers.size(), 4u);
    ASSERT_EQ(game.Crews(CrewType::Axe).size(), 4u);
    for (size_t i = 0; i < markers.size(); ++i) {
        EXPECT_EQ(markers[i]->index, static_cast<int>(i) + 1);
        EXPECT_EQ(markers[i]->playerPos.get(), game.Chief()->PlayerCrewPos()->GetAxeCrew(static_cast<int>(i) + 1));
        EXPECT_EQ(markers[i]->playerAi.get(), axes[i < 2 ? i : i + 1]);
    }
    EXPECT_EQ(CrewGame::Record("CrewData")["axeCrewCount"], 4);

    game.Run(0.1f);
    EXPECT_FALSE(thirdMarker) << "its marker goes at once";
    EXPECT_EQ(third->CharacterState(), CharacterState::Die);
    third->TakeDamage(5.0f);
    EXPECT_TRUE(third->IsDie) << "a fallen member takes no more hits";
    game.Run(2.3f);
    EXPECT_FALSE(third) << "it lies there for a while, then goes";
    game.Run(1.0f);
    EXPECT_TRUE(game.AllAtSlots()) << "the survivors close the gap; worst " << game.WorstSlotDistance();
}

// ---------------------------------------------------------------------------------------------
// Restarts

TEST(CrewScenario, ARestartBringsBackTheStoredCrewsAtTheirSlots) {
    std::map<std::string, std::string> stored;
    {
        CrewGame first(WithSpearHouse(0, 0, Counts(1, 0, 0)));
        ASSERT_TRUE(first.Started());
        first.HideAnimals();
        ASSERT_TRUE(first.StandInside(*first.SpearHouse()));
        for (float t = 0.0f; t < 8.0f && first.Crews(CrewType::Spear).size() < 2; t += kFrame) first.Step();
        ASSERT_EQ(first.Crews(CrewType::Spear).size(), 2u);
        stored = CrewGame::StoredRecords();
    }
    CrewGame second(stored);
    ASSERT_TRUE(second.Started());
    EXPECT_EQ(second.Crews(CrewType::Axe).size(), 1u);
    EXPECT_EQ(second.Crews(CrewType::Spear).size(), 2u);
    EXPECT_TRUE(second.Crews(CrewType::Ride).empty());
    second.HideAnimals();
    second.Run(2.5f);
    EXPECT_TRUE(second.AllAtSlots()) << second.WorstSlotDistance();
    int index = 0;
    for (PlayerAi* ai : second.Crews(CrewType::Spear)) EXPECT_EQ(ai->crewPosInfo->index, ++index);
}

// ---------------------------------------------------------------------------------------------
// Upgrades at the house's panel

TEST(CrewScenario, UpgradingSpendsTeethStoresTheLevelRaisesTheMembersAndOpensAPlace) {
    const int price = 5; // spear level 2 in the shipped table
    CrewGame game(WithSpearHouse(0, price + 2, Counts(0, 3, 0)));
    ASSERT_TRUE(game.Started());
    game.HideAnimals();
    StageBuild* house = game.SpearHouse();
    UI_CrewLoadInfo* panel = house->uiCrewLoadInfo.get();
    ASSERT_TRUE(game.StandInside(*house));
    game.Run(0.2f);
    ASSERT_TRUE(panel->gameObject().activeInHierarchy());
    EXPECT_TRUE(panel->max->activeSelf()) << "3 of 3";
    ASSERT_TRUE(panel->btn_Upgrade->activeSelf());
    EXPECT_FALSE(panel->btn_Upgrade_Dis->activeSelf());
    EXPECT_EQ(panel->text_UpgradePrice->text, std::to_string(price));
    EXPECT_EQ(panel->text_Level->text, "Lv.1");
    const float damageBefore = game.Crews(CrewType::Spear).front()->Damage();
    const float hpBefore = game.Crews(CrewType::Spear).front()->MaxHp();

    // A double tap counts once.
    const std::string button = PathOf(*panel->btn_Upgrade);
    ASSERT_TRUE(ClickPath(game.world(), button));
    ClickPath(game.world(), button);
    EXPECT_EQ(CrewGame::Record("CrewUpgradeData")["spearLevel"], 2);
    EXPECT_EQ(game.Save().Teeth(), 2);
    game.Run(0.1f);
    EXPECT_EQ(panel->text_Level->text, "Lv.2");
    for (PlayerAi* ai : game.Crews(CrewType::Spear)) {
        EXPECT_GT(ai->Damage(), damageBefore);
        EXPECT_GT(ai->MaxHp(), hpBefore);
        EXPECT_FLOAT_EQ(ai->HpInfo()->currentHp, ai->MaxHp());
    }
    // The new level opens a fourth place: training resumes on its own.
    EXPECT_EQ(game.config().GetMaxCrewCount(CrewType::Spear), 4);
    for (float t = 0.0f; t < 4.0f && game.Crews(CrewType::Spear).size() < 4; t += kFrame) game.Step();
    EXPECT_EQ(game.Crews(CrewType::Spear).size(), 4u);

    // Two teeth do not cover the next price: the disabled button explains itself and changes nothing.
    ASSERT_TRUE(panel->btn_Upgrade_Dis->activeSelf());
    EXPECT_FALSE(panel->btn_Upgrade->activeSelf());
    ASSERT_TRUE(ClickPath(game.world(), PathOf(*panel->btn_Upgrade_Dis)));
    UIGlobal* overlay = UIManager::instance()->GlobalUI();
    ASSERT_NE(overlay, nullptr);
    EXPECT_TRUE(overlay->teethNotEnough->activeSelf());
    EXPECT_EQ(CrewGame::Record("CrewUpgradeData")["spearLevel"], 2);
    EXPECT_EQ(game.Save().Teeth(), 2);
}

TEST(CrewScenario, ThePanelShowsWhatTheWalletCovers) {
    CrewGame game(WithSpearHouse(0, 0, Counts(0, 1, 0)));
    ASSERT_TRUE(game.Started());
    UI_CrewLoadInfo* panel = game.SpearHouse()->uiCrewLoadInfo.get();
    ASSERT_NE(panel, nullptr);
    struct Case {
        const char* name;
        CrewType type;
        int level, teeth;
        bool enabled, disabled;
        const char* nextLevel;
        const char* price;    // on the enabled button, or null when it shows none
        const char* priceDis; // on the disabled button, or null when it shows none
        const char* gainA;    // the next level's damage gain, or null when hidden
    };
    const Case cases[] = {
        {"exactly the price", CrewType::Spear, 1, 5, true, false, ">Lv.2", "5", "5", "+1"},
        {"one short", CrewType::Spear, 1, 4, false, true, ">Lv.2", "5", "5", "+1"},
        {"the last level", CrewType::Spear, 10, 1000, false, true, "Max", nullptr, "Max", nullptr},
        {"a table without the type", CrewType::Fire, 1, 1000, false, false, "Max", nullptr, nullptr, "Max"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        while (game.Save().GetCrewUpgradeDataLevel(c.type) < c.level) game.Save().SetCrewUpgrade(c.type);
        game.Save().UseTeeth(game.Save().Teeth());
        game.Save().AddTeeth(c.teeth, false);
        panel->Init(c.type);
        EXPECT_EQ(panel->btn_Upgrade->activeSelf(), c.enabled);
        EXPECT_EQ(panel->btn_Upgrade_Dis->activeSelf(), c.disabled);
        EXPECT_EQ(panel->text_Level->text, "Lv." + std::to_string(c.level));
        EXPECT_EQ(panel->text_NextLevel->text, c.nextLevel);
        EXPECT_EQ(panel->text_UpgradePrice->gameObject().activeSelf(), c.price != nullptr);
        if (c.price) {
            EXPECT_EQ(panel->text_UpgradePrice->text, c.price);
        }
        EXPECT_EQ(panel->text_UpgradePrice_Dis->gameObject().activeSelf(), c.priceDis != nullptr);
        if (c.priceDis) {
            EXPECT_EQ(panel->text_UpgradePrice_Dis->text, c.priceDis);
        }
        EXPECT_EQ(panel->text_NextAddAbilityA->gameObject().activeSelf(), c.gainA != nullptr);
        if (c.gainA) {
            EXPECT_EQ(panel->text_NextAddAbilityA->text, c.gainA);
        }
        if (c.type == CrewType::Spear) {
            EXPECT_EQ(panel->text_CrewCount->text, fmt::format("1/{}", game.config().GetMaxCrewCount(CrewType::Spear)));
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Stage-wide requests

TEST(CrewScenario, CrewsFollowTheChiefThroughAStonePortal) {
    CrewGame game(WithSpearHouse(0, 0, Counts(1, 2, 1)));
    ASSERT_TRUE(game.Started());
    game.HideAnimals();
    game.Run(2.0f);
    // Far from home, then the jump.
    game.Chief()->transform().SetPosition({10.0f, 0.0f, 35.0f});
    game.Run(0.05f);
    game.stage()->OnStonePortal(1);
    game.Run(0.2f);
    for (PlayerAi* ai : game.AllCrews()) {
        EXPECT_LT(CrewGame::SlotDistance(*ai), 1.0f) << EnumName(ai->crewType);
        EXPECT_TRUE(ai->CharacterState() == CharacterState::Idle || ai->CharacterState() == CharacterState::RideIdle ||
                    ai->CharacterState() == ai->WalkState());
    }
}

TEST(CrewScenario, TheChiefsDeathCallsTheCrewsBackAndNoRevivalTakesThemButNotTheirCount) {
    CrewGame game(WithSpearHouse(0, 0, Counts(1, 2, 0)));
    ASSERT_TRUE(game.Started());
    game.Run(2.0f);
    Animal* pig = game.NearestAnimal();
    ASSERT_NE(pig, nullptr);
    game.HideAnimals(pig); // calls off whatever the chief had started
    game.stage()->ForEachLivingCrew([pig](PlayerAi& ai) {
        ai.SetAttackTarget(&pig->transform());
        ai.StartAttack();
    });
    for (PlayerAi* ai : game.AllCrews()) ASSERT_TRUE(ai->IsAttack());
    game.Chief()->OnDie();
    for (PlayerAi* ai : game.AllCrews()) {
        EXPECT_FALSE(ai->IsAttack());
        EXPECT_EQ(ai->agent->target.get(), &ai->crewPosInfo->transform()) << "walking back to its slot";
    }

    std::vector<Ref<GameObject>> objects;
    for (PlayerAi* ai : game.AllCrews()) {
        objects.emplace_back(&ai->gameObject());
        objects.emplace_back(&ai->crewPosInfo->gameObject());
    }
    game.stage()->OnNotRevival();
    for (CrewType t : {CrewType::Axe, CrewType::Spear, CrewType::Ride}) {
        EXPECT_TRUE(game.stage()->CrewList(t)->empty());
        EXPECT_TRUE(game.stage()->CrewPosInfos(t)->empty());
    }
    game.Run(0.2f);
    for (const Ref<GameObject>& o : objects) EXPECT_FALSE(o);
    EXPECT_EQ(CrewGame::Record("CrewData"), Counts(1, 2, 0)) << "the next start brings them back";
}

TEST(CrewScenario, TheVictoryPoseTakesEveryCrewTypeIntoItsOwnState) {
    CrewGame game(WithSpearHouse(0, 0, Counts(1, 1, 1)));
    ASSERT_TRUE(game.Started());
    game.HideAnimals();
    game.Run(2.0f);
    struct Case {
        bool pose;
        CharacterState foot, ride;
    };
    for (Case c : {Case{true, CharacterState::Victory, CharacterState::RideVictory},
                   Case{false, CharacterState::Idle, CharacterState::RideIdle}}) {
        game.stage()->OnVictoryPose(c.pose);
        EXPECT_EQ(game.Chief()->CharacterState(), c.foot);
        EXPECT_EQ(game.Crews(CrewType::Axe).front()->CharacterState(), c.foot);
        EXPECT_EQ(game.Crews(CrewType::Spear).front()->CharacterState(), c.foot);
        EXPECT_EQ(game.Crews(CrewType::Ride).front()->CharacterState(), c.ride);
    }
}

// ---------------------------------------------------------------------------------------------
// A tribe battle

TEST(CrewScenario, InACampBattleCrewsPickTheirOwnWarriorsHurtThemAreStruckAndPoseForTheConquest) {
    // The tutorial is over but camp 1-1 still stands; an axe, spear and ride crew are with the chief.
    std::map<std::string, std::string> save = {
        {"GameData", json{{"playArea", 1}, {"stageLoop", 0}, {"gold", 0}, {"meat", 0}, {"teeth", 0}, {"gem", 0}}.dump()},
        {"TutorialData", R"({"TutorialFinishDatas":[1]})"},
        {"CrewData", Counts(2, 3, 1).dump()},
    };
    CrewGame game(save);
    ASSERT_TRUE(game.Started());
    game.HideAnimals();
    // As if they came straight from their houses: no order of the chief's has reached them yet.
    for (PlayerAi* ai : game.AllCrews()) ai->attackCheckRange = 0.0f;
    StageTribe* camp = nullptr;
    for (StageTribe* t : game.world().FindObjectsOfType<StageTribe>())
        if (t->TribeInfo().areaNo == 1 && t->TribeInfo().id == 1) camp = t;
    ASSERT_NE(camp, nullptr);
    std::vector<Ref<Enemy>> warriors;
    for (Enemy* e : camp->Warriors()) warriors.emplace_back(e);
    ASSERT_FALSE(warriors.empty());

    std::multiset<int> hits; // damage numbers over opponents
    const HpInfo::UiHooks saved = HpInfo::Ui();
    HpInfo::Ui().ShowDamageUI = [&hits, saved](bool isPlayer, int damage, int dir, const Vector3& at) {
        if (!isPlayer) hits.insert(damage);
        if (saved.ShowDamageUI) saved.ShowDamageUI(isPlayer, damage, dir, at);
    };
    std::map<const PlayerAi*, float> startHp;
    for (PlayerAi* ai : game.AllCrews()) startHp[ai] = ai->HpInfo()->currentHp;
    std::map<CrewType, int> damageOf;
    for (PlayerAi* ai : game.AllCrews()) damageOf[ai->crewType] = static_cast<int>(ai->Damage());
    std::set<CrewType> choseOwn;      // types that took a warrior as their own target
    bool warriorOnCrew = false, crewHurt = false;
    std::set<CharacterState> poses;
    auto watch = [&] {
        for (PlayerAi* ai : game.AllCrews()) {
            if (ai->nearEnemy && ai->attackTarget.get() == &ai->nearEnemy->transform()) choseOwn.insert(ai->crewType);
            if (auto it = startHp.find(ai); it != startHp.end() && ai->HpInfo()->currentHp < it->second) crewHurt = true;
            poses.insert(ai->CharacterState());
        }
        for (const Ref<Enemy>& e : warriors)
            if (Enemy* w = e.get(); w && w->enemyAi->attackTarget)
                if (w->enemyAi->attackTarget->GetComponent<PlayerAi>()) warriorOnCrew = true;
    };

    const Vector3 centre = camp->Centre();
    Ref<StageTribe> ref = camp;
    for (float t = 0.0f; t < 90.0f && ref && !ref->isAllKill && !game.Chief()->IsDie; t += kFrame) {
        if (Vec3::DistanceXZ(game.Chief()->transform().position(), centre) > 4.0f) {
            game.WalkTo(centre, 3.0f, 15.0f, watch);
            continue;
        }
        game.Step(watch);
    }
    ASSERT_TRUE(game.Save().IsAllKillTribe(1, 1)) << "camp 1-1 was wiped out";
    // The conquest's celebration poses everybody.
    for (int i = 0; i < 60 * 5; ++i) game.Step(watch);
    HpInfo::Ui() = saved;

    EXPECT_TRUE(choseOwn.count(CrewType::Axe) && choseOwn.count(CrewType::Spear) && choseOwn.count(CrewType::Ride))
        << "every crew type chose a warrior of its own";
    for (CrewType t : {CrewType::Axe, CrewType::Spear, CrewType::Ride})
        EXPECT_GT(hits.count(damageOf[t]), 0u) << EnumName(t) << " crews hurt the warriors";
    EXPECT_TRUE(warriorOnCrew) << "warriors went for the crews";
    EXPECT_TRUE(crewHurt) << "and struck them";
    EXPECT_TRUE(poses.count(CharacterState::Victory));
    EXPECT_TRUE(poses.count(CharacterState::RideVictory));
    for (PlayerAi* ai : game.AllCrews()) {
        EXPECT_FALSE(ai->nearEnemy) << "the battle's lists are gone";
        EXPECT_TRUE(ai->nearAxeEnemyList.empty());
    }
}

// ---------------------------------------------------------------------------------------------
// Hard kills: every trained member and every upgrade is stored the moment it happens

struct CrewLedger {
    bool readable = false;
    std::string problem;
    int spearCount = 0, spearLevel = 1, teeth = 0;
};

// Reads what the killed game left behind: every record parses, the wallet decrypts.
CrewLedger ReadCrewLedger(const std::string& dataDir) {
    CrewLedger l;
    auto store = OpenSettingsStore(dataDir);
    if (!store || !store->IsOpen()) return {false, "the store does not open"};
    for (const std::string& key : store->Keys()) {
        std::string value = store->GetString(key);
        if (key == "GameData") {
            auto plain = AES256Cipher::TryDecrypt(value, SaveKey());
            if (!plain) return {false, "the wallet does not decrypt"};
            value = *plain;
        }
        const json j = json::parse(value, nullptr, false);
        if (j.is_discarded()) return {false, key + " is not JSON: " + value};
        if (key == "GameData") l.teeth = j.value("teeth", 0);
        if (key == "CrewData") l.spearCount = j.value("spearCrewCount", 0);
        if (key == "CrewUpgradeData") l.spearLevel = std::max(1, j.value("spearLevel", 1));
    }
    l.readable = true;
    return l;
}

TEST(CrewScenario, AKilledGameLosesNoTrainedMemberAndNoUpgrade) {
    scenario::TempDir dir;
    constexpr int kTeeth = 40;
    scenario::PrepareSave(dir.str(), WithSpearHouse(0, kTeeth));
    // Each round: to the spear house, one upgrade, then training for as long as the game lives.
    scenario::WriteFile(dir.path() / "train.txt",
                        "wait 2\nwalk_to site:1:1:SpearHouse 10\nstand 0.6\n"
                        "click UI/Canvas/Play/UIPlay/InfoBase/UI_CrewLoadInfo_1_1_SpearHouse/Upgrade\n"
                        "stand 100000\n");
    const std::map<int, int> priceOf = {{2, 5}, {3, 6}, {4, 8}, {5, 11}}; // spear levels in the shipped table
    std::mt19937 rng(20240612u);
    std::uniform_int_distribution<int> killAfterMs(0, 150);
    CrewLedger last = ReadCrewLedger(dir.str());
    ASSERT_TRUE(last.readable) << last.problem;
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const pid_t pid = test::SpawnQuietly({scenario::ChiefdomBinary(), "--headless", "--data-dir", dir.str(),
                                              "--script", (dir.path() / "train.txt").string()});
        ASSERT_GT(pid, 0);
        // Boot time varies with the machine's load: wait for the round's upgrade, then kill at a random moment
        // while members train.
        // The first round also waits for a trained member: a slow build (the asan one runs near real time)
        // would otherwise be killed before the first member is through.
        for (int waited = 0; waited < 60000; waited += 10) {
            const CrewLedger now = ReadCrewLedger(dir.str());
            if (now.readable && now.spearLevel > last.spearLevel && (round > 0 || now.spearCount > 0)) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(killAfterMs(rng)));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);

        const CrewLedger killed = ReadCrewLedger(dir.str());
        ASSERT_TRUE(killed.readable) << killed.problem;
        EXPECT_EQ(killed.spearLevel, last.spearLevel + 1);
        EXPECT_GE(killed.spearCount, last.spearCount);
        int spent = 0;
        for (int level = 2; level <= killed.spearLevel; ++level) spent += priceOf.at(level);
        EXPECT_EQ(killed.teeth + spent, kTeeth) << "the level and its price are stored together";

        // The restart shows what was stored: the members, the level and the wallet.
        scenario::RunResult restart = scenario::RunGame(dir.str(), "wait 2.5\n");
        ASSERT_EQ(restart.exitCode, 0) << restart.err;
        int spears = 0;
        for (const json& c : restart.state["crews"]) spears += c["crewType"] == "Spear";
        EXPECT_EQ(spears, killed.spearCount);
        const json* house = scenario::FindSite(restart.state, 1, 1, "SpearHouse");
        ASSERT_NE(house, nullptr);
        EXPECT_EQ((*house)["training"]["level"], killed.spearLevel);
        EXPECT_EQ((*house)["training"]["count"], killed.spearCount);
        EXPECT_EQ(restart.state["wallet"]["teeth"], killed.teeth);
        last = killed;
    }
    EXPECT_GT(last.spearCount, 0) << "members were trained before the kills";
}

} // namespace
} // namespace chiefdom
