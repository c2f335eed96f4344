// The opening of a new game on the shipped stage: the chief and the tutorial's spear crew lie at their places,
// get up one after another and take their formation; the arrow leads to the nearest of the hunt's pigs; the
// hints teach walking and that standing still attacks; the fence goes once the pigs are dead; conquering area 1
// finishes the tutorial for good. Live objects are watched frame by frame in-process; the whole opening is also
// played through the binary with a script, restart included.
#include "scenario/Harness.h"
#include "scenario/InProcessGame.h"
#include "scenario/SaveFixture.h"

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/platform/Joystick.h"
#include "engine/time/Time.h"
#include "engine/ui/Text.h"
#include "game/characters/CrewPosInfo.h"
#include "game/characters/Player.h"
#include "game/characters/PlayerAi.h"
#include "game/characters/UIPlay.h"
#include "game/flow/GamePlayManager.h"
#include "game/flow/TutorialInfo.h"
#include "game/flow/TutorialManager.h"
#include "game/flow/UITutorial.h"
#include "game/opponents/Animal.h"
#include "game/services/AdManager.h"
#include "game/stage/Stage.h"
#include "game/stage/StageArea.h"
#include "game/ui/StringsVantrel.h"
#include "game/ui/UIManager.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace chiefdom {
namespace {

using nlohmann::json;
using scenario::InProcessGame;
using scenario::RunGame;
using scenario::RunResult;
using scenario::TempDir;

constexpr float kFrame = InProcessGame::kFrame;

// The shipped game on a save, with the tutorial's pieces at hand.
class OpeningGame : public InProcessGame {
public:
    explicit OpeningGame(const std::map<std::string, std::string>& records, std::function<void()> eachBootFrame = {})
        : InProcessGame(records, Options{{}, std::move(eachBootFrame), 22}) {}

