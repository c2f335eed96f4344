// The popup pattern on the notice popup (created on demand on the popup layer, reused while open,
// destroyed on close), the notice's message and timer, and the other popup templates.
#include "game/ui/UIPopup_Noti.h"

#include "engine/assets/Resources.h"
#include "engine/core/World.h"
#include "engine/platform/Log.h"
#include "engine/platform/SettingsStore.h"
#include "engine/time/Time.h"
#include "engine/ui/Text.h"
#include "engine/ui/UISystem.h"
#include "game/data/SaveTestSupport.h"
#include "game/flow/GamePlayManager.h"
#include "game/ui/UIManager.h"

#include <gtest/gtest.h>

namespace chiefdom {
namespace {

constexpr float kFrame = 1.0f / 60.0f;

// Save data and canvas come before the managers, since UIManager finds its layers on the canvas.
// One test stops the clock, so timeScale, which is global, is set on both sides of a test.
class PopupTest : public testing::Test {
protected:
    void SetUp() override {
        Time::timeScale = 1.0f;
        SetSettingsStore(std::make_unique<MemorySettingsStore>());
        test::LoadedUserDataManager(world);
        // ClickPath addresses objects from the root down, so the name "UI" is the first part of
        // the button path used below.
        Instantiate(Resources::Load("Prefab/UI/Canvas"))->name = "UI"; // as the scene names it
        ui = &world.CreateGameObject("UIManager").AddComponent<UIManager>();
        play = &world.CreateGameObject("GamePlayManager").AddComponent<GamePlayManager>();
    }
    void TearDown() override {
        Time::timeScale = 1.0f;
        SetSettingsStore(nullptr);
    }
    void Run(float seconds) { world.Run(seconds, kFrame); }
    static bool Visible(const Ref<GameObject>& g) { return g && g->activeInHierarchy(); }
    const NotiPopup& Entry(UIPopup_Noti& p, NotiType type) {
        for (const NotiPopup& e : p.notiList)
            if (e.NotiType == type) return e;
        static NotiPopup none;
        return none;
    }
    // This counts the objects in the world and not what GetInst reports, so a second popup or one
    // not yet removed is seen too.
    size_t PopupCount() const { return world.FindObjectsOfType<UIPopup_Noti>(true).size(); }

