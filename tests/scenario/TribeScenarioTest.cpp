// Tribe battles on the shipped stage, booted in this process from a save with the tutorial finished: the first
// camp's battle, its gold and its conquest paying for the first house; a camp left unfinished bringing its dead
// back; the chief falling in a battle; area 2's two camps opening the way to area 3; and restarts after each
// of these finding the same camps, areas, fences and sites.
#include "scenario/Harness.h"
#include "scenario/InProcessGame.h"
#include "scenario/SaveFixture.h"

#include "engine/core/World.h"
#include "engine/platform/SettingsStore.h"
#include "engine/time/Time.h"
#include "game/characters/HpInfo.h"
#include "game/characters/Player.h"
#include "game/characters/PlayerAi.h"
#include "game/data/AES256Cipher.h"
#include "game/data/UserDataManager.h"
#include "game/flow/GamePlayManager.h"
#include "game/flow/StageManager.h"
#include "game/opponents/Enemy.h"
#include "game/opponents/EnemyAi.h"
#include "game/stage/BuildRange.h"
#include "game/stage/Stage.h"
#include "game/stage/StageArea.h"
#include "game/stage/StageBuild.h"
#include "game/stage/StageTribe.h"
#include "game/ui/UIPopup_TribesConquered.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <set>
#include <string>

namespace chiefdom {
namespace {

using nlohmann::json;
using scenario::SiteKey;

// Fight charges this much to its time budget for each plain Step. The loops in the tests count the
// same way: 60 * 20 steps are 20 seconds.
constexpr float kFrame = 1.0f / 60.0f;

// The tutorial is finished and nothing else has happened: camp 1-1 stands and area 1 is closed.
std::map<std::string, std::string> TutorialFinished() {
    // The wallet starts at zero, so the gold found after a battle is exactly what that battle
    // paid. The three spear crew are counted again in the first test.
    return {
        {"GameData", json{{"playArea", 1}, {"stageLoop", 0}, {"gold", 0}, {"meat", 0}, {"teeth", 0}, {"gem", 0}}.dump()},
        {"TutorialData", R"({"TutorialFinishDatas":[1]})"},
        // The tutorial's crew stay with the chief (they fight once crews are in the game).
        {"CrewData", json{{"axeCrewCount", 0}, {"spearCrewCount", 3}, {"rideCrewCount", 0}}.dump()},
    };
}

// A running game plus what these tests ask of it: lookups by area and id, the stored records, a
// comparable snapshot and a scripted fight. The lookups search the live world at each call, so
// they reflect camps and fences that have gone since the last one.
class TribeGame : public scenario::InProcessGame {
public:
    // Battles are decided by random strolls and apexes: a fixed seed makes each scenario play the same every run.
    explicit TribeGame(const std::map<std::string, std::string>& records, Options options = {})
        : InProcessGame(records, Seeded(std::move(options))) {}

private:
    // A seed given by the caller is kept and only a missing one becomes 7. The function is static
    // because it runs while the base class is being constructed, before this object's own part
    // exists.
    static Options Seeded(Options options) {
        if (!options.seed) options.seed = 7;
        return options;
    }

public:

    Stage* LiveStage() const { return StageManager::instance()->CurrentStage(); }
    // Null means that no such camp stands, which is also how a conquered camp looks. The pointer
    // is a plain one and does not keep the camp alive, so it must not be used after the conquest
    // has removed it.
    StageTribe* Camp(int areaNo, int id) const {
        for (StageTribe* t : world().FindObjectsOfType<StageTribe>())
            if (t->TribeInfo().areaNo == areaNo && t->TribeInfo().id == id) return t;
        return nullptr;
    }
    StageArea* Area(int areaNo) const {
        for (StageArea* a : world().FindObjectsOfType<StageArea>())
            if (a->AreaNo() == areaNo) return a;
        return nullptr;
    }
    // The fence group of an area still stands.
    bool FenceByName(int areaNo) const {
        // An area that is not found also counts as having no fence. For area 2 the child looked
        // for is Barrier_2.
        StageArea* area = Area(areaNo);
        return area && area->transform().Find("Barrier_" + std::to_string(areaNo)) != nullptr;
    }
    float ChiefHp() const { return Chief()->HpInfo()->currentHp; }
    float ChiefMaxHp() const { return Chief()->HpInfo()->maxHp; }