    static TutorialInfo_A* Tutorial() {
        return TutorialManager::IsInstance() ? TutorialManager::instance()->TutorialInfo_A() : nullptr;
    }
    static TutorialManager& Manager() { return *TutorialManager::instance(); }
    static Stage& LiveStage() { return *StageManager::instance()->CurrentStage(); }
    static UIPlay& PlayScreen() { return *UIManager::instance()->PlayUI(); }
    // The animals of area 1 in the order the area holds them (its markers' order).
    static std::vector<Animal*> FirstAreaAnimals() {
        std::vector<Animal*> out;
        for (StageArea* area : LiveStage().GetStageAreas(1))
            for (Animal* a : area->GetComponentsInChildren<Animal>(true)) out.push_back(a);
        return out;
    }
    // The living animal of the hunt nearest to the chief, horizontally, as the arrow must show it.
    Animal* NearestListed() const {
        Animal* best = nullptr;
        float bestDistance = 1e9f;
        for (const Ref<Animal>& a : Tutorial()->animalList) {
            if (!a || a->IsDie()) continue;
            const float d = Vec3::DistanceXZ(Chief()->transform().position(), a->transform().position());
            if (d < bestDistance) {
                bestDistance = d;
                best = a.get();
            }
        }
        return best;
    }
    bool Shown(const Ref<GameObject>& g) const { return g && g->activeInHierarchy(); }
    // Steers at the point as a player does; the attack hint freezes him until he lets go, so he lets go.
    void Steer(const Vector3& to) {
        if (GamePlayManager::instance()->IsTutorialNoti) {
            MainJoystick().Release();
            return;
        }
        Vector3 d = to - Chief()->transform().position();
        d.y = 0.0f;
        if (glm::length(d) < 1e-3f) return;
        MainJoystick().SetTouched(true);
        MainJoystick().SetDirection(Vector2(d.x, d.z) / glm::length(d));
    }
    // Hunts the pigs of the hunt one by one, nearest first: walks up to the one the arrow shows and stands
    // still until it is dead. False when the hunt did not end in time.
    bool Hunt(float timeout, const std::function<void()>& eachFrame = {}) {
        for (float t = 0.0f; t < timeout && Tutorial()->step() == TutorialInfo_A::Step::Hunt; t += kFrame) {
            Animal* prey = NearestListed();
            const bool close =
                prey && Vec3::DistanceXZ(Chief()->transform().position(), prey->transform().position()) < 5.0f;
            if (prey && !close) Steer(prey->transform().position());
            else MainJoystick().Release();
            Step(eachFrame);
        }
        MainJoystick().Release();
        return Tutorial()->step() == TutorialInfo_A::Step::Done;
    }
};

std::map<std::string, std::string> FreshSave() { return {}; }

// ---- in-process: the opening frame by frame ----

TEST(OpeningScenario, TheChiefAndHisCrewGetUpOneAfterAnotherAndTakeTheirFormation) {
    // Saved crews from an earlier, unfinished try: the tutorial brings its own and resets the spear count.
    auto save = FreshSave();
    save["CrewData"] = json{{"axeCrewCount", 2}, {"spearCrewCount", 1}, {"rideCrewCount", 0}}.dump();

    struct Start {
        bool seen = false;
        Vector3 chief{0.0f};
        CharacterState chiefState = CharacterState::Idle;
        int storedSpear = -1;
        size_t members = 0, axeMembers = 0, spearJoined = 0;
        std::vector<Vector3> crewAt;
        std::vector<CharacterState> crewStates;
        bool ads = true, fence = false, dim = false;
    } start;
    double opening = -1.0, chiefUp = -1.0, joystick = -1.0, hunt = -1.0;
    std::array<double, 3> crewUp{-1, -1, -1}, joined{-1, -1, -1};
    auto sample = [&] {
        TutorialInfo_A* tutorial = OpeningGame::Tutorial();
        if (!tutorial) return;
        const double now = Time::time;
        Player* chief = GamePlayManager::instance()->Player();
        if (!start.seen) {
            start.seen = true;
            opening = now;
            start.chief = chief->transform().position();
            start.chiefState = chief->CharacterState();
            start.storedSpear = UserDataManager::instance()->GetCrewCount(CrewType::Spear);
            start.members = tutorial->playerAiList.size();
            start.axeMembers = OpeningGame::LiveStage().axeCrewList.size();
            start.spearJoined = OpeningGame::LiveStage().spearCrewList.size();
            for (const Ref<PlayerAi>& ai : tutorial->playerAiList) {
                start.crewAt.push_back(ai->transform().position());
                start.crewStates.push_back(ai->CharacterState());
            }
            start.ads = AdManager::instance()->EnableAds;
            start.fence = tutorial->PropsShown();
            UITutorial* panel = UIManager::instance()->TutorialUI();
            start.dim = panel && panel->bg && panel->bg->activeSelf(); // shown with the play layer
        }
        if (chiefUp < 0 && chief->CharacterState() == CharacterState::Revival) chiefUp = now;
        for (size_t i = 0; i < tutorial->playerAiList.size() && i < 3; ++i) {
            const PlayerAi* ai = tutorial->playerAiList[i].get();
            if (!ai) continue;
            if (crewUp[i] < 0 && ai->CharacterState() == CharacterState::Revival) crewUp[i] = now;
            if (joined[i] < 0 && ai->isInit) joined[i] = now;
        }
        if (joystick < 0 && GamePlayManager::instance()->IsJoystick && opening >= 0) joystick = now;
        if (hunt < 0 && tutorial->step() == TutorialInfo_A::Step::Hunt) hunt = now;
    };
    OpeningGame game(save, sample);
    ASSERT_TRUE(game.Started());
    EXPECT_TRUE(UIManager::instance()->TutorialUI()->bg->activeInHierarchy()) << "play starts dimmed";
    for (int i = 0; i < 60 * 12 && hunt < 0; ++i) game.Step(sample);
    ASSERT_TRUE(start.seen) << "the tutorial never started";
    ASSERT_GT(hunt, 0.0) << "the opening never ended";
    TutorialInfo_A& tutorial = *OpeningGame::Tutorial();

    // Lying at their places.
    const Vector3 chiefPlace = tutorial.playerStartTr->position();
    EXPECT_NEAR(start.chief.x, chiefPlace.x, 1e-3f);
    EXPECT_NEAR(start.chief.z, chiefPlace.z, 1e-3f);
    EXPECT_EQ(start.chiefState, CharacterState::ChDead);
    EXPECT_EQ(start.storedSpear, 3) << "the spear count is the number of crew places";
    ASSERT_EQ(start.members, 3u);
    EXPECT_EQ(start.axeMembers, 0u) << "saved crews are not recreated while the tutorial runs";
    EXPECT_EQ(start.spearJoined, 0u) << "the lying members are not yet crew";
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(start.crewStates[i], CharacterState::ChDead);
        const Vector3 place = tutorial.playerAiStartTrs[i]->position();
        EXPECT_NEAR(start.crewAt[i].x, place.x, 1e-3f);
        EXPECT_NEAR(start.crewAt[i].z, place.z, 1e-3f);
    }
    EXPECT_FALSE(start.ads) << "no interstitials during the opening";
    EXPECT_TRUE(start.fence) << "the fence closes the start";
    EXPECT_TRUE(start.dim) << "the screen dims while they get up";

