// Areas and their camps: the opening rule of each kind of area, what an opening stores before anything is
// shown, the celebration (the banner of the area's crew, the victory pose, the fence falling, the camps
// going) and the rewarded sites unlocking one after another; and a restart restoring all of it.
#include "game/opponents/TribeTestSupport.h"
#include "game/stage/StageBuild.h"
#include "game/stage/StagePlayerArea.h"
#include "game/ui/UIPopup_TribesConquered.h"

#include <gtest/gtest.h>

#include <memory>

namespace chiefdom {
namespace {

using test::TribeWorld;

// Builds one area with camps, a fence and two rewarded sites, wipes camps out and checks when the
// area opens and what follows. ConquestWorld keeps its settings until Start, so a test can store
// records first and have them restored as after a restart. WipeOut then fights a camp through the
// stage. Save records can be checked straight after it, while the banner, the falling fence and
// the site unlocks need the world to run. A camp's id is also the key of its kill record.
struct CampSpec {
    int id;
    bool isMain;
};

// An area of number `areaNo` with its camps, a fence group and two rewarded sites in a player area.
class ConquestWorld : public TribeWorld {
public:
    ConquestWorld(int areaNo, TribeDestroyType rule, const std::vector<CampSpec>& camps,
                  WeaponType crew = WeaponType::Axe)
        : areaNo_(areaNo), rule_(rule), crew_(crew), camps_(camps) {
        NoThrows();
        // The chief waits at z = -30, away from the sites at z = -10 and the camps at z = 10.
        chief->transform().SetPosition({0, 0, -30});
    }

    // Builds the area as the stage start does (after whatever records the test stored).
    void Start() {
        GameObject& sitesRoot = world.CreateGameObject("PlayerArea", &stage->transform());
        StagePlayerArea& playerArea = sitesRoot.AddComponent<StagePlayerArea>();
        playerArea.areaNo = areaNo_;
        for (BuildType type : {BuildType::AxeHouse, BuildType::House}) {
            GameObject& g = world.CreateGameObject("Site", &sitesRoot.transform());
            g.transform().SetPosition({type == BuildType::House ? 10.0f : -10.0f, 0, -10});
            StageBuild& site = g.AddComponent<StageBuild>();
            // Both sites have id 1, so the building type is what tells them apart in SiteOf and in
            // the unlock records.
            site.buildInfo = {areaNo_, 1, 0, type, PriceType::Gold, 50};
            site.unLockBuild = &world.CreateGameObject("Lot", &g.transform()); // shown once offered
        }
        // Has to follow the creation of the sites: it fills the player area's list, which is then
        // copied into the stage's own.
        playerArea.Init();
        stage->stagePlayerAreaList.emplace_back(&playerArea);
        for (const Ref<StagePlayerArea>& r : stage->stagePlayerAreaList)
            for (const Ref<StageBuild>& b : r->stageBuildList) stage->stageBuildList.push_back(b);

        area = &areaObject->AddComponent<StageArea>();
        area->areaLevel = areaNo_;
        area->destroyType = rule_;
        area->getWeaponType = crew_;
        GameObject& barrier = world.CreateGameObject("Barrier", &areaObject->transform());
        fence = &world.CreateGameObject("Fence", &barrier.transform());
        GameObject& prop = world.CreateGameObject("FenceProp", &barrier.transform());
        GameObject& stop = world.CreateGameObject("UnlockTarget", &barrier.transform());
        // The fence, its prop and the stop point all hang under the barrier object.
        area->areaLockInfos.push_back({fence, &prop, &stop.transform()});
        // The sites are rewarded in this order. The closing false leaves out the camera visit,
        // which keeps each unlock at the 0.8 s the celebration test reckons with.
        for (BuildType type : {BuildType::AxeHouse, BuildType::House})
            area->areaUnLockInfos.push_back({nullptr, {areaNo_, 1, type}, false});
        // Camps stand 12 apart from x = -12, so a second one is at x = 0.
        float x = -12.0f;
        for (const CampSpec& c : camps_) {
            // Each camp gets two warriors, which is where the 2 standing in the restart cases
            // comes from.
            TribeInfo info = Tribe(areaNo_, c.id, 2);
            info.isMain = c.isMain;
            Camp(info, {x, 0, 10}, 5, false, 0.1f);
            x += 12.0f;
        }
        // Comes last, once the fence, the rewarded sites and the camps are in place.
        area->Init();
        stage->stageAreaList.emplace_back(area);
    }

