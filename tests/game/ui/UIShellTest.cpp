// The interface shell on the shipped canvas: the layers through start-up and play, the loading
// screens, the wallet counters (jumping and rolling), the icon pool and its split of payouts, the
// notices and their timings, and the camera switch.
#include "game/ui/UIGlobal.h"
#include "game/ui/UIManager.h"
#include "game/ui/UIPopup.h"

#include "engine/assets/Resources.h"
#include "engine/core/World.h"
#include "engine/platform/Log.h"
#include "engine/platform/SettingsStore.h"
#include "engine/time/Time.h"
#include "engine/ui/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/UISystem.h"
#include "game/data/SaveTestSupport.h"
#include "game/flow/GameManager.h"
#include "game/foundation/RollingNumber.h"
#include "game/ui/UILobby.h"
#include "game/ui/UI_DropItem.h"

#include <gtest/gtest.h>

#include <numeric>

namespace chiefdom {
namespace {

constexpr float kFrame = 1.0f / 60.0f;

// The canvas has to exist before UIManager, which looks for its layers there, and UIManager before
// GameManager, whose creation puts up a screen. Tests then act on the wallet in save or on ui and
// read the result from global.
class UIShellTest : public testing::Test {
protected:
    void SetUp() override {
        Time::timeScale = 1.0f;
        SetSettingsStore(std::make_unique<MemorySettingsStore>());
        save = &test::LoadedUserDataManager(world);
        LogCapture capture;
        ui_root = Instantiate(Resources::Load("Prefab/UI/Canvas"));
        ASSERT_NE(ui_root, nullptr);
        ui = &world.CreateGameObject("UIManager").AddComponent<UIManager>();
        // The game manager's creation hook puts up the start-up screen, as at boot.
        world.CreateGameObject("GameManager").AddComponent<GameManager>();
        for (const LogLine& line : capture.lines()) EXPECT_NE(line.level, LogLevel::Error) << line.text;
        global = ui->GlobalUI();
        ASSERT_NE(global, nullptr);
    }
    void TearDown() override { SetSettingsStore(nullptr); }

    bool Shown(const char* path) const {
        // The path starts below the canvas template's root. One that does not exist counts as not
        // shown, and an active object under a hidden layer does too.
        GameObject* g = ui_root->transform().Find(path) ? &ui_root->transform().Find(path)->gameObject() : nullptr;
        return g && g->activeInHierarchy();
    }
    std::string GoldText() const { return global->text_GoldAmount->text; }
    std::string TeethText() const { return global->text_TeethAmount->text; }
    void Run(float seconds) { world.Run(seconds, kFrame); }
    // These three calls are the way from start-up to play: the counters are filled, the start-up
    // screen closes, and the Play and Global layers replace the lobby.
    void ToPlay() {
        ui->InitUI();
        ui->ShowInitLoading(false);
        ui->StartPlay();
    }