    // One after another: the chief, then each member, all of them up before the first joins.
    EXPECT_NEAR(chiefUp - opening, 0.5, 2 * kFrame);
    double before = opening + 1.0;
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_GE(crewUp[i] - before, 0.5 - 2 * kFrame);
        EXPECT_LE(crewUp[i] - before, 1.0 + 2 * kFrame);
        before = crewUp[i];
    }
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_GE(joined[i] - before, 0.5 - 2 * kFrame);
        EXPECT_LE(joined[i] - before, 1.0 + 2 * kFrame);
        before = joined[i];
    }
    EXPECT_NEAR(joystick - joined[2], 1.0, 2 * kFrame) << "the move hint may show a second after the last joins";
    EXPECT_NEAR(hunt, joystick, kFrame);

    // In formation: the members are the stage's spear crew in order, each with the slot of its number.
    Stage& stage = OpeningGame::LiveStage();
    ASSERT_EQ(stage.spearCrewList.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(stage.spearCrewList[i].get(), tutorial.playerAiList[i].get());
        CrewPosInfo* slot = stage.spearCrewPosInfos[i].get();
        ASSERT_NE(slot, nullptr);
        EXPECT_EQ(slot->index, static_cast<int>(i) + 1);
        EXPECT_EQ(slot->playerAi.get(), tutorial.playerAiList[i].get());
        EXPECT_EQ(tutorial.playerAiList[i]->crewPosInfo.get(), slot);
    }
    EXPECT_FALSE(UIManager::instance()->TutorialUI()->bg->activeInHierarchy()) << "the dim lifts for the hunt";
    EXPECT_EQ(UIManager::instance()->TutorialUI()->GuideText(), StringsVantrel::Get("tuto_hunt"));
    game.Run(2.0f);
    EXPECT_GE(stage.spearCrewList.size(), 3u);
    for (const Ref<PlayerAi>& ai : stage.spearCrewList)
        EXPECT_LT(Vec3::DistanceXZ(ai->transform().position(), game.Chief()->transform().position()), 6.0f)
            << "they gathered at the chief";
}