    World world;
    UIManager* ui = nullptr;
    GamePlayManager* play = nullptr;
};

TEST_F(PopupTest, APopupIsCreatedOnDemandOnThePopupLayerAndReusedWhileOpen) {
    EXPECT_FALSE(UIPopup_Noti::GetActive());
    EXPECT_EQ(UIPopup_Noti::GetInst(), nullptr);
    UIPopup_Noti::SetActive(true, NotiType::AllKillEnemy);
    UIPopup_Noti* popup = UIPopup_Noti::GetInst();
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(UIPopup_Noti::GetActive());
    EXPECT_EQ(popup->gameObject().name, "UIPopup_Noti");
    EXPECT_EQ(popup->transform().parent(), ui->TrPopup());
    EXPECT_EQ(popup->transform().localPosition(), Vector3(0.0f));
    EXPECT_EQ(popup->transform().localScale(), Vector3(1.0f));

    UIPopup_Noti::SetActive(true, NotiType::Desc);
    EXPECT_EQ(UIPopup_Noti::GetInst(), popup);
    EXPECT_EQ(PopupCount(), 1u);
    EXPECT_EQ(popup->notiType, NotiType::Desc);
}

TEST_F(PopupTest, ClosingDestroysThePopupAndTheNextRequestMakesANewOne) {
    UIPopup_Noti::SetActive(true, NotiType::AllKillEnemy);
    Run(0.1f);
    UIPopup_Noti::Inst()->Close_OnClick();
    EXPECT_FALSE(UIPopup_Noti::GetActive());
    EXPECT_EQ(UIPopup_Noti::GetInst(), nullptr);
    // Close_OnClick unregisters the popup at once, but the object goes away only as frames pass,
    // so the count is taken after a short run.
    Run(0.1f);
    EXPECT_EQ(PopupCount(), 0u);

    UIPopup_Noti::SetActive(true, NotiType::AllKillEnemy);
    EXPECT_TRUE(UIPopup_Noti::GetActive());
    UIPopup_Noti::SetActive(false, NotiType::None);
    UIPopup_Noti::SetActive(true, NotiType::Desc); // in the same frame: a fresh popup, not the dying one
    Run(0.1f);
    EXPECT_EQ(PopupCount(), 1u);
    EXPECT_EQ(UIPopup_Noti::GetInst()->notiType, NotiType::Desc);
}

TEST_F(PopupTest, TheRequestedMessageShowsForShowTimeThenThePopupRemovesItself) {
    UIPopup_Noti::SetActive(true, NotiType::AllKillEnemy);
    UIPopup_Noti* popup = UIPopup_Noti::GetInst();
    const float showTime = popup->showTime;
    world.Step(kFrame);
    EXPECT_TRUE(Visible(Entry(*popup, NotiType::AllKillEnemy).noti));
    EXPECT_FALSE(Visible(Entry(*popup, NotiType::Desc).noti));
    // Counted from the request, the popup is checked about 0.2 s before showTime, where it still
    // stands, and about 0.2 s after it, where it has closed itself.
    Run(showTime - 0.2f);
    EXPECT_TRUE(UIPopup_Noti::GetActive());
    Run(0.4f);
    EXPECT_FALSE(UIPopup_Noti::GetActive());
    Run(0.1f);
    EXPECT_EQ(PopupCount(), 0u);
}

TEST_F(PopupTest, TheDescriptionNoticeShowsThePlayManagersText) {
    // The text must be set before the popup's first frame, in which it is copied to the label.
    play->NotiDesc = "Follow the arrow";
    UIPopup_Noti::SetActive(true, NotiType::Desc);
    world.Step(kFrame);
    UIPopup_Noti* popup = UIPopup_Noti::GetInst();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->text_Desc->text, "Follow the arrow");
    EXPECT_TRUE(Visible(Entry(*popup, NotiType::Desc).noti));
}

TEST_F(PopupTest, ALaterRequestChangesOnlyTheTypeNotTheMessageOrTheTimer) {
    UIPopup_Noti::SetActive(true, NotiType::AllKillEnemy);
    UIPopup_Noti* popup = UIPopup_Noti::GetInst();
    world.Step(kFrame);
    Run(popup->showTime - 0.5f);
    // The first frame has already picked the message and started the timer, so the new type comes
    // too late for both. The popup is gone 0.2 s after the first showTime, though the second
    // request is only 0.7 s old.
    UIPopup_Noti::SetActive(true, NotiType::Desc);
    EXPECT_TRUE(Visible(Entry(*popup, NotiType::AllKillEnemy).noti));
    EXPECT_FALSE(Visible(Entry(*popup, NotiType::Desc).noti));
    Run(0.7f);
    EXPECT_FALSE(UIPopup_Noti::GetActive());
}

TEST_F(PopupTest, ATypeWithoutAnEntryShowsAnEmptyPopupThatStaysUntilClosed) {
    play->NotiDesc = "hint";
    // CarryFull has no entry in notiList, so no message appears and no timer closes the popup. The
    // description label is filled all the same.
    UIPopup_Noti::SetActive(true, NotiType::CarryFull);
    UIPopup_Noti* popup = UIPopup_Noti::GetInst();
    Run(popup->showTime + 2.0f);
    EXPECT_TRUE(UIPopup_Noti::GetActive());
    for (const NotiPopup& e : popup->notiList) EXPECT_FALSE(Visible(e.noti));
    EXPECT_EQ(popup->text_Desc->text, "hint");
    UIPopup_Noti::SetActive(false, NotiType::None);
    EXPECT_FALSE(UIPopup_Noti::GetActive());
}

TEST_F(PopupTest, WithTheGamePausedTheNoticeStaysUntilClosedByHand) {
    UIPopup_Noti::SetActive(true, NotiType::AllKillEnemy);
    // The timer runs on scaled time, so ten seconds of steps do not move it. A click does not
    // depend on that and still closes the popup.
    Time::timeScale = 0.0f;
    Run(10.0f);
    EXPECT_TRUE(UIPopup_Noti::GetActive());
    ASSERT_TRUE(ClickPath(world, "UI/Canvas/Popup/PopupRoot/UIPopup_Noti/Panel/Btn_Close"));
    EXPECT_FALSE(UIPopup_Noti::GetActive());
}

TEST_F(PopupTest, ADisabledPopupIsStillTheOneThatExists) {
    UIPopup_Noti::SetActive(true, NotiType::AllKillEnemy);
    UIPopup_Noti* popup = UIPopup_Noti::GetInst();
    UIPopup_Noti::SetEnable(false);
    EXPECT_EQ(UIPopup_Noti::GetInst(), nullptr); // unregistered while disabled
    // Inst also finds a popup that is disabled, whereas GetInst reports just the registered one.
    // If it missed it, a second popup would be made and the count below would be 2.
    EXPECT_EQ(UIPopup_Noti::Inst(), popup);
    UIPopup_Noti::SetEnable(true);
    EXPECT_EQ(UIPopup_Noti::GetInst(), popup);
    EXPECT_EQ(PopupCount(), 1u);
}

TEST_F(PopupTest, ThePopupTemplatesOfTheOtherScreensLoadCleanly) {
    for (const char* name : {"UIPopup_Forge", "UIPopup_Revival", "UIPopup_TribesConquered"}) {
        LogCapture capture;
        // The capture is in place before the template loads, so errors from creating it are
        // caught. Each popup is closed again before the next one is made.
        GameObject* g = detail::CreatePopupObject(name);
        ASSERT_NE(g, nullptr) << name;
        EXPECT_EQ(g->name, name);
        EXPECT_EQ(g->transform().parent(), ui->TrPopup()) << name;
        for (const LogLine& line : capture.lines()) EXPECT_NE(line.level, LogLevel::Error) << name << ": " << line.text;
        detail::ClosePopupObject(*g);
    }
}

} // namespace
} // namespace chiefdom