    World world;
    UserDataManager* save = nullptr;
    GameObject* ui_root = nullptr;
    UIManager* ui = nullptr;
    UIGlobal* global = nullptr;
};

TEST_F(UIShellTest, TheManagerFindsItsLayersOnTheCanvas) {
    EXPECT_NE(ui->Canvas(), nullptr);
    EXPECT_NE(ui->Camera(), nullptr);
    EXPECT_NE(ui->CanvasOverlay(), nullptr);
    EXPECT_NE(ui->LobbyUI(), nullptr);
    EXPECT_NE(ui->PopupUI(), nullptr);
    ASSERT_NE(ui->TrPopup(), nullptr);
    EXPECT_EQ(ui->TrPopup()->gameObject().name, "PopupRoot");
    EXPECT_EQ(ui->Canvas()->worldCamera.get(), ui->Camera());
    EXPECT_EQ(ui->GetResoltuion(), Vector2(1080, 1920));
}

TEST_F(UIShellTest, LayersFollowStartUpStageLoadAndPlay) {
    // Start-up: every layer hidden, the start-up screen up.
    EXPECT_FALSE(Shown("Canvas/Lobby"));
    EXPECT_FALSE(Shown("Canvas/Play"));
    EXPECT_FALSE(Shown("Canvas/Global"));
    EXPECT_TRUE(Shown("Canvas/Popup/InitLoading"));
    EXPECT_FALSE(Shown("Canvas/Popup/Loading"));

    save->AddGold(120, false);
    save->AddTeeth(7, false);
    // InitUI fills the counters from the wallet although the Global layer is still hidden, so the
    // numbers are ready before play begins.
    ui->InitUI();
    EXPECT_TRUE(Shown("Canvas/Lobby"));
    EXPECT_FALSE(Shown("Canvas/Play"));
    EXPECT_FALSE(Shown("Canvas/Global"));
    EXPECT_EQ(GoldText(), "120");
    EXPECT_EQ(TeethText(), "7");

    ui->ShowInitLoading(false);
    ui->StartPlay();
    EXPECT_FALSE(Shown("Canvas/Popup/InitLoading"));
    EXPECT_FALSE(Shown("Canvas/Lobby"));
    EXPECT_TRUE(Shown("Canvas/Play"));
    EXPECT_TRUE(Shown("Canvas/Global"));
    // The pool holds 30 icons at the start of play, and dropItemBase has the same number of
    // children.
    EXPECT_EQ(global->dropItemList.size(), 30u);
    EXPECT_EQ(global->dropItemBase->children().size(), 30u);
}

TEST_F(UIShellTest, TheTravelScreenReplacesTheStartUpScreenAndBothClose) {
    ui->ShowLoading(true);
    EXPECT_TRUE(Shown("Canvas/Popup/Loading"));
    EXPECT_FALSE(Shown("Canvas/Popup/InitLoading"));
    // Closing the travel screen does not bring back the start-up screen it replaced.
    ui->ShowLoading(false);
    EXPECT_FALSE(Shown("Canvas/Popup/Loading"));
    EXPECT_FALSE(Shown("Canvas/Popup/InitLoading"));
}

TEST_F(UIShellTest, GainsJumpTheCountersAndSpendingRollsThem) {
    ToPlay();
    save->AddGold(500, true);
    EXPECT_EQ(GoldText(), "500");
    save->AddTeeth(40, true);
    EXPECT_EQ(TeethText(), "40");

    save->UseGold(200);
    EXPECT_EQ(GoldText(), "500"); // rolls from the number shown
    Run(0.25f);
    // A quarter of a second in, the roll from 500 to 300 must be strictly between its ends; one
    // more second is enough to finish it.
    const int midway = std::stoi(GoldText());
    EXPECT_LT(midway, 500);
    EXPECT_GT(midway, 300);
    Run(1.0f);
    EXPECT_EQ(GoldText(), "300");

    save->UseTeeth(15);
    Run(1.0f);
    EXPECT_EQ(TeethText(), "25");
}

TEST_F(UIShellTest, ACounterWithoutARollingNumberChangesAtOnce) {
    ToPlay();
    save->AddGold(50, true);
    // The component must be gone at once, because UseGold follows in the same frame. The check
    // comes without a Run, so 50 - 20 = 30 has to appear immediately.
    world.DestroyImmediate(*global->text_GoldAmount->GetComponent<RollingNumber>());
    save->UseGold(20);
    EXPECT_EQ(GoldText(), "30");
}

TEST_F(UIShellTest, PayoutsSplitIntoIconsThatAddUpToTheAmount) {
    struct Case {
        int amount;
        std::vector<int> shares;
    };
    // The first share takes what the equal ones leave over: 31 is 11 + 10 x 2, and 100 is 16 + 12
    // x 7. An amount of 5 still gives five icons, four of them worth nothing, and 0 gives none.
    const std::vector<Case> cases = {
        {0, {}},
        {5, {5, 0, 0, 0, 0}},
        {30, std::vector<int>(10, 3)},
        {31, {11, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2}},
        {100, {16, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7}},
    };
    for (const Case& c : cases) EXPECT_EQ(UIGlobal::SplitDropAmount(c.amount), c.shares) << c.amount;
    // The sum must hold whatever the division leaves over, since the shares are what the icons
    // credit and a lost remainder would shrink the payout.
    for (int amount = 1; amount <= 400; ++amount) {
        const std::vector<int> s = UIGlobal::SplitDropAmount(amount);
        EXPECT_EQ(std::accumulate(s.begin(), s.end(), 0), amount) << amount;
    }
    EXPECT_TRUE(UIGlobal::SplitDropAmount(-3).empty());
}

TEST_F(UIShellTest, FlyingIconsCreditTheWalletOnArrivalAndReturnToThePool) {
    ToPlay();
    global->GetDropItem(ItemType::Gold, 5, {0, 0, 0}, true);
    // Five icons leave the pool for an amount of 5, the worthless ones included, so 25 remain.
    // After landing they come back and the pool is full again.
    EXPECT_EQ(global->dropItemList.size(), 25u);
    EXPECT_EQ(save->Gold(), 0); // nothing until the icons land
    Run(2.0f);
    EXPECT_EQ(save->Gold(), 5);
    EXPECT_EQ(GoldText(), "5");
    EXPECT_EQ(global->dropItemList.size(), 30u);

    global->GetDropItem(ItemType::Teeth, 100, {0, 0, 0}, true);
    Run(2.5f);
    EXPECT_EQ(save->Teeth(), 100);
    EXPECT_EQ(TeethText(), "100");
}

TEST_F(UIShellTest, AnEmptyPoolGrowsSoNoPayoutIsDropped) {
    ToPlay();
    // A payout of 100 takes 13 icons, so three take 39 from a pool of 30 and nine more are made.
    // Those stay in the pool after landing, which is why it ends at 39.
    for (int i = 0; i < 3; ++i) global->GetDropItem(ItemType::Gold, 100, {0, 0, 0}, true); // 39 icons
    EXPECT_TRUE(global->dropItemList.empty());
    Run(3.0f);
    EXPECT_EQ(save->Gold(), 300);
    EXPECT_EQ(global->dropItemList.size(), 39u);
}

TEST_F(UIShellTest, ASpendingIconRunsItsFinishOnArrivalAndCreditsNothing) {
    ToPlay();
    save->AddGold(10, true);
    int finished = 0;
    // The spending flight only reports back: the wallet keeps its 10, so paying is left to the
    // caller. The lambda holds finished by reference, which works because the flight ends within
    // this test.
    global->SetUseItem(ItemType::Gold, 1, {0, 0, 5}, [&] { ++finished; });
    EXPECT_EQ(finished, 0);
    Run(1.5f);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(save->Gold(), 10);
    EXPECT_EQ(global->dropItemList.size(), 30u);
}

TEST_F(UIShellTest, RepeatedGoldNoticesKeepOneThatHidesTwoSecondsAfterTheFirst) {
    ToPlay();
    GameObject* notice = global->goldNotEnough.get();
    ASSERT_NE(notice, nullptr);
    EXPECT_FALSE(notice->activeSelf());
    global->ShowGoldNotEnough();
    EXPECT_TRUE(notice->activeSelf());
    Run(1.0f);
    global->ShowGoldNotEnough(); // ignored: no new hide is scheduled
    // This is 2.1 s after the first notice but only 1.1 s after the second, so the hide seen here
    // belongs to the first.
    Run(1.1f);
    EXPECT_FALSE(notice->activeSelf());
    Run(2.0f);
    EXPECT_FALSE(notice->activeSelf());

    global->ShowTeethNotEnough();
    EXPECT_TRUE(global->teethNotEnough->activeSelf());
    Run(2.1f);
    EXPECT_FALSE(global->teethNotEnough->activeSelf());
}

TEST_F(UIShellTest, AServiceNoticeShownAgainRestartsItsTime) {
    ToPlay();
    struct Case {
        const char* what;
        void (UIGlobal::*show)();
        Ref<GameObject> UIGlobal::*notice;
    };
    const Case cases[] = {
        {"ads failed", &UIGlobal::ShowAdsFail, &UIGlobal::notifyAdsFail},
        {"no internet", &UIGlobal::ShowInternetFail, &UIGlobal::notifyInternetFail},
        {"not enough gold", &UIGlobal::ShowNotEnoughGold, &UIGlobal::notifyNotEnoughGold},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Through a local pointer: GCC 12's UBSan checks a member-pointer call on a member of `this` against the
        // wrong address (a false "misaligned address" report in the asan run).
        UIGlobal* shell = global;
        GameObject* notice = (shell->*c.notice).get();
        ASSERT_NE(notice, nullptr);
        (shell->*c.show)();
        // Counted from the first show, the second comes at 2.0 s and moves the hide from 2.5 s to
        // 4.5 s. The checks fall at 2.6 s and 4.4 s, still up, and at 4.6 s, gone.
        Run(2.0f);
        (shell->*c.show)();
        Run(0.6f); // past the first show's 2.5 s
        EXPECT_TRUE(notice->activeSelf()) << "the earlier hide does not cut the new show short";
        Run(1.8f); // 2.4 s after the second show
        EXPECT_TRUE(notice->activeSelf());
        Run(0.2f);
        EXPECT_FALSE(notice->activeSelf()) << "2.5 s after the last show";
    }
}

TEST_F(UIShellTest, TheInterstitialCoverFollowsTheAdScheduler) {
    ToPlay();
    EXPECT_FALSE(global->AdsInterLoading()->activeSelf());
    ui->ActiveCoffeeBreak(true);
    EXPECT_TRUE(global->AdsInterLoading()->activeSelf());
    ui->ActiveCoffeeBreak(false);
    EXPECT_FALSE(global->AdsInterLoading()->activeSelf());
}

TEST_F(UIShellTest, UIOnOffSwitchesTheInterfaceCameraBetweenNothingAndTheUILayer) {
    Camera* cam = ui->Camera();
    ASSERT_NE(cam, nullptr);
    ui->UIOnOff();
    EXPECT_FALSE(ui->IsUIOn());
    // The 1 is unsigned because a signed one would be shifted into its sign bit; the cast then
    // gives the negative int to compare with cullingMask. Switched on again, the mask has bit 5
    // alone, the value 32.
    EXPECT_EQ(cam->cullingMask, static_cast<int>(1u << 31)); // no layer is named "Nothing"
    ui->UIOnOff();
    EXPECT_TRUE(ui->IsUIOn());
    EXPECT_EQ(cam->cullingMask, 1 << 5);
}

TEST_F(UIShellTest, TheCountersAreBigAndInTheTopCorners) {
    ToPlay();
    // Layout is brought up to date first, as the positions read below depend on it.
    RefreshUI(world);
    const RectTransform* gold = global->goldIcon->GetComponent<RectTransform>();
    const RectTransform* teeth = global->teethIcon->GetComponent<RectTransform>();
    const Canvas* canvas = ui->Canvas();
    ASSERT_TRUE(gold && teeth && canvas);
    const Vector2 size = canvas->GetComponent<RectTransform>()->rect().size();
    const Vector2 goldAt = Vector2(canvas->transform().InverseTransformPoint(gold->transform().position()));
    const Vector2 teethAt = Vector2(canvas->transform().InverseTransformPoint(teeth->transform().position()));
    // The limits treat the canvas's origin as its centre, with negative x to the left and positive
    // y up. On a 1080 by 1920 canvas, gold must lie beyond x = -270 and above y = 672, and teeth
    // mirror it at x = 270.
    EXPECT_LT(goldAt.x, -size.x * 0.25f);
    EXPECT_GT(goldAt.y, size.y * 0.35f);
    EXPECT_GT(teethAt.x, size.x * 0.25f);
    EXPECT_GT(teethAt.y, size.y * 0.35f);
    EXPECT_GE(global->text_GoldAmount->fontSize, 64);
    EXPECT_GE(global->text_TeethAmount->fontSize, 64);
}

TEST_F(UIShellTest, TheStartUpScreenHasARoundRadialFill) {
    Transform* screen = ui_root->transform().Find("Canvas/Popup/InitLoading");
    ASSERT_NE(screen, nullptr);
    bool radial = false;
    // One image that meets both conditions is enough; a radial fill method counts only on an image
    // whose type is Filled.
    for (Image* image : screen->gameObject().GetComponentsInChildren<Image>(true))
        radial = radial || (image->type == ImageType::Filled && image->fillMethod == FillMethod::Radial360);
    EXPECT_TRUE(radial);
}

} // namespace
} // namespace chiefdom
