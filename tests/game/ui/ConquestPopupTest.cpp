// The conquest banner on its shipped template: the clip of each form and its length, the crew's icon, a
// request while it is up, closing, and the banner closing itself once its clip has played out.
#include "game/ui/UIPopup_TribesConquered.h"

#include "engine/anim/Animation.h"
#include "engine/assets/Resources.h"
#include "engine/core/World.h"
#include "engine/platform/SettingsStore.h"
#include "engine/time/Time.h"
#include "engine/ui/Image.h"
#include "game/data/ResourcesManager.h"
#include "game/data/SaveTestSupport.h"
#include "game/ui/UIManager.h"

#include <gtest/gtest.h>

namespace chiefdom {
namespace {

// Opens the conquest banner through its static calls on the shipped canvas and follows the
// animation it plays. A request creates the popup, the first frame starts the clip of its form,
// and the popup closes by request or when that clip has run out. A second request during play
// changes the stored form and crew but not the running clip. Tests therefore step a frame before
// they look at the animation, and another before they expect a closed popup to be gone.
constexpr float kFrame = 1.0f / 60.0f;

class ConquestPopupTest : public testing::Test {
protected:
    void SetUp() override {
        Time::timeScale = 1.0f;
        // Settings are kept in memory and in place before the user data loads, so a run does not
        // depend on what the machine has stored.
        SetSettingsStore(std::make_unique<MemorySettingsStore>());
        test::LoadedUserDataManager(world);
        Instantiate(Resources::Load("Prefab/UI/Canvas"))->name = "UI";
        ui = &world.CreateGameObject("UIManager").AddComponent<UIManager>();
        // If the prefab cannot be instantiated the catalogue stays null, and the icon comparison
        // below is skipped.
        if (GameObject* managers = Instantiate(Resources::Load("Managers/ResourcesManager")))
            catalogue = managers->GetComponent<ResourcesManager>();
    }
    void TearDown() override {
        // The banner is closed while the world still exists, since the fixture's members are
        // destroyed after TearDown. Time scale and settings store are global and would otherwise
        // carry over into the next test.
        UIPopup_TribesConquered::SetActive(false, ConquestType::AllKill, CrewType::None);
        Time::timeScale = 1.0f;
        SetSettingsStore(nullptr);
    }
    void Run(float seconds) { world.Run(seconds, kFrame); }
    size_t Count() const { return world.FindObjectsOfType<UIPopup_TribesConquered>(true).size(); }

