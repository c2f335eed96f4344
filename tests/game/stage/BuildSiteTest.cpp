// Building sites on the shipped site templates: the three states restored from the records, unit payments
// stored with the wallet, completion and the first area's chain, the house's exchange, and range entry.
#include "game/stage/StageBuild.h"

#include "engine/anim/Animation.h"
#include "engine/assets/Resources.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/platform/Log.h"
#include "engine/platform/SettingsStore.h"
#include "engine/ui/Renderers.h"
#include "game/characters/Player.h"
#include "game/data/SaveTestSupport.h"
#include "game/flow/GamePlayManager.h"
#include "game/foundation/Tween.h"
#include "game/stage/BuildRange.h"
#include "game/stage/Stage.h"
#include "game/stage/StagePlayerArea.h"

#include "game/ui/UIPopup_TribesConquered.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <optional>
#include <string>

namespace chiefdom {
namespace {

// Puts shipped building sites into a small world, pays into them and checks what they show, what
// is stored and what opens next. Key names and prices a site, and Session supplies the save data,
// stage and chief around it. Records are stored and sites added before Start, because that is when
// a site takes its state from the records. The settings store outlives a Session, so Begin plays a
// restart. Completion shows at once, while the unlock that follows it needs the world to run.
BuildInfo Key(int areaNo, int id, BuildType type, PriceType price, int count) {
    BuildInfo b;
    b.areaNo = areaNo;
    b.id = id;
    b.buildType = type;
    b.buildPriceType = price;
    b.buildRequireCount = count;
    return b;
}

// One play session on a store that outlives it: a world with the save store, the play manager, a stage with
// one player area, and the chief. A restart is a new session on the same store.
class Session {
public:
    Session() {
        // Loads from the current settings store, so that store has to be installed before a
        // Session is built.
        user = &test::LoadedUserDataManager(world);
        play = &world.CreateGameObject("GamePlayManager").AddComponent<GamePlayManager>();
        GameObject& root = world.CreateGameObject("Stage");
        stage = &root.AddComponent<Stage>();
        GameObject& areaObj = world.CreateGameObject("PlayerArea_1", &root.transform());
        area = &areaObj.AddComponent<StagePlayerArea>();
        // The one player area is numbered 1, yet tests also place sites under it whose own key
        // names area 2 or 3.
        area->areaNo = 1;
        stage->stagePlayerAreaList.emplace_back(area);

        GameObject& chiefObj = world.CreateGameObject("Chief", &root.transform());
        chiefObj.tag = "Player";
        chief = &chiefObj.AddComponent<Player>();
        chiefCollider = &chiefObj.AddComponent<SphereCollider>();
        play->player = chief;
        stage->player = chief;
    }

    // A site from its shipped template, keyed and priced as given, placed under the player area.
    StageBuild& AddSite(const char* kind, const BuildInfo& info, Vector3 position = Vector3(0.0f)) {
        GameObject* g = Instantiate(Resources::Load(std::string("Prefab/Build/") + kind), &area->transform());
        EXPECT_NE(g, nullptr) << kind;
        g->transform().SetPosition(position);
        StageBuild* site = g->GetComponent<StageBuild>();
        // Replaces the template's key and price before Start, so the restore looks up the test's
        // records and asks the test's price.
        site->buildInfo = info;
        return *site;
    }

    // Registers and restores every site, as the stage does at start.
    void Start() { area->Init(); }

    void Run(float seconds) { world.Run(seconds); }

