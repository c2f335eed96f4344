// The authored ad manager: its template loads with the defaults, and its overlay shows the local network's ad
// with the countdown and a close button that works only once the ad may be closed.
#include "game/services/AdOverlay.h"

#include "engine/assets/Resources.h"
#include "engine/platform/Log.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "game/flow/GameManager.h"
#include "game/services/AdManager.h"
#include "game/services/ServiceTestSupport.h"

#include <gtest/gtest.h>

namespace chiefdom {
namespace {

// Reads the shipped manager templates, then follows a rewarded ad and an interstitial through the
// overlay. The world is built with the fixture, before SetUp resets the services, but objects are
// added to it only in the test bodies. Each check of the overlay follows a run of the world, whose
// length is weighed against the 10 s and 5 s ads of QuickAds.
class AdOverlayTest : public testing::Test {
protected:
    void SetUp() override { test::ResetServices(); }
    void TearDown() override {
        world.reset();
        test::ClearServices();
    }
    std::unique_ptr<World> world = std::make_unique<World>();
};

TEST_F(AdOverlayTest, TheTemplateCarriesTheAuthoredDefaultsAndAnOverlayReadyToShow) {
    // Capturing starts before the load, so errors logged while the template is read or
    // instantiated are seen. Warnings do not fail the test.
    LogCapture log;
    GameObject* root = Instantiate(Resources::Load("Managers/AdManager"));
    ASSERT_NE(root, nullptr);
    for (const LogLine& l : log.lines()) EXPECT_NE(l.level, LogLevel::Error) << l.text;
    AdManager* ad = root->GetComponent<AdManager>();
    ASSERT_NE(ad, nullptr);
    EXPECT_FLOAT_EQ(ad->m_adsInterval, 30.0f);
    EXPECT_FLOAT_EQ(ad->m_adsPartnerInterval, 120.0f);
    EXPECT_FLOAT_EQ(ad->m_coffeeBreakTime, 2.0f);
    EXPECT_TRUE(ad->m_sdkKey.empty()) << "no credential is authored";
    AdOverlay* overlay = root->GetComponentInChildren<AdOverlay>();
    ASSERT_NE(overlay, nullptr);
    // Stops here if the template leaves one of these references unset, before the panel is
    // dereferenced.
    ASSERT_TRUE(overlay->panel && overlay->text_Countdown && overlay->text_Network && overlay->button_Close &&
                overlay->obj_Reward);
    EXPECT_FALSE(overlay->panel->activeSelf());

    GameObject* gm = Instantiate(Resources::Load("Managers/GameManager"));
    ASSERT_NE(gm, nullptr);
    EXPECT_FLOAT_EQ(gm->GetComponent<GameManager>()->adsInitTimeout, 10.0f);
    EXPECT_NE(Instantiate(Resources::Load("Managers/Analytics")), nullptr);
}

TEST_F(AdOverlayTest, TheOverlayMirrorsTheAdOnScreenAndClosesThroughItsButton) {
    world->CreateGameObject("GameManager").AddComponent<GameManager>();
    GameObject* root = Instantiate(Resources::Load("Managers/AdManager"));
    AdManager* ad = root->GetComponent<AdManager>();
    AdOverlay* overlay = root->GetComponentInChildren<AdOverlay>();
    ad->Load(nullptr);
    world->Run(1.0f);

    std::optional<bool> result;
    ad->ShowReward(AdsType::Revival, [&](bool r) { result = r; });
    world->Run(0.5f);
    EXPECT_TRUE(overlay->panel->activeSelf());
    EXPECT_EQ(overlay->text_Network->text, "LocalNet");
    // About 9.5 s of the 10 s ad remain and the text reads 10, not 9: the rest is not cut down to
    // whole seconds.
    EXPECT_EQ(overlay->text_Countdown->text, "10");
    EXPECT_FALSE(overlay->obj_Reward->activeSelf());

    // 0.5 + 9.7 = 10.2 s, just past the 10 s after which the reward is earned.
    world->Run(9.7f);
    EXPECT_EQ(overlay->text_Countdown->text, "");
    EXPECT_TRUE(overlay->obj_Reward->activeSelf());
    ASSERT_TRUE(ClickButton(*overlay->button_Close));
    // No step lies between the click and this check, so the click itself has to hide the panel.
    // The reward callback is given a short run before it is looked for.
    EXPECT_FALSE(overlay->panel->activeSelf());
    world->Run(0.2f);
    ASSERT_TRUE(result);
    EXPECT_TRUE(*result);

    // An interstitial's close button waits for its countdown.
    ad->m_interval = 0.0f;
    ad->EnableAds = true;
    world->Run(0.5f);
    ASSERT_TRUE(Ads().Showing());
    EXPECT_FALSE(ClickButton(*overlay->button_Close));
    // With the half second above, this passes the interstitial's 5 s, so the same click that was
    // refused is now taken.
    world->Run(5.0f);
    EXPECT_TRUE(ClickButton(*overlay->button_Close));
    world->Run(0.2f);
    EXPECT_FALSE(Ads().Showing());
    EXPECT_TRUE(ad->EnableAds);
}

} // namespace
} // namespace chiefdom