    World world;
    UIManager* ui = nullptr;
    ResourcesManager* catalogue = nullptr;
};

TEST_F(ConquestPopupTest, EachFormPlaysItsClipAndShowsTheCrewItAnnounces) {
    struct Case {
        ConquestType form;
        CrewType crew;
        const char* clip;
    } cases[] = {
        {ConquestType::AllKill, CrewType::None, "UI_TRivesConquered_Only"},
        {ConquestType::UnLockArea, CrewType::Axe, "UI_TRivesConquered"},
        {ConquestType::UnLockArea, CrewType::Ride, "UI_TRivesConquered"},
        {ConquestType::NewCh, CrewType::Spear, "UI_TRivesConquered_NewWarrior"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clip);
        UIPopup_TribesConquered::SetActive(true, c.form, c.crew);
        UIPopup_TribesConquered* popup = UIPopup_TribesConquered::GetInst();
        ASSERT_NE(popup, nullptr);
        EXPECT_EQ(popup->gameObject().name, "UIPopup_TribesConquered");
        EXPECT_EQ(popup->transform().parent(), ui->TrPopup());
        world.Step(kFrame); // it plays its form when it first becomes active
        ASSERT_TRUE(popup->ani);
        EXPECT_EQ(popup->ani->currentClipName(), c.clip);
        EXPECT_TRUE(popup->ani->IsPlaying());
        // AllKill is asked for in each case, though most cases show another form, to prove that
        // the argument does not choose the length.
        EXPECT_FLOAT_EQ(popup->AniTime(ConquestType::AllKill), popup->ani->GetClip(c.clip)->length)
            << "the length of the form it shows, whatever is asked";
        if (c.crew != CrewType::None && catalogue) {
            // The crew is announced with its level 1 icon, whichever form shows it.
            EXPECT_EQ(popup->icon_Crew->sprite, catalogue->GetCrewLevelIcon(c.crew, 1));
        }
        UIPopup_TribesConquered::SetActive(false, c.form, c.crew);
        EXPECT_FALSE(UIPopup_TribesConquered::GetActive());
        // GetActive turns false at once, but the object itself is checked after a frame, when its
        // destruction has taken effect.
        world.Step(kFrame);
        EXPECT_EQ(Count(), 0u);
    }
}

TEST_F(ConquestPopupTest, ARequestWhileItIsUpChangesTheFormButPlaysNothingNew) {
    UIPopup_TribesConquered::SetActive(true, ConquestType::NewCh, CrewType::Spear);
    Run(0.5f);
    UIPopup_TribesConquered* popup = UIPopup_TribesConquered::GetInst();
    ASSERT_NE(popup, nullptr);
    // The clip is about half a second in. Had the second request restarted it, one frame later its
    // time would be near 0.017 s and so below this value.
    const float playedFor = popup->ani->time();
    UIPopup_TribesConquered::SetActive(true, ConquestType::UnLockArea, CrewType::Axe);
    EXPECT_EQ(UIPopup_TribesConquered::GetInst(), popup);
    EXPECT_EQ(Count(), 1u);
    EXPECT_EQ(popup->conquestType, ConquestType::UnLockArea);
    EXPECT_EQ(popup->crewType, CrewType::Axe);
    world.Step(kFrame);
    EXPECT_EQ(popup->ani->currentClipName(), "UI_TRivesConquered_NewWarrior");
    EXPECT_GT(popup->ani->time(), playedFor);
}

TEST_F(ConquestPopupTest, TheBannerClosesItselfWhenItsClipHasPlayedOut) {
    UIPopup_TribesConquered::SetActive(true, ConquestType::NewCh, CrewType::Spear);
    world.Step(kFrame);
    const float length = UIPopup_TribesConquered::GetInst()->AniTime(ConquestType::NewCh);
    // Guards the run below: a clip this long leaves more than 0.3 s after the 0.2 s are taken off,
    // so the banner is really seen open before it closes.
    ASSERT_GT(length, 0.5f);
    Run(length - 0.2f);
    EXPECT_TRUE(UIPopup_TribesConquered::GetActive());
    // The two runs add up to the length plus 0.2 s: still up shortly before the end of the clip,
    // gone shortly after it.
    Run(0.4f);
    EXPECT_FALSE(UIPopup_TribesConquered::GetActive()) << "a banner left up would swallow the next one";
    UIPopup_TribesConquered::SetActive(true, ConquestType::UnLockArea, CrewType::Axe);
    world.Step(kFrame);
    EXPECT_EQ(UIPopup_TribesConquered::GetInst()->ani->currentClipName(), "UI_TRivesConquered")
        << "the next conquest shows its own form";
}

TEST_F(ConquestPopupTest, AFormWithoutAClipHasNoLength) {
    // 7 names none of the forms used here, so there is no clip name for it. The popup still opens,
    // but its length is 0 and nothing plays.
    EXPECT_EQ(UIPopup_TribesConquered::ClipName(static_cast<ConquestType>(7)), "");
    UIPopup_TribesConquered::SetActive(true, static_cast<ConquestType>(7), CrewType::None);
    world.Step(kFrame);
    UIPopup_TribesConquered* popup = UIPopup_TribesConquered::GetInst();
    ASSERT_NE(popup, nullptr);
    EXPECT_FLOAT_EQ(popup->AniTime(ConquestType::AllKill), 0.0f);
    EXPECT_FALSE(popup->ani->IsPlaying());
}

} // namespace
} // namespace chiefdom