    StageTribe* CampOf(int id) const {
        // Looks through the world on each call, so a camp that has been destroyed gives nullptr.
        // The ids passed to the constructor have to differ.
        for (StageTribe* t : world.FindObjectsOfType<StageTribe>())
            if (t->tribeInfo.id == id) return t;
        return nullptr;
    }
    // Wipes a camp out in a battle of its own, as the chief would.
    void WipeOut(int id) {
        StageTribe* camp = CampOf(id);
        // A failure returns from this helper only; the calling test records it and goes on.
        ASSERT_NE(camp, nullptr);
        // The chief does not walk up to the camp here, so the stage's current camp is set by hand
        // before the battle starts.
        stage->stageTribe = camp;
        camp->StartBattle();
        KillAll(*camp);
    }
    StageBuild* SiteOf(BuildType type) const { return stage->GetStagBuild(areaNo_, 1, type); }

    StageArea* area = nullptr;
    // Turns false once the object is destroyed, which is how the tests see the fence go.
    Ref<GameObject> fence;

private:
    int areaNo_;
    TribeDestroyType rule_;
    WeaponType crew_;
    std::vector<CampSpec> camps_;
};

TEST(AreaConquestTest, EachKindOfAreaOpensByItsOwnRule) {
    struct Case {
        const char* what;
        TribeDestroyType rule;
        std::vector<CampSpec> camps;
        std::vector<int> order;
        // Holds the expected state after each entry of order, so both lists need the same length.
        // With the main camp second, order {1, 2} goes with {false, true}.
        std::vector<bool> openAfter;
    } cases[] = {
        {"All: the first of two camps leaves it closed", TribeDestroyType::All, {{1, false}, {2, false}}, {1, 2},
         {false, true}},
        {"Main: its main camp opens it with another standing", TribeDestroyType::Main, {{1, true}, {2, false}}, {1},
         {true}},
        {"Main: another camp first changes nothing", TribeDestroyType::Main, {{1, false}, {2, true}}, {1, 2},
         {false, true}},
        {"Main without a main camp never opens", TribeDestroyType::Main, {{1, false}, {2, false}}, {1, 2},
         {false, false}},
        {"an unknown rule never opens", static_cast<TribeDestroyType>(5), {{1, false}}, {1}, {false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ConquestWorld w(2, c.rule, c.camps);
        w.Start();
        for (size_t i = 0; i < c.order.size(); ++i) {
            w.WipeOut(c.order[i]);
            EXPECT_EQ(w.area->IsOpenArea(), c.openAfter[i]) << "after camp " << c.order[i];
            // The save is asked right after the battle with no run between, so the opening record
            // must be stored together with the opening.
            EXPECT_EQ(w.save->IsOpenTribe(2), c.openAfter[i]);
            // A camp's own kill record is stored even while its area stays closed.
            EXPECT_TRUE(w.save->IsAllKillTribe(2, c.order[i]));
        }
        // The popup is reached through static calls, so it is put away before the next case builds
        // its world.
        UIPopup_TribesConquered::SetActive(false, ConquestType::AllKill, CrewType::None);
    }
}

TEST(AreaConquestTest, TheOpeningStoresEverythingFirstThenCelebratesAndUnlocksTheSitesOneAfterAnother) {
    ConquestWorld w(1, TribeDestroyType::All, {{1, false}}, WeaponType::Spear);
    w.play->currentTutorialType = TutorialType::Main;
    w.Start();
    StageTribe* camp = w.CampOf(1);
    // Refs are taken while the warriors live, so their destruction can be seen later; plain
    // pointers would dangle.
    std::vector<Ref<Enemy>> warriors;
    for (Enemy* e : camp->Warriors()) warriors.emplace_back(e);
    w.WipeOut(1);
    // Stored before the celebration: a restart during it comes back open with its sites offered.
    EXPECT_TRUE(w.save->IsOpenTribe(1));
    EXPECT_TRUE(w.save->IsUnLockBuildingData(1, 1, BuildType::AxeHouse));
    EXPECT_TRUE(w.save->IsUnLockBuildingData(1, 1, BuildType::House));
    EXPECT_TRUE(w.save->IsFinishTutorial(TutorialType::Main)) << "conquering the first area ends the tutorial";
    EXPECT_EQ(w.play->currentTutorialType, TutorialType::None);
    EXPECT_TRUE(w.play->IsVictoryBattle) << "the chief is held for the celebration";
    EXPECT_TRUE(w.area->IsAreaUnLockRunning());

    w.Run(1.1f);
    ASSERT_TRUE(UIPopup_TribesConquered::GetActive());
    EXPECT_EQ(UIPopup_TribesConquered::GetInst()->conquestType, ConquestType::AllKill) << "the first area";
    EXPECT_EQ(UIPopup_TribesConquered::GetInst()->crewType, CrewType::None);
    EXPECT_EQ(w.chief->CharacterState(), CharacterState::Victory);
    EXPECT_TRUE(w.fence) << "the fence stands until the camera has seen it fall";

    // 1.1 + 3.5 = 4.6 s after the victory, by which time the celebration has run its course.
    w.Run(3.5f);
    EXPECT_FALSE(w.play->IsVictoryBattle);
    EXPECT_EQ(w.chief->CharacterState(), CharacterState::Idle);
    EXPECT_FALSE(w.fence) << "the fence group is gone";
    EXPECT_FALSE(w.CampOf(1)) << "the camp is gone";
    for (const Ref<Enemy>& e : warriors) EXPECT_FALSE(e) << "and its warriors";
    EXPECT_TRUE(w.area->stageTribeList.empty());

    // The sites, one at a time (0.8 s each without a camera visit).
    StageBuild* first = w.SiteOf(BuildType::AxeHouse);
    StageBuild* second = w.SiteOf(BuildType::House);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Two unlocks of 0.8 s take 1.6 s, well within the 180 frames stepped below. Looking after
    // each single frame catches the short span in which only the first site is open; a look at the
    // end would find both open and show nothing of the order.
    bool sawFirstAlone = false;
    for (int i = 0; i < 60 * 3; ++i) {
        w.Frames(1);
        if (first->StateName() == "unlocked" && second->StateName() == "locked") sawFirstAlone = true;
    }
    EXPECT_TRUE(sawFirstAlone) << "the second waits for the first";
    EXPECT_EQ(first->StateName(), "unlocked");
    EXPECT_EQ(second->StateName(), "unlocked");
    // Finished unlocks leave the stage's queue, so nothing is left waiting.
    EXPECT_TRUE(w.stage->areaUnLockInfos.empty());
}

TEST(AreaConquestTest, TheBannerAnnouncesTheCrewOfTheArea) {
    struct Case {
        int areaNo;
        WeaponType crew;
        // Where this is false, the form and the announced crew are not compared.
        bool shown;
        ConquestType form;
        CrewType announced;
    } cases[] = {
        {1, WeaponType::Spear, true, ConquestType::AllKill, CrewType::None},
        {2, WeaponType::Spear, true, ConquestType::UnLockArea, CrewType::Spear},
        {2, WeaponType::Axe, true, ConquestType::UnLockArea, CrewType::Axe},
        {3, WeaponType::Ride, true, ConquestType::UnLockArea, CrewType::Ride},
        {3, WeaponType::Fire, true, ConquestType::UnLockArea, CrewType::Fire},
        {4, WeaponType::None, false, ConquestType::AllKill, CrewType::None},
    };
    // The first area keeps its own form whatever its crew: Spear in area 1 gives AllKill with no
    // crew, while Spear in area 2 gives UnLockArea with the spear crew. Area 4 has no crew and
    // shows no banner.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "area " << c.areaNo << " " << EnumName(c.crew));
        ConquestWorld w(c.areaNo, TribeDestroyType::All, {{1, false}}, c.crew);
        w.Start();
        w.WipeOut(1);
        w.Run(1.1f);
        EXPECT_EQ(UIPopup_TribesConquered::GetActive(), c.shown);
        // The check of the instance avoids a null dereference when the banner is missing; the line
        // above has already recorded that failure.
        if (c.shown && UIPopup_TribesConquered::GetInst()) {
            EXPECT_EQ(UIPopup_TribesConquered::GetInst()->conquestType, c.form);
            EXPECT_EQ(UIPopup_TribesConquered::GetInst()->crewType, c.announced);
        }
        EXPECT_EQ(w.chief->CharacterState(), CharacterState::Victory) << "the pose comes with or without a banner";
        UIPopup_TribesConquered::SetActive(false, ConquestType::AllKill, CrewType::None);
    }
}

TEST(AreaConquestTest, ARestartRestoresTheAreaFromItsRecordsByItsOwnRule) {
    struct Case {
        const char* what;
        TribeDestroyType rule;
        std::vector<CampSpec> camps;
        // Camps whose kill records are written before the start. The stored opening is a separate
        // field, so a stop between the last kill and the opening can be played too.
        std::vector<int> wiped;
        bool openRecord;
        bool open;
        int standing; // warriors on the stage after the start
    } cases[] = {
        {"opened and stored", TribeDestroyType::All, {{1, false}, {2, false}}, {1, 2}, true, true, 0},
        {"one of two camps down: the area waits for the other", TribeDestroyType::All, {{1, false}, {2, false}},
         {1}, false, false, 2},
        {"both down, stopped before the opening was stored", TribeDestroyType::All, {{1, false}, {2, false}},
         {1, 2}, false, true, 0},
        {"its main camp down", TribeDestroyType::Main, {{1, true}, {2, false}}, {1}, false, true, 0},
        {"nothing down", TribeDestroyType::All, {{1, false}}, {}, false, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ConquestWorld w(2, c.rule, c.camps);
        // Kill records are written directly, with no battle, because Start has to find them as a
        // restart would.
        for (int id : c.wiped) w.save->SetTribeData(2, id);
        if (c.openRecord) {
            w.save->SetTribeOpenData(2);
            // A stored opening goes with the unlock records of both sites, as the live opening
            // stores them together.
            for (BuildType type : {BuildType::AxeHouse, BuildType::House}) w.save->SetUnLockBuildingData(2, 1, type);
        }
        w.Start();
        w.Frames(1);
        EXPECT_EQ(w.area->IsOpenArea(), c.open);
        // With both camps down but no stored opening, the start applies the area's rule itself and
        // stores the record that was missing.
        EXPECT_EQ(w.save->IsOpenTribe(2), c.open);
        EXPECT_EQ(static_cast<bool>(w.fence), !c.open) << "the fence";
        // Opening also clears camps that were never beaten: with only main camp 1 down, camp 2's
        // two warriors are gone as well and 0 stand. With one of two camps down under All, the
        // other's two remain.
        EXPECT_EQ(static_cast<int>(w.world.FindObjectsOfType<Enemy>().size()), c.standing);
        EXPECT_FALSE(w.area->IsAreaUnLockRunning()) << "no celebration at a start";
        for (BuildType type : {BuildType::AxeHouse, BuildType::House})
            EXPECT_EQ(w.SiteOf(type)->StateName(), c.open ? "unlocked" : "locked") << EnumName(type);
        // An open area removes its camps, so the lookup may give nothing. A beaten camp that is
        // still there, because its area waits for another, must come back as wiped out with no
        // warriors.
        for (int id : c.wiped)
            if (StageTribe* camp = w.CampOf(id)) {
                EXPECT_TRUE(camp->isAllKill);
                EXPECT_EQ(camp->TotalCount(), 0);
            }
    }
}

} // namespace
} // namespace chiefdom