    // Every stored record as it would be handed to the next start (the wallet in plain text).
    std::map<std::string, std::string> Records() const {
        std::map<std::string, std::string> out;
        SettingsStore& store = Settings();
        for (const std::string& key : store.Keys()) {
            const std::string value = store.GetString(key);
            // Only GameData is decrypted, because the constructor takes the wallet in plain text;
            // other records are copied as they are. If decryption fails the entry becomes an empty
            // string rather than raising an error here.
            out[key] = key == "GameData" ? AES256Cipher::TryDecrypt(value, SaveKey()).value_or("") : value;
        }
        return out;
    }

    // What a restart must bring back the same: camps, areas, fences, sites and the wallet.
    json Snapshot() const {
        // Camps are keyed by name, such as "1-1", so the order in which the world lists them does
        // not matter. Areas and sites are arrays and compare in order: areas by number, with
        // missing ones left out, and sites as stageBuildList holds them. Positions and health are
        // not part of it, so two snapshots can be equal while characters stand elsewhere.
        json s;
        for (StageTribe* t : world().FindObjectsOfType<StageTribe>())
            s["camps"][std::to_string(t->TribeInfo().areaNo) + "-" + std::to_string(t->TribeInfo().id)] = {
                {"allKill", t->isAllKill}, {"total", t->TotalCount()}};
        for (int a = 1; a <= 4; ++a)
            if (StageArea* area = Area(a)) s["areas"].push_back({{"open", area->IsOpenArea()}, {"fence", FenceByName(a)}});
        for (const Ref<StageBuild>& b : LiveStage()->stageBuildList)
            s["sites"].push_back({{"areaNo", b->BuildInfo().areaNo},
                                  {"type", std::string(EnumName(b->BuildType()))},
                                  {"state", b->StateName()}});
        s["gold"] = UserDataManager::instance()->Gold();
        return s;
    }