TEST(OpeningScenario, TheArrowLeadsToTheNearestPigOfTheHuntAndTheFenceGoesWhenTheyAreDead) {
    OpeningGame game(FreshSave());
    ASSERT_TRUE(game.Started());
    for (int i = 0; i < 60 * 12 && OpeningGame::Tutorial()->step() != TutorialInfo_A::Step::Hunt; ++i) game.Step();
    TutorialInfo_A& tutorial = *OpeningGame::Tutorial();
    ASSERT_EQ(tutorial.step(), TutorialInfo_A::Step::Hunt);

    // The hunt's pigs: the three of area 1 nearest to where the chief lay, nearest first (markers 2, 1, 3).
    const std::vector<Animal*> pigs = OpeningGame::FirstAreaAnimals();
    ASSERT_EQ(pigs.size(), 4u);
    ASSERT_EQ(tutorial.animalList.size(), 3u);
    EXPECT_EQ(tutorial.animalList[0].get(), pigs[1]);
    EXPECT_EQ(tutorial.animalList[1].get(), pigs[0]);
    EXPECT_EQ(tutorial.animalList[2].get(), pigs[2]);
    Animal* stray = pigs[3];

    // Standing still, he is asked to move.
    EXPECT_FALSE(game.Shown(OpeningGame::PlayScreen().moveUI));
    game.Run(5.2f);
    EXPECT_TRUE(game.Shown(OpeningGame::PlayScreen().moveUI)) << "the walking hint after the idle wait";

    // Walking towards the stray pig, the arrow always floats over the nearest pig of the hunt, never the stray.
    TutorialManager& manager = OpeningGame::Manager();
    std::set<const Transform*> pointedAt;
    bool attackHint = false, movedHintAway = false;
    auto watch = [&] {
        ASSERT_TRUE(manager.IsArrowShown());
        const Animal* nearest = game.NearestListed();
        ASSERT_NE(nearest, nullptr);
        EXPECT_EQ(manager.targetArrow.get(), &nearest->transform());
        EXPECT_NE(manager.targetArrow.get(), &stray->transform());
        const Vector3 arrow = manager.arrow->transform().position();
        const Vector3 over = nearest->transform().position() + Vector3(0.0f, manager.arrowHeight, 0.0f);
        EXPECT_LT(glm::distance(arrow, over), 1e-3f);
        pointedAt.insert(manager.targetArrow.get());
        attackHint = attackHint || game.Shown(OpeningGame::PlayScreen().moveAvoidUI);
        movedHintAway = movedHintAway || (MainJoystick().IsTouched() && !game.Shown(OpeningGame::PlayScreen().moveUI));
    };
    for (int i = 0; i < 60 * 6; ++i) {
        game.Steer(stray->transform().position());
        game.Step(watch);
        if (HasFatalFailure()) return;
    }
    MainJoystick().Release();
    EXPECT_GE(pointedAt.size(), 2u) << "the arrow moved on as another pig came nearer";
    EXPECT_TRUE(movedHintAway) << "walking hides the walking hint";
    EXPECT_TRUE(attackHint) << "a pig in reach brought the hint that standing still attacks";
    EXPECT_EQ(manager.arrowHeight, 2.0f);

    // The hunt: the fence still stands until the last of them falls.
    ASSERT_TRUE(game.Hunt(120.0f, [&] {
        if (tutorial.step() == TutorialInfo_A::Step::Hunt) {
            EXPECT_TRUE(tutorial.PropsShown());
        }
    })) << "the hunt did not end; pigs left: " << tutorial.LivingAnimalCount();
    EXPECT_FALSE(tutorial.PropsShown()) << "the fence went";
    EXPECT_FALSE(manager.IsArrowShown());
    EXPECT_EQ(UIManager::instance()->TutorialUI()->GuideText(), StringsVantrel::Get("tuto_tribe"));
    EXPECT_EQ(GamePlayManager::instance()->currentTutorialType, TutorialType::Main) << "finished only by conquest";
    EXPECT_FALSE(game.Save().IsFinishTutorial(TutorialType::Main));

    // The way on is open: he walks through where the fence stood (the graph was rebuilt, the solid box gone).
    game.Run(0.6f);
    ASSERT_TRUE(game.WalkTo([] { return Vector3(0.0f, 0.0f, 31.0f); }, 1.0f, 20.0f, [&] {
        if (GamePlayManager::instance()->IsTutorialNoti) MainJoystick().Release();
    })) << "the fence still holds him at z " << game.Chief()->transform().position().z;
}

