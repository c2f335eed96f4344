// The chief's fall on the shipped stage: he walks into camp 3-1 with his meat and his spear crew and falls
// there; two seconds later the revival popup asks. A rewarded ad of the simulated network gets him up where he
// fell with full health, his meat and his crew, and the battle resumes; closing the popup sends him to his
// base camp without meat and crew (a restart brings the crew back); an ad that does not come or is closed
// before its reward revives nobody and leaves the popup usable. The buttons are pressed by their object paths,
// as a player or a script taps them.
#include "scenario/Harness.h"
#include "scenario/InProcessGame.h"
#include "scenario/SaveFixture.h"

#include "engine/assets/Resources.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/platform/AdMediation.h"
#include "engine/platform/Audio.h"
#include "engine/time/Time.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "engine/ui/UISystem.h"
#include "game/characters/HpInfo.h"
#include "game/characters/Player.h"
#include "game/characters/PlayerAi.h"
#include "game/characters/PlayerAttackRange.h"
#include "game/flow/GamePlayManager.h"
#include "game/flow/TutorialInfo.h"
#include "game/flow/TutorialManager.h"
#include "game/opponents/Animal.h"
#include "game/opponents/Dino.h"
#include "game/stage/Item_Drop.h"
#include "game/stage/Stage.h"
#include "game/stage/StageBuild.h"
#include "game/stage/StageTribe.h"
#include "game/ui/UIGlobal.h"
#include "game/ui/UIManager.h"
#include "game/ui/UIPopup_Revival.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace chiefdom {
namespace {

using nlohmann::json;
using scenario::InProcessGame;
using scenario::RunGame;
using scenario::RunResult;
using scenario::TempDir;

const std::string kPopup = "UI/Canvas/Popup/PopupRoot/UIPopup_Revival";
const std::string kRevive = kPopup + "/Panel/Btn_Revival";
const std::string kClose = kPopup + "/Panel/Btn_Close";
const std::string kAdClose = "Managers/AdManager/AdOverlay/Panel/Close";

// Areas 1 and 2 conquered, the house of area 2 offered (his base camp), room for 7 pieces of meat, spear crew.
std::map<std::string, std::string> BeforeCamp31(int spearCrew) {
    auto save = scenario::AfterTutorial(0);
    save["TribeData"] = R"({"TribeDatas":[{"areaNo":1,"id":1},{"areaNo":2,"id":1},{"areaNo":2,"id":2}]})";
    save["TribeOpenData"] = R"({"TribeOpenDatas":[1,2]})";
    save["UnLockBuildingData"] =
        json{{"AreaUnLockBuildingDatas", {scenario::SiteKey(1, 1, BuildType::House), scenario::SiteKey(2, 1, BuildType::House)}}}
            .dump();
    save["PlayerUpgradeData"] = R"({"hpLevel":1,"damageLevel":1,"speedLevel":1,"carryLevel":3})";
    save["CrewData"] = json{{"axeCrewCount", 0}, {"spearCrewCount", spearCrew}, {"rideCrewCount", 0}}.dump();
    return save;
}

// A short rewarded ad, so a scenario watches one to its end quickly.
const char* kShortAds = R"({"simulatedAds": {"rewardedSeconds": 1, "loadLatencySeconds": 0.5}})";

class RevivalGame : public InProcessGame {
public:
    RevivalGame(const std::map<std::string, std::string>& records, const char* services = kShortAds)
        : InProcessGame(records, Options{services, {}, 8}) {}