    // Stands by the camp and fights until it is wiped out. Below a third of his health he walks back to
    // `retreat`, heals to full and comes again, as a player would. False on time-out or death.
    bool Fight(StageTribe& camp, const Vector3& retreat, float timeout, const std::function<void()>& eachFrame = {}) {
        // The camp can be destroyed during a step, so it is watched through a Ref that then reads
        // as null; null is taken as a victory below. The centre is copied for the same reason, as
        // it is needed on every later pass.
        Ref<StageTribe> ref = &camp;
        const Vector3 centre = camp.Centre();
        // The timeout is a budget, not exact game time. A plain step costs one frame, a retreat a
        // further 10 and a walk back to the camp a further 1, however long they really took. With
        // a budget of 90 at most nine retreats fit, so a chief who keeps fleeing cannot loop
        // forever.
        for (float t = 0.0f; t < timeout; t += kFrame) {
            if (!ref || ref->isAllKill) return true;
            if (Chief()->IsDie) return false;
            // With 90 health at most, he turns back below 30. The callback is passed into the walk
            // and the healing too, so a watcher misses no frame of them.
            if (ChiefHp() < ChiefMaxHp() / 3.0f) {
                WalkTo(retreat, 1.0f, 20.0f, eachFrame);
                // Healing is waited for at most 40 seconds; after that he returns with whatever
                // health he has. If he died on the way, the check at the top of the next pass ends
                // the fight.
                for (int i = 0; i < 60 * 40 && ChiefHp() < ChiefMaxHp(); ++i) Step(eachFrame);
                t += 10.0f;
                continue;
            }
            // He is called back beyond 4 but walks until within 3. The gap keeps small shoves from
            // starting a new walk each frame: at 3.5 he stays where he is and fights.
            if (Vec3::DistanceXZ(Chief()->transform().position(), centre) > 4.0f) {
                WalkTo(centre, 3.0f, 15.0f, eachFrame);
                t += 1.0f;
                continue;
            }
            Step(eachFrame);
        }
        return ref && ref->isAllKill;
    }
};

TEST(TribeScenario, TheFirstCampsBattleItsGoldAndItsConquestPayForTheFirstHouse) {
    // Held by pointer so that this game can be destroyed before the second one starts from its
    // records. Every reference and pointer taken from it below ends with that reset.
    auto session = std::make_unique<TribeGame>(TutorialFinished());
    TribeGame& game = *session;
    ASSERT_TRUE(game.Started());
    Player& chief = *game.Chief();
    Stage& stage = *game.LiveStage();
    StageTribe* camp = game.Camp(1, 1);
    ASSERT_NE(camp, nullptr) << "camp 1-1 stands after the tutorial";
    ASSERT_EQ(camp->TotalCount(), 4);
    EXPECT_FALSE(game.Area(1)->IsOpenArea());
    ASSERT_TRUE(game.FenceByName(1));
    StageBuild* house = game.Site(1, 1, BuildType::House);
    ASSERT_NE(house, nullptr);
    EXPECT_EQ(house->StateName(), "locked");
    EXPECT_EQ(game.Save().Gold(), 0) << "no gold before the first camp";

    // Walking into its range starts the battle.
    const Vector3 centre = camp->Centre();
    // The first walk stops at 6.5 from the centre and up to half a second is allowed for the
    // battle to begin; the second walk then brings him into the fight.
    ASSERT_TRUE(game.WalkTo([&] { return centre; }, 6.5f, 30.0f)) << "the way to camp 1-1 is open";
    for (int i = 0; i < 30 && !stage.IsTribeBattle; ++i) game.Step();
    game.WalkTo(centre, 3.0f, 5.0f);
    ASSERT_TRUE(stage.IsTribeBattle);
    EXPECT_TRUE(stage.IsEnterTribe);
    EXPECT_EQ(stage.StageTribe(), camp);

    // The warriors chase him and his crew and strike; they kill them; each pays its gold.
    std::vector<Ref<Enemy>> warriors;
    // Refs are used because warriors may be destroyed while the watcher still runs; each is tested
    // before it is read.
    for (Enemy* e : camp->Warriors()) warriors.emplace_back(e);
    std::set<Enemy*> chased;
    int kills = 0;
    bool struck = false;
    std::vector<std::pair<Ref<PlayerAi>, float>> crews;
    // Each crew member's health is noted before the fight has gone on, as the mark against which a
    // later loss is measured.
    stage.ForEachLivingCrew([&](PlayerAi& ai) { crews.emplace_back(&ai, ai.HpInfo()->currentHp); });
    ASSERT_EQ(crews.size(), 3u) << "the tutorial's crew are with him";
    // Runs once per frame during the fight. Who was chased and whether anyone was struck are
    // remembered once seen, while the kills are counted afresh each time.
    auto watch = [&] {
        for (const Ref<Enemy>& e : warriors) {
            const Transform* target = e ? e->enemyAi->attackTarget.get() : nullptr;
            if (!target) continue;
            bool ours = target == &chief.transform();
            // Targets are compared by the address of their transform, so a warrior chasing a crew
            // member counts just as one chasing the chief. The set keeps each warrior once,
            // however often he changes target.
            for (const auto& [crew, hp] : crews) ours = ours || (crew && target == &crew->transform());
            if (ours) chased.insert(e.get());
        }
        int dead = 0;
        // A warrior already destroyed adds nothing here, so the number is of dead bodies still
        // present, not a running total.
        for (const Ref<Enemy>& e : warriors) dead += e && e->IsDie;
        kills = dead;
        struck = struck || game.ChiefHp() < game.ChiefMaxHp();
        // A crew member who no longer exists counts as struck, because his health can no longer be
        // compared.
        for (const auto& [crew, hp] : crews) struck = struck || !crew || crew->HpInfo()->currentHp < hp;
    };
    ASSERT_TRUE(game.Fight(*camp, {-9, 0, 14}, 90.0f, watch)) << "camp 1-1 was not wiped out";
    EXPECT_EQ(chased.size(), warriors.size()) << "every warrior went for the chief or one of his crew";
    EXPECT_TRUE(struck) << "they struck him or his crew";
    EXPECT_FALSE(chief.IsDie);
    EXPECT_EQ(kills, 4);
    game.Run(3.0f); // the last coins land
    // The wallet began at zero, so the full sum must be 4 * 8 = 32, with no coin missing or paid
    // twice.
    EXPECT_EQ(game.Save().Gold(), 4 * 8) << "8 gold a warrior, straight into the wallet";

    // Wiped out and stored; area 1 opens: banner, fence down, the house offered.
    EXPECT_TRUE(game.Save().IsAllKillTribe(1, 1));
    EXPECT_TRUE(game.Save().IsOpenTribe(1));
    EXPECT_TRUE(game.Save().IsUnLockBuildingData(1, 1, BuildType::House));
    // The wait ends as soon as the fence is gone and gives up after 20 seconds, so a fence that
    // stays fails the check below instead of hanging the test. The other waits here work the same
    // way.
    for (int i = 0; i < 60 * 20 && game.FenceByName(1); ++i) game.Step();
    EXPECT_FALSE(game.FenceByName(1)) << "the fence falls";
    for (int i = 0; i < 60 * 10 && house->StateName() != "unlocked"; ++i) game.Step();
    EXPECT_EQ(house->StateName(), "unlocked");
    EXPECT_EQ(game.Camp(1, 1), nullptr) << "the camp is gone";
    // He cannot be walked to the house until control is back.
    for (int i = 0; i < 60 * 10 && !game.Chief()->CanMove(); ++i) game.Step(); // the camera comes back

    // The gold earned there pays for it.
    ASSERT_TRUE(game.WalkTo(house->BuildRange()->transform().position(), 0.5f, 20.0f));
    for (int i = 0; i < 60 * 12 && house->StateName() != "built"; ++i) game.Step();
    EXPECT_EQ(house->StateName(), "built");
    EXPECT_TRUE(game.Save().IsBuildingData(1, 1, BuildType::House));
    game.Run(4.0f);

    // A restart finds the same.
    const json before = game.Snapshot();
    const auto records = game.Records();
    session.reset();
    TribeGame again(records);
    ASSERT_TRUE(again.Started());
    again.Run(1.0f);
    EXPECT_EQ(again.Snapshot(), before);
}

TEST(TribeScenario, ABannerShowsTheFirstConquest) {
    TribeGame game(TutorialFinished());
    ASSERT_TRUE(game.Started());
    StageTribe* camp = game.Camp(1, 1);
    ASSERT_NE(camp, nullptr);
    bool banner = false;
    // Starts on a different form from the expected one, so the check below passes only if a banner
    // was really read.
    ConquestType form = ConquestType::NewCh;
    // One frame with the banner up is enough, and the form kept is the last one seen.
    auto watch = [&] {
        if (UIPopup_TribesConquered* p = UIPopup_TribesConquered::GetInst()) {
            banner = true;
            form = p->conquestType;
        }
    };
    ASSERT_TRUE(game.Fight(*camp, {-9, 0, 14}, 90.0f, watch));
    // Watching goes on for three more seconds because Fight returns as soon as the camp is wiped
    // out, which can be before the banner shows.
    game.Run(3.0f, watch);
    EXPECT_TRUE(banner);
    EXPECT_EQ(form, ConquestType::AllKill) << "the first area's banner";
    EXPECT_EQ(game.Chief()->CharacterState(), CharacterState::Victory) << "the victory pose";
}

TEST(TribeScenario, ARestartInTheMiddleOfABattleBringsTheWholeCampBack) {
    auto session = std::make_unique<TribeGame>(TutorialFinished());
    TribeGame& game = *session;
    ASSERT_TRUE(game.Started());
    StageTribe* camp = game.Camp(1, 1);
    ASSERT_NE(camp, nullptr);
    ASSERT_TRUE(game.WalkTo(camp->Centre(), 3.0f, 30.0f));
    // Stops at the first frame with two or fewer standing; the check after it requires exactly
    // two, so the battle is really half done when the records are taken.
    for (int i = 0; i < 60 * 40 && camp->AliveCount() > 2; ++i) game.Step();
    ASSERT_EQ(camp->AliveCount(), 2);
    EXPECT_FALSE(game.Save().IsAllKillTribe(1, 1)) << "nothing of a running battle is stored";
    const auto records = game.Records();
    session.reset();
    TribeGame again(records);
    ASSERT_TRUE(again.Started());
    // The camp is looked up in the new game, since the earlier pointer belonged to the one just
    // destroyed.
    StageTribe* back = again.Camp(1, 1);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->AliveCount(), 4) << "only a wipe-out is stored";
    EXPECT_FALSE(again.Area(1)->IsOpenArea());
    EXPECT_TRUE(again.FenceByName(1));
}

// Area 1 conquered, the first houses standing: the way into area 2 is open.
std::map<std::string, std::string> Area1Conquered(int hpLevel, int damageLevel) {
    // Camp 1-1 is listed as fallen, area 1 as open, and the same three sites as both unlocked and
    // built, so the records agree with one another. Only the health and damage levels vary between
    // callers.
    auto save = TutorialFinished();
    save["TribeData"] = R"({"TribeDatas":[{"areaNo":1,"id":1}]})";
    save["TribeOpenData"] = R"({"TribeOpenDatas":[1]})";
    const json built = {SiteKey(1, 1, BuildType::House), SiteKey(1, 1, BuildType::SpearHouse),
                        SiteKey(1, 1, BuildType::Forge)};
    save["UnLockBuildingData"] = json{{"AreaUnLockBuildingDatas", built}}.dump();
    save["BuildingData"] = json{{"AreaBuildingDatas", built}}.dump();
    save["PlayerUpgradeData"] =
        json{{"hpLevel", hpLevel}, {"damageLevel", damageLevel}, {"speedLevel", 1}, {"carryLevel", 1}}.dump();
    return save;
}

TEST(TribeScenario, ACampLeftUnfinishedBringsItsDeadBackAfterItsRespawnTimeUnlessTheChiefComesBackFirst) {
    // The chief alone: crews following him out would bring the camp's warriors after them and fight on.
    auto save = Area1Conquered(1, 1);
    save["CrewData"] = json{{"axeCrewCount", 0}, {"spearCrewCount", 0}, {"rideCrewCount", 0}}.dump();
    TribeGame game(save);
    ASSERT_TRUE(game.Started());
    StageTribe* camp = game.Camp(2, 2);
    ASSERT_NE(camp, nullptr);
    ASSERT_EQ(camp->TotalCount(), 5);
    // Read from the camp itself, so the waits below follow the stage's data instead of a fixed
    // number.
    const float respawn = camp->TribeInfo().respawnTime;
    ASSERT_GT(respawn, 0.0f) << "camp 2-2 comes back";
    const Vector3 away{12, 0, 52};

    ASSERT_TRUE(game.WalkTo(camp->Centre(), 3.0f, 40.0f));
    for (int i = 0; i < 60 * 40 && camp->AliveCount() > 3 && !game.Chief()->IsDie; ++i) game.Step();
    ASSERT_EQ(camp->AliveCount(), 3) << "two warriors down";
    // Negative means not yet seen. The watcher stores only the first frame without a battle,
    // during the walk away, so the respawn time is measured from there and not from his arrival.
    double left = -1.0; // when the battle ended behind him
    auto watchLeaving = [&] {
        if (left < 0.0 && !camp->IsBattle()) left = Time::time;
    };
    ASSERT_TRUE(game.WalkTo(away, 1.0f, 20.0f, watchLeaving));
    ASSERT_GE(left, 0.0);
    // RespawnIn is above zero while the countdown runs and below zero when none is running; the
    // second half of the test relies on both.
    ASSERT_GT(camp->RespawnIn(), 0.0f) << "its countdown runs once the chief is clear of it";
    while (camp->AliveCount() < 5 && Time::time - left < respawn + 5.0) game.Step();
    // The return must fall in a window: with a respawn time of 20, no earlier than 19.9 seconds
    // after the battle ended, while the loop above gives up at 25.
    EXPECT_GE(Time::time - left, respawn - 0.1) << "not before the respawn time";
    EXPECT_EQ(camp->AliveCount(), 5) << "the dead stand again";
    for (Enemy* e : camp->Warriors()) EXPECT_FLOAT_EQ(e->hpInfo->currentHp, e->hpInfo->maxHp);

    // Again, but back before the countdown ends: the dead stay dead.
    for (int i = 0; i < 60 * 40 && game.ChiefHp() < game.ChiefMaxHp(); ++i) game.Step();
    ASSERT_TRUE(game.WalkTo(camp->Centre(), 3.0f, 40.0f));
    for (int i = 0; i < 60 * 40 && camp->AliveCount() > 4 && !game.Chief()->IsDie; ++i) game.Step();
    ASSERT_EQ(camp->AliveCount(), 4);
    ASSERT_TRUE(game.WalkTo(away, 1.0f, 20.0f));
    // The countdown must be seen running before a third of it is let pass; otherwise coming back
    // would have nothing to stop. The remaining two thirds leave time for the walk.
    for (int i = 0; i < 60 * 10 && camp->RespawnIn() < 0.0f; ++i) game.Step();
    game.Run(respawn / 3.0f);
    ASSERT_TRUE(game.WalkTo(camp->Centre(), 6.0f, 20.0f));
    for (int i = 0; i < 30 && !camp->IsBattle(); ++i) game.Step();
    EXPECT_TRUE(camp->IsBattle());
    EXPECT_LT(camp->RespawnIn(), 0.0f) << "coming back stops the countdown";
    // He may already have killed again on his return, so the count is taken now and not assumed to
    // be 4.
    const int alive = camp->AliveCount();
    EXPECT_LE(alive, 4);
    // A full respawn time is longer than what was left of the old countdown, so one that had
    // merely gone on would have finished by now and raised the count.
    game.Run(respawn);
    EXPECT_LE(camp->AliveCount(), alive) << "while he fights the camp, nobody comes back";
}

TEST(TribeScenario, TheChiefFallingInABattleStopsItRevivalResumesItAndGivingUpSendsHimHome) {
    // Each choice gets a game of its own, so the second does not inherit the outcome of the first.
    for (bool revive : {true, false}) {
        SCOPED_TRACE(revive ? "revived" : "not revived");
        TribeGame game(TutorialFinished());
        ASSERT_TRUE(game.Started());
        Stage& stage = *game.LiveStage();
        StageTribe* camp = game.Camp(1, 1);
        ASSERT_NE(camp, nullptr);
        ASSERT_TRUE(game.WalkTo(camp->Centre(), 3.0f, 30.0f));
        game.Run(1.0f);
        ASSERT_TRUE(camp->IsBattle());
        // One blow far beyond his health fells him at a known moment, whatever the warriors have
        // done to him so far.
        game.Chief()->TakeDamage(100000.0f);
        ASSERT_TRUE(game.Chief()->IsDie);
        EXPECT_TRUE(stage.IsTribeBattleDie);
        EXPECT_FALSE(stage.IsTribeBattle);
        game.Run(1.0f);
        for (Enemy* e : camp->Warriors()) EXPECT_FALSE(e->enemyAi->isBattle) << "they go back to their posts";
        EXPECT_EQ(stage.StageTribe(), camp) << "the camp waits for his choice";
        // Counted while he lies dead, to show after the revival that the camp was neither refilled
        // nor thinned in between.
        const int alive = camp->AliveCount();
        if (revive) {
            stage.OnRevival();
            game.Run(3.0f);
            EXPECT_FALSE(game.Chief()->IsDie);
            EXPECT_FLOAT_EQ(game.ChiefHp(), game.ChiefMaxHp());
            EXPECT_TRUE(camp->IsBattle()) << "the battle resumes where he fell";
            EXPECT_EQ(camp->AliveCount(), alive);
        } else {
            // Unlike a revival, this clears the stage's camp as well as both battle flags, and
            // puts him near the base camp's load position.
            stage.OnNotRevival();
            game.Run(1.0f);
            EXPECT_FALSE(game.Chief()->IsDie);
            EXPECT_FALSE(stage.IsTribeBattle);
            EXPECT_FALSE(stage.IsTribeBattleDie);
            EXPECT_FALSE(stage.IsEnterTribe);
            EXPECT_EQ(stage.StageTribe(), nullptr);
            EXPECT_LT(Vec3::DistanceXZ(game.Chief()->transform().position(),
                                       Stage::PlayerLoadPosition(*stage.GetBaseCamp())),
                      1.5f)
                << "home at the base camp";
            // Five further seconds show that the battle does not start again by itself after he
            // has been sent home.
            game.Run(5.0f);
            EXPECT_FALSE(stage.IsTribeBattle) << "the camp stays quiet";
            EXPECT_FALSE(game.Save().IsAllKillTribe(1, 1));
        }
    }
}

TEST(TribeScenario, Area2sTwoCampsFallAndTheWayIntoArea3Opens) {
    // The forge upgrades and the crew a player has by then.
    auto save = Area1Conquered(12, 12);
    save["CrewData"] = json{{"axeCrewCount", 0}, {"spearCrewCount", 6}, {"rideCrewCount", 0}}.dump();
    save["CrewUpgradeData"] = json{{"axeLevel", 1}, {"spearLevel", 9}, {"rideLevel", 1}}.dump();
    TribeGame game(save);
    ASSERT_TRUE(game.Started());
    Stage& stage = *game.LiveStage();
    StageTribe* first = game.Camp(2, 1);
    StageTribe* second = game.Camp(2, 2);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(game.FenceByName(2));

    // The text after the check is evaluated only when the fight fails, so the counts in it
    // describe the moment of failure.
    ASSERT_TRUE(game.Fight(*first, {-12, 0, 52}, 600.0f)) << "camp 2-1: " << first->AliveCount() << " left, chief "
                                                          << (game.Chief()->IsDie ? "down" : "up") << ", crew "
                                                          << game.Save().GetCrewCount(CrewType::Spear);
    // One of the two camps has fallen, and the area must still be closed; opening at the first
    // wipe-out would fail here.
    EXPECT_FALSE(game.Area(2)->IsOpenArea()) << "area 2 waits for both its camps";
    EXPECT_TRUE(game.FenceByName(2));
    game.Run(2.0f);
    ASSERT_TRUE(game.Fight(*second, {12, 0, 52}, 240.0f)) << "camp 2-2";
    EXPECT_TRUE(game.Save().IsOpenTribe(2));
    for (int i = 0; i < 60 * 20 && game.FenceByName(2); ++i) game.Step();
    EXPECT_FALSE(game.FenceByName(2)) << "fence 2 falls";
    StageBuild* house = game.Site(2, 1, BuildType::House);
    // The house is awaited first and then the emptying of areaUnLockInfos, because the sites are
    // offered in turn and the queue can still hold one when the house is ready.
    for (int i = 0; i < 60 * 30 && house->StateName() != "unlocked"; ++i) game.Step();
    for (int i = 0; i < 60 * 5 && !stage.areaUnLockInfos.empty(); ++i) game.Step();
    EXPECT_TRUE(stage.areaUnLockInfos.empty()) << "both offered, one after the other";
    EXPECT_EQ(game.Site(2, 1, BuildType::AxeHouse)->StateName(), "unlocked");
    EXPECT_EQ(game.Site(2, 1, BuildType::House)->StateName(), "unlocked");

    // Through the old fence line into area 3, where its camp meets him.
    StageTribe* third = game.Camp(3, 1);
    ASSERT_NE(third, nullptr);
    for (int i = 0; i < 60 * 10 && !game.Chief()->CanMove(); ++i) game.Step(); // the camera comes back
    // At z = 90 he is past the old fence line at z = 82, so reaching it shows that the way can be
    // walked and not only that the fence object is gone.
    ASSERT_TRUE(game.WalkTo(Vector3(0, 0, 90), 1.0f, 30.0f)) << "the way north of z = 82 is open";
    ASSERT_TRUE(game.WalkTo(third->Centre(), 6.0f, 30.0f));
    // Arriving within 6 of the centre need not start the battle in the same frame, so up to half a
    // second is allowed.
    for (int i = 0; i < 30 && !third->IsBattle(); ++i) game.Step();
    EXPECT_TRUE(third->IsBattle()) << "camp 3-1's battle starts";
}

} // namespace
} // namespace chiefdom