TEST(OpeningScenario, TooFewPigsForTheHuntLeaveItDoneAtTheFirstCheck) {
    OpeningGame game(FreshSave());
    ASSERT_TRUE(game.Started());
    TutorialInfo_A& tutorial = *OpeningGame::Tutorial();
    ASSERT_EQ(tutorial.step(), TutorialInfo_A::Step::Opening);
    // Only two pigs stand in area 1 when the hunt's pigs are chosen: three cannot be listed.
    const std::vector<Animal*> pigs = OpeningGame::FirstAreaAnimals();
    ASSERT_EQ(tutorial.killAnimalCount, 3);
    pigs[2]->gameObject().SetActive(false);
    pigs[3]->gameObject().SetActive(false);
    tutorial.AddAnimal();
    EXPECT_TRUE(tutorial.animalList.empty());

    double hunt = -1.0, done = -1.0;
    bool arrow = false;
    for (int i = 0; i < 60 * 12 && done < 0; ++i) {
        game.Step();
        if (hunt < 0 && tutorial.step() == TutorialInfo_A::Step::Hunt) {
            hunt = Time::time;
            EXPECT_TRUE(tutorial.PropsShown());
        }
        if (done < 0 && tutorial.isUnLock) done = Time::time;
        arrow = arrow || OpeningGame::Manager().IsArrowShown();
    }
    ASSERT_GT(hunt, 0.0);
    ASSERT_GT(done, 0.0);
    EXPECT_GT(done - hunt, TutorialInfo_A::kCheckClearInterval - kFrame);
    EXPECT_LT(done - hunt, TutorialInfo_A::kCheckClearInterval + 2 * kFrame);
    EXPECT_FALSE(tutorial.PropsShown());
    EXPECT_FALSE(arrow) << "nothing to point at";
}

TEST(OpeningScenario, AHuntedPigThatComesBackKeepsTheHuntOpenUntilItIsDeadAgain) {
    OpeningGame game(FreshSave());
    ASSERT_TRUE(game.Started());
    TutorialInfo_A& tutorial = *OpeningGame::Tutorial();
    for (int i = 0; i < 60 * 12 && tutorial.step() != TutorialInfo_A::Step::Hunt; ++i) game.Step();
    ASSERT_EQ(tutorial.step(), TutorialInfo_A::Step::Hunt);
    std::vector<Animal*> prey;
    for (const Ref<Animal>& a : tutorial.animalList) prey.push_back(a.get());
    ASSERT_EQ(prey.size(), 3u);
    auto kill = [&](Animal* a) {
        a->TakeDamage(100000.0f, nullptr);
        ASSERT_TRUE(a->IsDie());
    };

    kill(prey[0]);
    const float respawn = prey[0]->AnimalInfo().abilityInfo.respawnTime;
    game.Run(respawn + 1.5f);
    ASSERT_FALSE(prey[0]->IsDie()) << "it came back";
    kill(prey[1]);
    kill(prey[2]);
    game.Run(1.0f);
    EXPECT_EQ(tutorial.step(), TutorialInfo_A::Step::Hunt) << "the pig that came back is still to hunt";
    EXPECT_EQ(tutorial.LivingAnimalCount(), 1);
    EXPECT_TRUE(tutorial.PropsShown());
    EXPECT_EQ(OpeningGame::Manager().targetArrow.get(), &prey[0]->transform());

    kill(prey[0]);
    game.Run(TutorialInfo_A::kCheckClearInterval + 2 * kFrame);
    EXPECT_EQ(tutorial.step(), TutorialInfo_A::Step::Done);
    EXPECT_FALSE(tutorial.PropsShown());
}

// ---- through the binary: the whole opening as a player plays it, and a restart ----