    // Owns the objects behind the pointers below, which are valid only as long as this session
    // lives.
    World world;
    UserDataManager* user = nullptr;
    GamePlayManager* play = nullptr;
    Stage* stage = nullptr;
    StagePlayerArea* area = nullptr;
    Player* chief = nullptr;
    SphereCollider* chiefCollider = nullptr;
};

// An unset reference counts as hidden, and so does an object whose parent is hidden.
bool Shown(const Ref<GameObject>& g) { return g && g->activeInHierarchy(); }
// The placeholder tells a site without a text from one whose text is empty.
std::string PanelText(const StageBuild& s) { return s.text_RequireCount ? s.text_RequireCount->text : "<none>"; }
// An empty result means there is no record, which differs from a stored 0: a site paid to the end
// keeps a remainder of 0.
std::optional<int> StoredRemain(const UserDataManager& u, const StageBuild& s) {
    auto r = u.GetBuildRemainData(s.buildInfo.buildType, s.buildInfo.areaNo, s.buildInfo.id);
    return r ? std::optional<int>(r->remainCount) : std::nullopt;
}

// What the chief's gold routine does, one coin per pass, until the wallet or the site says no: the site
// accepts the coin, then the wallet pays it, both in one payment scope.
int PayGold(UserDataManager& user, StageBuild& site, int most = 1000) {
    int paid = 0;
    // Stops at whichever comes first: the limit, an empty wallet or a refusal by the site. The
    // result is the number of coins really paid.
    while (paid < most && user.Gold() > 0) {
        auto payment = user.BeginBuildPayment();
        // The site is asked before the wallet pays, so a refused coin has not been taken and the
        // loop can leave without a commit.
        if (!site.CheckBuildGoldCount()) break;
        user.UseGold(1);
        EXPECT_TRUE(payment.Commit());
        ++paid;
    }
    return paid;
}

class BuildSiteTest : public testing::Test {
protected:
    void SetUp() override { SetSettingsStore(std::make_unique<MemorySettingsStore>()); }
    void TearDown() override {
        // The session goes before the store that its save manager works on.
        session.reset();
        SetSettingsStore(nullptr);
    }
    Session& Begin() {
        // The old world is destroyed before the new one is built; assigning alone would have both
        // alive for a moment. References from the earlier session are invalid from here on.
        session.reset();
        session = std::make_unique<Session>();
        return *session;
    }
    std::unique_ptr<Session> session;
};

TEST_F(BuildSiteTest, InitDerivesTheStateFromTheRecords) {
    struct Case {
        const char* what;
        bool unlock;     // an unlock record for (2, 1, House)
        int unlockId;    // the id stored with it: only area and kind are compared
        bool built;      // a built record for (2, 3, House)
        int remain;      // a stored remaining count, or -1
        const char* state;
        const char* panel; // the panel's text while it shows, or "" when it is hidden
    };
    const Case cases[] = {
        {"no record", false, 3, false, -1, "locked", ""},
        {"unlock record", true, 3, false, -1, "unlocked", "30"},
        {"unlock record of another id", true, 1, false, -1, "unlocked", "30"},
        {"unlock and remainder", true, 3, false, 12, "unlocked", "12"},
        {"built record", false, 3, true, 5, "built", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All cases of a test share one store, so it is emptied to keep one case's records out of
        // the next.
        Settings().DeleteAll();
        Session& s = Begin();
        if (c.unlock) s.user->SetUnLockBuildingData(2, c.unlockId, BuildType::House);
        if (c.built) s.user->SetBuildingData(2, 3, BuildType::House);
        // The built case stores a remainder of 5 as well, and still no panel may show: the built
        // record wins.
        if (c.remain >= 0) s.user->SetBuildRemainData(2, 3, BuildType::House, c.remain);
        StageBuild& site = s.AddSite("House", Key(2, 3, BuildType::House, PriceType::Gold, 30));
        s.Start();

        EXPECT_EQ(site.StateName(), c.state);
        EXPECT_EQ(site.IsBuild(), std::string(c.state) == "built");
        // The lot shows for an unlocked and a built site, the building only for a built one, and
        // the panel only while there is something left to pay.
        EXPECT_EQ(Shown(site.unLockBuild), std::string(c.state) != "locked");
        EXPECT_EQ(Shown(site.building), std::string(c.state) == "built");
        EXPECT_EQ(Shown(site.m_BuildInfo), std::string(c.panel) != "");
        if (*c.panel) {
            EXPECT_EQ(PanelText(site), c.panel);
        }
        ASSERT_NE(site.BuildRange(), nullptr);
        EXPECT_EQ(site.BuildRange()->stageBuild.get(), &site);
        // The range lives on the lot, so a locked site never takes the chief in.
        EXPECT_EQ(site.BuildRange()->gameObject().activeInHierarchy(), std::string(c.state) != "locked");
    }
}

TEST_F(BuildSiteTest, PriceThreeWithTwoGoldPaysTwoAndOneMoreAfterARestartCompletes) {
    {
        // The inner block keeps references to this first session from being used after the restart
        // destroys it.
        Session& s = Begin();
        s.user->SetUnLockBuildingData(1, 1, BuildType::Forge);
        s.user->AddGold(2, false);
        StageBuild& forge = s.AddSite("Forge", Key(1, 1, BuildType::Forge, PriceType::Gold, 3));
        s.Start();

        // A price of 3 against a wallet of 2: two coins go in, one stays owed, and the site is not
        // finished.
        EXPECT_EQ(PayGold(*s.user, forge), 2);
        EXPECT_FALSE(forge.CheckBuildGoldCount()) << "an empty wallet pays nothing";
        EXPECT_EQ(PanelText(forge), "1");
        EXPECT_EQ(StoredRemain(*s.user, forge), 1);
        EXPECT_EQ(s.user->Gold(), 0);
        EXPECT_EQ(forge.StateName(), "unlocked");
    }
    Session& s = Begin(); // the game starts again on what was stored
    EXPECT_EQ(s.user->Gold(), 0);
    StageBuild& forge = s.AddSite("Forge", Key(1, 1, BuildType::Forge, PriceType::Gold, 3));
    s.Start();
    EXPECT_EQ(PanelText(forge), "1");
    // The restore puts the stored remainder in place of the price, so a site keyed with 3 now asks
    // for 1 and counts from there.
    EXPECT_EQ(forge.buildInfo.buildRequireCount, 1);

    s.user->AddGold(5, false);
    // Five coins are on hand but the site takes the one it still needs and refuses the next, which
    // leaves 4.
    EXPECT_EQ(PayGold(*s.user, forge), 1);
    EXPECT_EQ(forge.StateName(), "built");
    EXPECT_TRUE(s.user->IsBuildingData(1, 1, BuildType::Forge));
    // The last unit stores a remainder of 0 beside the built record instead of removing the entry.
    EXPECT_EQ(StoredRemain(*s.user, forge), 0);
    EXPECT_EQ(s.user->Gold(), 4);
    EXPECT_TRUE(Shown(forge.building));
    EXPECT_FALSE(Shown(forge.m_BuildInfo));
}

TEST_F(BuildSiteTest, AskingTheSiteForACoinCountsItButLeavesTheWalletToThePayer) {
    Session& s = Begin();
    s.user->SetUnLockBuildingData(1, 1, BuildType::Forge);
    s.user->AddGold(5, false);
    StageBuild& forge = s.AddSite("Forge", Key(1, 1, BuildType::Forge, PriceType::Gold, 3));
    s.Start();

    EXPECT_TRUE(forge.CheckBuildGoldCount());
    EXPECT_EQ(s.user->Gold(), 5) << "the check takes no coin";
    // One unit of three is counted and stored, though the wallet has not paid for it.
    EXPECT_EQ(StoredRemain(*s.user, forge), 2);
    EXPECT_EQ(PanelText(forge), "2");

    // The chief's way: the site accepts, then the wallet pays; the wallet plus what the site still asks for
    // goes down by exactly one coin a unit.
    EXPECT_EQ(PayGold(*s.user, forge), 2);
    // Two units were still open, so the wallet goes from 5 to 3. The unit accepted by the direct
    // call above was never charged.
    EXPECT_EQ(s.user->Gold(), 3);
    EXPECT_EQ(StoredRemain(*s.user, forge), 0);
    EXPECT_EQ(forge.StateName(), "built");
}

// Only 1 up to the price can have come from play: payments store the built record with the last unit.
TEST_F(BuildSiteTest, AStoredRemainderOutsideOneToThePriceIsDroppedAndTheSiteStaysUnpaid) {
    struct Case {
        const char* what;
        int remain;
    };
    const Case cases[] = {{"zero without a built record", 0}, {"negative", -5}, {"the lowest int", INT_MIN},
                          {"above the price", 26}, {"the highest int", INT_MAX}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Settings().DeleteAll();
        Session& s = Begin();
        s.user->SetUnLockBuildingData(2, 1, BuildType::AxeHouse);
        s.user->SetBuildRemainData(2, 1, BuildType::AxeHouse, c.remain);
        // Read before Start, because the restore drops the record and the test needs the original
        // text to compare with the copy that is kept.
        const std::string stored = Settings().GetString("BuildRemainData");
        LogCapture log;
        StageBuild& site = s.AddSite("AxeHouse", Key(2, 1, BuildType::AxeHouse, PriceType::Meat, 25));
        s.Start();
        EXPECT_EQ(site.StateName(), "unlocked");
        EXPECT_EQ(PanelText(site), "25") << "the full price is asked";
        EXPECT_FALSE(s.user->IsBuildingData(2, 1, BuildType::AxeHouse));
        // A remainder of 0 without a built record must not pass for a finished site, or the axe
        // house would hand out its weapon unpaid.
        EXPECT_FALSE(s.user->IsGetWeapon(WeaponType::Axe));
        // The bad entry is removed, not corrected to the full price.
        EXPECT_EQ(StoredRemain(*s.user, site), std::nullopt);
        // The text as it was stored is kept under a second key, so nothing is lost by dropping the
        // entry.
        EXPECT_EQ(Settings().GetString("BuildRemainData.corrupt"), stored);
        // The quotes belong to the search, so a mention of the key with the added ending would not
        // be counted.
        EXPECT_EQ(log.Count("\"BuildRemainData\""), 1u);
        EXPECT_TRUE(log.Contains("remainCount"));
        site.Init(false); // a later restore finds nothing left to report
        EXPECT_EQ(log.Count("\"BuildRemainData\""), 1u);
    }
    // The bounds themselves are real remainders.
    for (int remain : {1, 25}) {
        Settings().DeleteAll();
        Session& s = Begin();
        s.user->SetUnLockBuildingData(2, 1, BuildType::AxeHouse);
        // For a price of 25 the limits are 1 and 25: both are taken over as they are, while 0 and
        // 26 were dropped above.
        s.user->SetBuildRemainData(2, 1, BuildType::AxeHouse, remain);
        StageBuild& site = s.AddSite("AxeHouse", Key(2, 1, BuildType::AxeHouse, PriceType::Meat, 25));
        s.Start();
        EXPECT_EQ(PanelText(site), std::to_string(remain));
        EXPECT_FALSE(Settings().HasKey("BuildRemainData.corrupt"));
    }
}

TEST_F(BuildSiteTest, PaymentsIntoAFinishedSiteOrBeyondThePriceAreRefused) {
    Session& s = Begin();
    s.user->AddGold(50, false);
    // A built record is enough for a finished site; no unlock record is stored for the forge.
    s.user->SetBuildingData(1, 1, BuildType::Forge);
    s.user->SetUnLockBuildingData(2, 1, BuildType::AxeHouse);
    StageBuild& forge = s.AddSite("Forge", Key(1, 1, BuildType::Forge, PriceType::Gold, 100));
    StageBuild& axe = s.AddSite("AxeHouse", Key(2, 1, BuildType::AxeHouse, PriceType::Meat, 2), Vector3(20, 0, 0));
    s.Start();

    EXPECT_FALSE(forge.CheckBuildGoldCount());
    EXPECT_FALSE(forge.CheckBuildMeatCount()) << "only a finished house takes meat";
    EXPECT_EQ(s.user->Gold(), 50);

    EXPECT_TRUE(axe.CheckBuildMeatCount());
    EXPECT_EQ(s.user->Gold(), 50) << "meat is carried, not banked";
    // The second piece meets the price of 2 and finishes the site, so the calls after it are
    // refused for meat and gold alike.
    EXPECT_TRUE(axe.CheckBuildMeatCount());
    EXPECT_TRUE(axe.IsBuild());
    EXPECT_FALSE(axe.CheckBuildMeatCount());
    EXPECT_FALSE(axe.CheckBuildGoldCount());
    // Counts accepted units, so the refused pieces have not raised it above the price.
    EXPECT_EQ(axe.CurrentBuildRequireCount(), 2);
    EXPECT_EQ(s.user->Gold(), 50);
}

TEST_F(BuildSiteTest, AFinishedHouseTakesEveryPieceAndAimsTheChiefAtItsThrowPoints) {
    Session& s = Begin();
    s.user->SetBuildingData(1, 1, BuildType::House);
    s.user->SetUnLockBuildingData(1, 1, BuildType::SpearHouse); // the chain is complete
    StageBuild& house = s.AddSite("House", Key(1, 1, BuildType::House, PriceType::Gold, 30), Vector3(-16, 0, 14));
    s.Start();
    ASSERT_TRUE(house.buildThrow && house.buildGoldThrow);

    // Kept for comparison, since the exchange must leave the stored remainders untouched.
    const std::string recordsBefore = Settings().GetString("BuildRemainData");
    // 200 pieces are far beyond the price of 30, which shows that a finished house has no limit of
    // that kind.
    for (int i = 0; i < 200; ++i) ASSERT_TRUE(house.CheckBuildMeatCount()) << i;
    EXPECT_EQ(house.CurrentBuildRequireCount(), 0) << "the exchange counts nothing";
    EXPECT_EQ(Settings().GetString("BuildRemainData"), recordsBefore);
    // The chief has not entered a range here, so his aim is set without TriggerEnter.
    EXPECT_EQ(s.chief->TargetThrowPos(), house.buildThrow->position());
    EXPECT_EQ(s.chief->TargetGoldThrowPos(), house.buildGoldThrow->position());
}

TEST_F(BuildSiteTest, TheRangeTakesOnlyTheChiefAndAimsHimAtThePanelOrTheBuilding) {
    Session& s = Begin();
    s.user->SetUnLockBuildingData(1, 1, BuildType::Forge);
    // The house is stored as built and its follow-up as unlocked, so the start has no chain to
    // repair and the test sees only range behaviour.
    s.user->SetBuildingData(1, 1, BuildType::House);
    s.user->SetUnLockBuildingData(1, 1, BuildType::SpearHouse);
    StageBuild& forge = s.AddSite("Forge", Key(1, 1, BuildType::Forge, PriceType::Gold, 100), Vector3(-16, 0, 30));
    StageBuild& house = s.AddSite("House", Key(1, 1, BuildType::House, PriceType::Gold, 30), Vector3(-16, 0, 14));
    s.Start();

    GameObject& crewObj = s.world.CreateGameObject("Crew");
    crewObj.tag = "Crew";
    SphereCollider& crew = crewObj.AddComponent<SphereCollider>();
    // The contact is handed to the site directly, with no physics step; the volume that forwards
    // real contacts has a test of its own.
    forge.TriggerEnter(crew);
    EXPECT_EQ(s.play->StageBuild(), nullptr);
    EXPECT_FALSE(s.chief->isEnterBuild);

    forge.TriggerEnter(*s.chiefCollider);
    EXPECT_EQ(s.play->StageBuild(), &forge);
    EXPECT_TRUE(s.chief->isEnterBuild);
    // An unfinished site draws the throws to its price panel, whereas the finished house below
    // uses its separate throw points.
    EXPECT_EQ(s.chief->TargetThrowPos(), forge.sprite_BuildPrice->transform().position());
    EXPECT_TRUE(forge.rangeTween->enabled()) << "the range marker grows";

    // Leaving a range the chief is no longer the guest of leaves his stay at the other site alone.
    house.TriggerEnter(*s.chiefCollider);
    // The chief enters the house while still inside the forge's range, as with two overlapping
    // volumes, and the last site entered sets his aim.
    EXPECT_EQ(s.chief->TargetThrowPos(), house.buildThrow->position());
    EXPECT_EQ(s.chief->TargetGoldThrowPos(), house.buildGoldThrow->position());
    forge.TriggerExit(*s.chiefCollider);
    EXPECT_EQ(s.play->StageBuild(), &house);
    EXPECT_TRUE(s.chief->isEnterBuild);

    house.TriggerExit(*s.chiefCollider);
    EXPECT_EQ(s.play->StageBuild(), nullptr);
    EXPECT_FALSE(s.chief->isEnterBuild);
    // Leaving plays the marker's tween backwards.
    EXPECT_TRUE(house.rangeTween->reverse) << "the range marker shrinks back";
}

TEST_F(BuildSiteTest, TheRangeVolumeForwardsThePhysicsContacts) {
    Session& s = Begin();
    s.user->SetUnLockBuildingData(1, 1, BuildType::Forge);
    StageBuild& forge = s.AddSite("Forge", Key(1, 1, BuildType::Forge, PriceType::Gold, 100), Vector3(-16, 0, 30));
    s.Start();
    // Starts the chief outside the range and lets physics run, so the move below counts as a new
    // contact.
    s.chief->transform().SetPosition(Vector3(0, 0, 0));
    s.Run(0.1f);
    EXPECT_EQ(s.play->StageBuild(), nullptr);

    // Placed from the range's own position with a small offset, so the test follows the template
    // if the volume is moved. The short run that follows lets physics report the contact.
    s.chief->transform().SetPosition(forge.BuildRange()->transform().position() + Vector3(0.5f, 0.5f, 0.0f));
    s.Run(0.1f);
    EXPECT_EQ(s.play->StageBuild(), &forge);
    s.chief->transform().SetPosition(Vector3(0, 0, 0));
    s.Run(0.1f);
    EXPECT_EQ(s.play->StageBuild(), nullptr);
}

TEST_F(BuildSiteTest, FinishingTheFirstAreasHouseAndSpearHouseOpensTheNextSiteWithACameraVisit) {
    Session& s = Begin();
    s.user->SetUnLockBuildingData(1, 1, BuildType::House);
    // Exactly enough for the house at 2 and the spear house at 1; the forge at 100 is only ever
    // unlocked here.
    s.user->AddGold(3, false);
    StageBuild& house = s.AddSite("House", Key(1, 1, BuildType::House, PriceType::Gold, 2), Vector3(-16, 0, 14));
    StageBuild& spear = s.AddSite("SpearHouse", Key(1, 1, BuildType::SpearHouse, PriceType::Gold, 1), Vector3(16, 0, 14));
    StageBuild& forge = s.AddSite("Forge", Key(1, 1, BuildType::Forge, PriceType::Gold, 100), Vector3(-16, 0, 30));
    s.Start();
    ASSERT_EQ(spear.StateName(), "locked");

    // An arbitrary other value, so the -0.7 found below must have been set by the completion.
    s.chief->checkBuildEnterStopTime = 3.0f;
    EXPECT_EQ(PayGold(*s.user, house), 2);
    EXPECT_EQ(house.StateName(), "built");
    EXPECT_FLOAT_EQ(s.chief->checkBuildEnterStopTime, -0.7f) << "the chief waits out the build animation";
    // The last coin fills in the follow-up at once, but its unlock record is stored only after the
    // build animation.
    EXPECT_EQ(house.areaUnLockInfo.unLockBuildInfo.buildType, BuildType::SpearHouse);
    EXPECT_EQ(house.areaUnLockInfo.unLockBuildInfo.areaNo, 1);
    EXPECT_EQ(house.areaUnLockInfo.unLockBuildInfo.id, 1);
    EXPECT_TRUE(house.areaUnLockInfo.isTargetCamera);
    ASSERT_EQ(house.areaUnLockInfos.size(), 1u);
    ASSERT_TRUE(house.buildAni && house.buildAni->IsPlaying());

    // Taken from the shipped clip, so the times below follow the animation if its length changes.
    const float clip = house.buildAni->GetClip("Build")->length;
    // The unlock is due 0.5 s after the clip. This run ends 0.2 s short of that, and the next 0.3
    // s take it 0.1 s past.
    s.Run(clip + 0.3f);
    EXPECT_FALSE(s.user->IsUnLockBuildingData(1, 1, BuildType::SpearHouse)) << "not before the animation and 0.5 s";
    s.Run(0.3f);
    EXPECT_TRUE(s.user->IsUnLockBuildingData(1, 1, BuildType::SpearHouse));
    // The record comes first and the site itself changes later, so the world needs more time
    // before the state is checked.
    s.Run(2.0f);
    EXPECT_EQ(spear.StateName(), "unlocked");
    // Offered, the first spear house shows the new-warrior banner; the unlock waits for it to play out.
    ASSERT_TRUE(UIPopup_TribesConquered::GetActive());
    EXPECT_EQ(UIPopup_TribesConquered::GetInst()->conquestType, ConquestType::NewCh);
    EXPECT_FALSE(s.stage->areaUnLockInfos.empty());
    // Runs for the banner's own length. Until it has played out the unlock stays in the stage's
    // queue, which is why the queue was still filled above.
    s.Run(UIPopup_TribesConquered::GetInst()->AniTime(ConquestType::NewCh));
    EXPECT_TRUE(s.stage->areaUnLockInfos.empty());
    EXPECT_FALSE(UIPopup_TribesConquered::GetActive());

    EXPECT_EQ(PayGold(*s.user, spear), 1);
    EXPECT_EQ(spear.StateName(), "built");
    EXPECT_TRUE(s.user->IsGetWeapon(WeaponType::Spear));
    EXPECT_EQ(spear.areaUnLockInfo.unLockBuildInfo.buildType, BuildType::Forge);
    // The house's clip length and 3 s on top leave room for the build animation, the 0.5 s wait
    // and the forge's unlock.
    s.Run(clip + 3.0f);
    EXPECT_TRUE(s.user->IsUnLockBuildingData(1, 1, BuildType::Forge));
    EXPECT_EQ(forge.StateName(), "unlocked");
}

TEST_F(BuildSiteTest, ABuiltHouseOrSpearHouseRepairsAMissingFirstAreaChainUnlockWhilePlayIsInTheFirstArea) {
    struct Case {
        const char* what;
        int areaNo;
        BuildType built;
        // The area being played, which is stored in the save and need not be the area of the built
        // site.
        int playArea;
        BuildType expectUnlocked; // None: nothing is added
    };
    const Case cases[] = {
        {"area 1 house", 1, BuildType::House, 1, BuildType::SpearHouse},
        {"area 1 spear house", 1, BuildType::SpearHouse, 1, BuildType::Forge},
        {"area 1 forge", 1, BuildType::Forge, 1, BuildType::None},
        // The rule looks at the kind of site and the area being played, not at the site's own area.
        {"a house of area 2", 2, BuildType::House, 1, BuildType::SpearHouse},
        {"a spear house of area 2", 2, BuildType::SpearHouse, 1, BuildType::Forge},
        {"area 1 house, play in area 2", 1, BuildType::House, 2, BuildType::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Settings().DeleteAll();
        Session& s = Begin();
        s.user->SetArea(c.playArea);
        // Only the built record is written, so the unlock that should have followed it is missing
        // when the sites start.
        s.user->SetBuildingData(c.areaNo, 1, c.built);
        const char* kind = c.built == BuildType::House ? "House" : c.built == BuildType::SpearHouse ? "SpearHouse" : "Forge";
        s.AddSite(kind, Key(c.areaNo, 1, c.built, PriceType::Gold, 10));
        StageBuild& spear = s.AddSite("SpearHouse", Key(1, 1, BuildType::SpearHouse, PriceType::Gold, 10), Vector3(16, 0, 0));
        StageBuild& forge = s.AddSite("Forge", Key(1, 1, BuildType::Forge, PriceType::Gold, 10), Vector3(32, 0, 0));
        s.Start();
        for (BuildType t : {BuildType::SpearHouse, BuildType::Forge}) {
            // The kind that is already built is passed over; the question is what the start adds
            // for the other one.
            if (t == c.built) continue;
            // None equals neither kind, so both have to stay without a record. For a built house
            // the spear house is added and the forge is not: the repair goes one step along the
            // chain.
            EXPECT_EQ(s.user->IsUnLockBuildingData(1, 1, t), t == c.expectUnlocked) << EnumName(t);
        }
        if (c.expectUnlocked == BuildType::SpearHouse) {
            EXPECT_EQ(spear.StateName(), "unlocked");
        }
        if (c.expectUnlocked == BuildType::Forge) {
            EXPECT_EQ(forge.StateName(), "unlocked");
        }
    }
}

TEST_F(BuildSiteTest, ARestoreDuringPlayDoesNotCountThePaidUnitsTwice) {
    Session& s = Begin();
    s.user->SetUnLockBuildingData(1, 1, BuildType::Forge);
    s.user->AddGold(10, false);
    StageBuild& forge = s.AddSite("Forge", Key(1, 1, BuildType::Forge, PriceType::Gold, 20));
    s.Start();
    // Stops after 6 of the 10 coins, so the site is restored half paid: 20 - 6 = 14 remain.
    EXPECT_EQ(PayGold(*s.user, forge, 6), 6);
    forge.Init(false); // the stage re-initialises its sites during play (unlocks, repairs)
    EXPECT_EQ(PanelText(forge), "14");
    EXPECT_EQ(PayGold(*s.user, forge), 4);
    // 14 - 4 = 10. Had the restore counted the first 6 units again, it would have asked for 8 and
    // ended at 4.
    EXPECT_EQ(StoredRemain(*s.user, forge), 10);
    EXPECT_EQ(PanelText(forge), "10");
    // Wallet plus paid stays what it was.
    EXPECT_EQ(s.user->Gold() + (20 - *StoredRemain(*s.user, forge)), 10);
}

TEST_F(BuildSiteTest, CrewHousesKnowTheirCrewAndGrantTheirWeaponWhenBuilt) {
    struct Case {
        const char* kind;
        BuildType type;
        // None marks a building without a crew; such a building must not grant a weapon either.
        CrewType crew;
        WeaponType weapon;
    };
    const Case cases[] = {
        {"SpearHouse", BuildType::SpearHouse, CrewType::Spear, WeaponType::Spear},
        {"AxeHouse", BuildType::AxeHouse, CrewType::Axe, WeaponType::Axe},
        {"RideHouse", BuildType::RideHouse, CrewType::Ride, WeaponType::Ride},
        {"House", BuildType::House, CrewType::None, WeaponType::None},
        {"Forge", BuildType::Forge, CrewType::None, WeaponType::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        Settings().DeleteAll();
        Session& s = Begin();
        s.user->SetUnLockBuildingData(3, 1, c.type);
        // A price of one piece lets a single payment finish the site.
        StageBuild& site = s.AddSite(c.kind, Key(3, 1, c.type, PriceType::Meat, 1));
        s.Start();
        // The crew is known from the start, before anything is paid.
        EXPECT_EQ(site.crewType, c.crew);
        // Unlocking alone grants nothing, so a weapon found after the payment must come from the
        // completion.
        EXPECT_TRUE(s.user->weaponSaveData().WeaponDatas.empty());
        EXPECT_TRUE(site.CheckBuildMeatCount());
        EXPECT_TRUE(site.IsBuild());
        if (c.weapon != WeaponType::None) {
            EXPECT_TRUE(s.user->IsGetWeapon(c.weapon));
        } else {
            // The whole weapon list is checked, so a house or forge that granted some other weapon
            // would fail too.
            EXPECT_TRUE(s.user->weaponSaveData().WeaponDatas.empty());
        }
    }
}

} // namespace
} // namespace chiefdom