    Player& chief() const { return *Chief(); }
    Stage& stage() const { return *StageManager::instance()->CurrentStage(); }
    StageTribe* Camp(int areaNo, int id) const {
        for (StageTribe* t : world().FindObjectsOfType<StageTribe>())
            if (t->TribeInfo().areaNo == areaNo && t->TribeInfo().id == id) return t;
        return nullptr;
    }
    std::vector<Ref<PlayerAi>> LivingCrew() const {
        std::vector<Ref<PlayerAi>> out;
        stage().ForEachLivingCrew([&](PlayerAi& ai) { out.emplace_back(&ai); });
        return out;
    }
    // Meat at his feet, as fallen creatures leave it; he picks it up.
    size_t GiveMeat(int pieces) {
        for (int i = 0; i < pieces; ++i) {
            GameObject* g = Instantiate(Resources::Load("Prefab/Item/Item_Meat"), chief().transform().position(),
                                        Quat::identity);
            if (Item_Drop* drop = g ? g->GetComponent<Item_Drop>() : nullptr)
                drop->Init(0, DropItemInfo{ItemType::Meat, 1}, 60.0f);
        }
        Run(2.0f);
        return chief().MeatList().size();
    }
    // Walks up to camp 3-1 and into it until the battle is on, then a warrior's blow fells him while his crew
    // still stand. The blow is dealt here: the warriors strike his crew first while they are in reach, and who
    // reaches whom first hangs on the strolls of the moment.
    bool FallAtCamp31() {
        Ref<StageTribe> camp = Camp(3, 1);
        if (!camp) return false;
        const Vector3 centre = camp->Centre();
        // Area 3's dinosaurs stroll around this camp: they would take his crew before the camp does.
        for (Dino* dino : world().FindObjectsOfType<Dino>()) dino->gameObject().SetActive(false);
        if (!WalkTo(centre, 11.0f, 60.0f)) return false;
        for (int i = 0; i < 60 * 30 && !stage().IsTribeBattle && camp; ++i) {
            Vector3 d = centre - chief().transform().position();
            d.y = 0.0f;
            MainJoystick().SetTouched(glm::length(d) > 3.0f);
            if (glm::length(d) > 3.0f) MainJoystick().SetDirection(Vector2(d.x, d.z) / glm::length(d));
            Step();
        }
        MainJoystick().Release();
        if (!stage().IsTribeBattle || !camp) return false;
        Step();
        chief().TakeDamage(chief().HpInfo()->currentHp);
        Step();
        return chief().IsDie && camp;
    }
    UIPopup_Revival* Popup() const { return UIPopup_Revival::GetInst(); }
    // Taps the button; an interstitial on screen is closed first, as a player must before reaching the game.
    bool Click(const std::string& path) {
        for (int i = 0; i < 60 * 10 && Ads().Showing() && path != kAdClose; ++i) {
            if (Ads().Showing()->closeAllowed) ClickPath(world(), kAdClose);
            Step();
        }
        return ClickPath(world(), path);
    }
    bool Interactable(const std::string& path) const {
        GameObject* g = world().FindByPath(path);
        const Button* b = g ? g->GetComponent<Button>() : nullptr;
        return b && b->IsInteractable();
    }
    // Waits until the rewarded ad on screen has granted its reward, then taps its close button.
    bool WatchTheAd(float timeout = 20.0f) {
        for (float t = 0.0f; t < timeout; t += kFrame) {
            auto ad = Ads().Showing();
            if (ad && ad->rewardGranted) {
                Step();
                return Click(kAdClose);
            }
            Step();
        }
        return false;
    }
    Vector3 BaseCamp() const {
        StageBuild* camp = stage().GetBaseCamp();
        return camp ? Stage::PlayerLoadPosition(*camp) : Vector3(0.0f);
    }
};

// ---- revived by a rewarded ad ----

TEST(RevivalScenario, ARewardedAdGetsHimUpWhereHeFellWithHisMeatAndCrewAndTheBattleResumes) {
    RevivalGame game(BeforeCamp31(2));
    ASSERT_TRUE(game.Started());
    ASSERT_EQ(game.GiveMeat(7), 7u);
    ASSERT_TRUE(game.FallAtCamp31()) << "he did not fall at camp 3-1";
    Player& chief = game.chief();
    Stage& stage = game.stage();
    StageTribe* camp = game.Camp(3, 1);

    // Fallen: his crew fall back, the battle breaks off and waits for him.
    const Vector3 fell = chief.transform().position();
    const std::vector<Ref<PlayerAi>> crew = game.LivingCrew();
    ASSERT_FALSE(crew.empty()) << "his crew fell before him";
    EXPECT_EQ(chief.MeatList().size(), 7u);
    EXPECT_TRUE(stage.IsTribeBattleDie);
    EXPECT_FALSE(stage.IsTribeBattle);
    EXPECT_FALSE(camp->IsBattle());
    for (const Ref<PlayerAi>& ai : crew) EXPECT_FALSE(ai->IsAttack()) << "back to formation";
    const float fullHp = chief.MaxHp();

    // The popup comes two seconds later, once, with the "revival" cue, showing his meat.
    SilentAudio* audio = SilentAudioService();
    ASSERT_NE(audio, nullptr);
    const int cues = audio->Count("revival");
    chief.TakeDamage(1000.0f); // a blow on the fallen does nothing
    game.Run(1.9f);
    EXPECT_FALSE(UIPopup_Revival::GetActive());
    game.Run(0.2f);
    ASSERT_TRUE(UIPopup_Revival::GetActive());
    EXPECT_EQ(game.Popup()->text_KeepCount->text, "7");
    EXPECT_EQ(audio->Count("revival"), cues + 1);
    game.Run(1.0f);
    EXPECT_TRUE(chief.IsDie) << "he waits for the player's choice";
    EXPECT_EQ(audio->Count("revival"), cues + 1) << "one popup";

    // The ad: both buttons locked while it shows, so no second ad and no going home under it.
    ASSERT_TRUE(game.Click(kRevive));
    ASSERT_TRUE(Ads().Showing().has_value());
    EXPECT_EQ(Ads().Showing()->format, AdFormat::Rewarded);
    EXPECT_TRUE(game.Popup()->IsWaitingAd());
    EXPECT_FALSE(game.Interactable(kRevive));
    EXPECT_FALSE(game.Interactable(kClose));
    ASSERT_TRUE(game.WatchTheAd());
    game.Run(0.3f);
    EXPECT_FALSE(UIPopup_Revival::GetActive()) << "the popup closes with the revival";
    EXPECT_EQ(chief.CharacterState(), CharacterState::Revival);
    EXPECT_TRUE(chief.IsDie) << "still getting up";
    game.Run(2.8f);

    // Up where he fell, at full health, with his meat and his crew; the battle goes on.
    EXPECT_FALSE(chief.IsDie);
    EXPECT_FLOAT_EQ(chief.HpInfo()->currentHp, fullHp);
    EXPECT_LT(Vec3::DistanceXZ(chief.transform().position(), fell), 0.01f);
    EXPECT_EQ(chief.MeatList().size(), 7u);
    EXPECT_TRUE(chief.TargetMeat()->gameObject().activeInHierarchy());
    for (const Ref<PlayerAi>& ai : crew) EXPECT_TRUE(ai && !ai->IsDie) << "his crew are still with him";
    EXPECT_EQ(game.LivingCrew().size(), crew.size());
    EXPECT_FALSE(stage.IsTribeBattleDie);
    EXPECT_TRUE(stage.IsTribeBattle);
    EXPECT_TRUE(camp->IsBattle());
    EXPECT_TRUE(chief.playerAttackRange->gameObject().activeInHierarchy());
}

// ---- sent home ----

TEST(RevivalScenario, ClosingThePopupSendsHimToHisBaseCampWithoutMeatAndCrewAndARestartBringsTheCrewBack) {
    std::map<std::string, std::string> records;
    int storedCrew = 0;
    {
        RevivalGame game(BeforeCamp31(2));
        ASSERT_TRUE(game.Started());
        ASSERT_EQ(game.GiveMeat(7), 7u);
        ASSERT_TRUE(game.FallAtCamp31());
        Player& chief = game.chief();
        Stage& stage = game.stage();
        const std::vector<Ref<PlayerAi>> crew = game.LivingCrew();
        storedCrew = game.Save().GetCrewCount(CrewType::Spear);
        EXPECT_EQ(storedCrew, static_cast<int>(crew.size())) << "the fallen among them left the count";
        game.Run(2.1f);
        ASSERT_TRUE(UIPopup_Revival::GetActive());

        ASSERT_TRUE(game.Click(kClose));
        EXPECT_FALSE(UIPopup_Revival::GetActive());
        const Vector3 home = game.BaseCamp();
        EXPECT_LT(Vec3::DistanceXZ(chief.transform().position(), home), 0.01f) << "at the base camp";
        EXPECT_NEAR(home.z, game.Site(2, 1, BuildType::House)->transform().position().z, 5.0f)
            << "the newest house is his base camp";
        EXPECT_TRUE(chief.MeatList().empty());
        EXPECT_FALSE(stage.IsTribeBattleDie);
        EXPECT_FALSE(stage.IsTribeBattle);
        EXPECT_FALSE(game.Camp(3, 1)->IsBattle());
        game.Step();
        EXPECT_TRUE(chief.TargetMeat()->children().empty()) << "the meat he carried is gone";
        for (const Ref<PlayerAi>& ai : crew) EXPECT_FALSE(ai) << "every crew member is gone";
        EXPECT_TRUE(stage.spearCrewList.empty());
        EXPECT_TRUE(stage.spearCrewPosInfos.empty());
        EXPECT_EQ(game.Save().GetCrewCount(CrewType::Spear), storedCrew) << "the stored count is kept";

        game.Run(0.2f);
        EXPECT_FALSE(chief.IsDie);
        EXPECT_FLOAT_EQ(chief.HpInfo()->currentHp, chief.MaxHp());
        EXPECT_EQ(chief.CharacterState(), CharacterState::Idle);
        records = game.Records();
    }
    ASSERT_GT(storedCrew, 0) << "nobody of his crew was left to bring back";
    RevivalGame restarted(records);
    ASSERT_TRUE(restarted.Started());
    restarted.Run(1.0f);
    EXPECT_EQ(static_cast<int>(restarted.stage().spearCrewList.size()), storedCrew) << "the crew are back";
}

// ---- no ad, or an ad not watched to its end ----

TEST(RevivalScenario, AnAdThatDoesNotComeOrIsClosedEarlyRevivesNobodyAndThePopupStaysUsable) {
    struct Case {
        const char* what;
        const char* services;
        bool adShows;
    } cases[] = {
        {"no ad to show", R"({"simulatedAds": {"fillRate": 0}})", false},
        {"the ad closed before its reward", R"({"simulatedAds": {"rewardedSeconds": 15, "loadLatencySeconds": 0.5}})",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RevivalGame game(BeforeCamp31(0), c.services);
        ASSERT_TRUE(game.Started());
        game.Run(1.0f);
        Player& chief = game.chief();
        chief.TakeDamage(100000.0f); // falls where he stands
        ASSERT_TRUE(chief.IsDie);
        game.Run(2.1f);
        ASSERT_TRUE(UIPopup_Revival::GetActive());
        const Vector3 fell = chief.transform().position();
        UIGlobal& overlay = *UIManager::instance()->GlobalUI();

        ASSERT_TRUE(game.Click(kRevive));
        EXPECT_EQ(Ads().Showing().has_value(), c.adShows);
        if (c.adShows) {
            game.Step();
            ASSERT_TRUE(game.Click(kAdClose)) << "a rewarded ad may be closed at once";
        }
        game.Run(0.2f);
        EXPECT_FALSE(game.Popup()->IsWaitingAd());
        EXPECT_EQ(overlay.notifyAdsFail->activeInHierarchy(), !c.adShows) << "the overlay's no-ad notice";
        EXPECT_EQ(game.Popup()->adsNotDone->activeInHierarchy(), c.adShows) << "the popup says the ad did not end";
        EXPECT_TRUE(game.Interactable(kRevive)) << "he may try again";
        EXPECT_TRUE(game.Interactable(kClose)) << "or go home";
        game.Run(4.0f);
        EXPECT_TRUE(chief.IsDie) << "nobody was revived";
        EXPECT_TRUE(UIPopup_Revival::GetActive());
        EXPECT_FALSE(game.Popup()->adsNotDone->activeInHierarchy()) << "the message goes after a while";

        if (c.adShows) {
            // The next ad has loaded; watched to its end, it revives him.
            ASSERT_TRUE(game.Click(kRevive));
            ASSERT_TRUE(game.WatchTheAd());
            game.Run(3.2f);
            EXPECT_FALSE(chief.IsDie);
            EXPECT_LT(Vec3::DistanceXZ(chief.transform().position(), fell), 0.01f);
            EXPECT_FALSE(UIPopup_Revival::GetActive());
        } else {
            ASSERT_TRUE(game.Click(kClose)) << "the popup is not stuck";
            game.Run(0.2f);
            EXPECT_FALSE(chief.IsDie);
            EXPECT_LT(Vec3::DistanceXZ(chief.transform().position(), game.BaseCamp()), 0.01f);
            EXPECT_FALSE(UIPopup_Revival::GetActive());
        }
    }
}

// Sent home during the tutorial, when his base camp is a site not yet offered: he must still be able to fight.
TEST(RevivalScenario, SentHomeDuringTheTutorialHeStillAttacks) {
    RevivalGame game({}, kShortAds);
    ASSERT_TRUE(game.Started());
    TutorialInfo_A* tutorial = TutorialManager::instance()->TutorialInfo_A();
    ASSERT_NE(tutorial, nullptr);
    for (int i = 0; i < 60 * 12 && tutorial->step() != TutorialInfo_A::Step::Hunt; ++i) game.Step();
    Player& chief = game.chief();
    chief.TakeDamage(100000.0f);
    game.Run(2.1f);
    ASSERT_TRUE(game.Click(kClose));
    game.Run(0.5f);
    EXPECT_FALSE(chief.IsDie);
    EXPECT_TRUE(game.stage().spearCrewList.empty()) << "the tutorial's crew went too";
    EXPECT_EQ(game.Save().GetCrewCount(CrewType::Spear), 3);
    EXPECT_FALSE(chief.isEnterBuild) << "the house of area 1 is not offered yet";
    EXPECT_TRUE(chief.playerAttackRange->gameObject().activeInHierarchy()) << "his attack range came back";
    EXPECT_EQ(tutorial->step(), TutorialInfo_A::Step::Hunt) << "the hunt goes on";
}

// ---- through the binary: the popup's buttons from the dump, as a script or the bot taps them ----

TEST(RevivalRunner, TheDumpListsThePopupsButtonsAndAFailedAdThenClosingSendsHimHome) {
    TempDir dir;
    scenario::PrepareSave(dir.str(), BeforeCamp31(0));
    scenario::WriteFile(dir.path() / "services.json", R"({"simulatedAds": {"fillRate": 0}})");
    RunResult r = RunGame(dir.str(),
                          "walk_to tribe:3:1 40\n"
                          "stand 40\n"
                          "expect /chief/isDie == true\n"
                          "expect /popups/0/name == \"UIPopup_Revival\"\n"
                          "expect /popups/0/buttons/0 == \"" + kRevive + "\"\n"
                          "expect /popups/0/buttons/1 == \"" + kClose + "\"\n"
                          "click " + kRevive + "\n"
                          "wait 3\n"
                          "expect /chief/isDie == true\n"
                          "expect /popups/0/name == \"UIPopup_Revival\"\n"
                          "click " + kClose + "\n"
                          "wait 0.5\n",
                          {"--seed", "4"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.state["popups"], json::array());
    EXPECT_EQ(r.state["chief"]["isDie"], false);
    EXPECT_EQ(r.state["chief"]["meat"], 0);
    const json* house = scenario::FindSite(r.state, 2, 1, "House");
    ASSERT_NE(house, nullptr);
    EXPECT_NEAR(r.state["chief"]["position"][0].get<double>(), (*house)["playerLoad"][0].get<double>(), 1e-3);
    EXPECT_NEAR(r.state["chief"]["position"][2].get<double>(), (*house)["playerLoad"][2].get<double>(), 1e-3);
    EXPECT_NE(r.log.find("Revival: no rewarded ad is available"), std::string::npos);
}

} // namespace
} // namespace chiefdom