TEST(OpeningScenario, AFreshGamePlaysThroughTheOpeningConquersArea1AndARestartShowsNoneOfIt) {
    TempDir dir;
    std::string script =
        // Lying: the tutorial has begun, its fence stands, its crew lie, no interstitials.
        "wait 3\n"
        "expect /tutorial/type == \"Main\"\n"
        "expect /tutorial/step == \"opening\"\n"
        "expect /tutorial/finished == false\n"
        "expect /tutorial/propsShown == true\n"
        "expect /tutorial/crew/2 == \"ChDead\"\n"
        "expect /records/CrewData/spearCrewCount == 3\n"
        "expect /ads/enabled == false\n"
        // Up and in formation, the arrow over a pig.
        "wait 8\n"
        "expect /tutorial/step == \"hunt\"\n"
        "expect /crews/2/crewType == \"Spear\"\n"
        "expect /crews/2/index == 3\n"
        "expect /flags/IsJoystick == true\n"
        "expect /tutorial/arrow/position/1 == 2\n"
        "expect /tutorial/left == 3\n"
        // Standing asks him to walk; a pig in reach tells him that standing still attacks.
        "wait 5.5\n"
        "expect /hud/moveHint == true\n"
        "walk_to nearest:animal 8\n"
        "expect /hud/attackHint == true\n"
        "expect /flags/IsTutorialNoti == true\n"
        "expect /popups/0/name == \"MoveAvoidUI\"\n"
        "expect /popups/0/buttons/0 == \"UI/Canvas/Play/UIPlay/MoveAvoidUI\"\n"
        "click UI/Canvas/Play/UIPlay/MoveAvoidUI\n"
        "expect /flags/IsTutorialNoti == false\n"
        "stand 4\n"
        "expect /hud/attackHint == false\n";
    // The hunt, a pig at a time; a longer hunt would follow the respawned pigs beyond the fallen fence into the
    // camp, and the crew would end the tutorial before the script looks.
    for (int i = 0; i < 3; ++i) script += "walk_to nearest:animal 8\nstand 4\n";
    script +=
        "expect /tutorial/step == \"done\"\n"
        "expect /tutorial/propsShown == false\n"
        "expect /tutorial/arrow == null\n"
        "expect /tutorial/finished == false\n"
        // The camp beyond the fence: its fall ends the tutorial.
        "walk_to tribe:1:1 25\n"
        "stand 40\n";
    RunResult first = RunGame(dir.str(), script, {"--seed", "3"});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    const json& s = first.state;
    EXPECT_EQ(s["tutorial"]["finished"], true);
    EXPECT_EQ(s["tutorial"]["type"], "None");
    EXPECT_EQ(s["tutorial"]["step"], "finished");
    EXPECT_EQ(s["records"]["TutorialData"]["TutorialFinishDatas"], json::array({1}));
    EXPECT_EQ(s["areas"][0]["open"], true);
    EXPECT_TRUE(scenario::UnlockRecord(s["records"], 1, 1, BuildType::House)) << "the conquest offers the house";
    const int spear = s["records"]["CrewData"]["spearCrewCount"];
    EXPECT_GE(spear, 1) << "the tutorial's crew stay with him";

    // A restart: no tutorial, no lying, no fence; the crew stand with the chief at his base camp.
    RunResult second = RunGame(dir.str(), "wait 4\n");
    ASSERT_EQ(second.exitCode, 0) << second.err;
    const json& r = second.state;
    EXPECT_EQ(r["tutorial"]["type"], "None");
    EXPECT_EQ(r["tutorial"]["step"], "finished");
    EXPECT_EQ(r["tutorial"]["crew"], json::array());
    EXPECT_EQ(r["tutorial"]["propsShown"], false);
    EXPECT_EQ(r["tutorial"]["arrow"], nullptr);
    EXPECT_EQ(r["hud"]["moveHint"], false);
    EXPECT_EQ(r["ads"]["enabled"], true);
    EXPECT_NE(r["chief"]["state"], "ChDead");
    ASSERT_EQ(r["crews"].size(), static_cast<size_t>(spear));
    for (const json& crew : r["crews"]) EXPECT_NE(crew["state"], "ChDead");
    const json* house = scenario::FindSite(r, 1, 1, "House");
    ASSERT_NE(house, nullptr);
    EXPECT_NEAR(r["chief"]["position"][0].get<double>(), (*house)["playerLoad"][0].get<double>(), 1e-3);
    EXPECT_NEAR(r["chief"]["position"][2].get<double>(), (*house)["playerLoad"][2].get<double>(), 1e-3);
}

} // namespace
} // namespace chiefdom
