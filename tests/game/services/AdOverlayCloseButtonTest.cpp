// The ad overlay's close button on the shipped template: one button, shown only once the ad may be closed, on a
// panel that hides whatever the game shows underneath (the break cover has a close button of its own).
#include "game/services/AdOverlay.h"

#include "engine/assets/Resources.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "game/flow/GameManager.h"
#include "game/services/AdManager.h"
#include "game/services/ServiceTestSupport.h"

#include <gtest/gtest.h>

#include <optional>

namespace chiefdom {
namespace {

// Drives the shipped ad manager in a live world and reads its close button while ads come and go.
// SetUp loads the manager and lets the simulated network get ads ready; a test then brings an ad
// up, either by zeroing the interval or by asking for a reward, and steps the world before
// looking. The button is compared with closeAllowed on the ad that Ads() reports, so the overlay
// is judged against the service's own state.
class AdOverlayCloseButtonTest : public testing::Test {
protected:
    void SetUp() override {
        test::ResetServices();
        world->CreateGameObject("GameManager").AddComponent<GameManager>();
        GameObject* root = Instantiate(Resources::Load("Managers/AdManager"));
        ASSERT_NE(root, nullptr);
        ad = root->GetComponent<AdManager>();
        overlay = root->GetComponentInChildren<AdOverlay>();
        ASSERT_TRUE(ad && overlay && overlay->panel && overlay->button_Close);
        ad->Load(nullptr);
        // One second covers the immediate initialisation and the 0.5 s load latency of QuickAds,
        // so ads can be ready before a test asks for one.
        world->Run(1.0f);
    }
    void TearDown() override {
        // The world goes first, so its objects are destroyed while the process-wide services are
        // still installed.
        world.reset();
        test::ClearServices();
    }
    GameObject& Close() { return overlay->button_Close->gameObject(); }
    // Every button in the overlay that is on screen now.
    int ShownButtons() {
        int n = 0;
        // The bool adds 0 or 1. activeInHierarchy is also false under a hidden parent, so a hidden
        // panel gives 0.
        for (Button* b : overlay->panel->GetComponentsInChildren<Button>()) n += b->gameObject().activeInHierarchy();
        return n;
    }

    std::unique_ptr<World> world = std::make_unique<World>();
    AdManager* ad = nullptr;
    AdOverlay* overlay = nullptr;
};

TEST_F(AdOverlayCloseButtonTest, AnInterstitialShowsItsCloseButtonOnlyOnceTheCountdownHasEnded) {
    EXPECT_FALSE(Close().activeSelf()) << "the template starts without a close button on screen";
    ad->m_interval = 0.0f;
    ad->EnableAds = true;
    world->Run(0.5f);
    ASSERT_TRUE(Ads().Showing());
    ASSERT_FALSE(Ads().Showing()->closeAllowed);
    EXPECT_TRUE(overlay->panel->activeSelf());
    EXPECT_FALSE(Close().activeInHierarchy()) << "a close button that cannot close is shown";
    EXPECT_FALSE(ClickButton(*overlay->button_Close));

    // At most 0.5 s of the 5 s interstitial has passed, so this run takes it past its countdown.
    // The ad stays up until it is closed.
    world->Run(5.0f);
    ASSERT_TRUE(Ads().Showing());
    ASSERT_TRUE(Ads().Showing()->closeAllowed);
    EXPECT_TRUE(Close().activeInHierarchy());
    EXPECT_TRUE(overlay->button_Close->IsInteractable());
    ASSERT_TRUE(ClickButton(*overlay->button_Close));
    world->Run(0.2f);
    EXPECT_FALSE(Ads().Showing());
    EXPECT_FALSE(overlay->panel->activeSelf());

    // The next interstitial hides it again for its own countdown.
    world->Run(2.0f); // the next one loads
    ad->m_interval = 0.0f;
    world->Run(0.5f);
    ASSERT_TRUE(Ads().Showing());
    ASSERT_FALSE(Ads().Showing()->closeAllowed);
    // The first ad left the button active, so this fails if the overlay relies on the template's
    // hidden start and does not hide it again.
    EXPECT_FALSE(Close().activeInHierarchy());
}

TEST_F(AdOverlayCloseButtonTest, ARewardedAdMayBeClosedAtOnceSoItsCloseButtonIsThereFromTheStart) {
    std::optional<bool> result;
    ad->ShowReward(AdsType::Revival, [&](bool r) { result = r; });
    world->Run(0.1f);
    ASSERT_TRUE(Ads().Showing());
    ASSERT_TRUE(Ads().Showing()->closeAllowed);
    EXPECT_TRUE(Close().activeInHierarchy());
    EXPECT_EQ(ShownButtons(), 2) << "the ad itself and one close button";
    ASSERT_TRUE(ClickButton(*overlay->button_Close));
    world->Run(0.2f);
    // Comparing with a filled optional also fails when the callback never ran and left the result
    // empty.
    EXPECT_EQ(result, std::optional<bool>(false)) << "closed before the reward";
}

TEST_F(AdOverlayCloseButtonTest, ThePanelIsOpaqueSoNothingUnderneathShowsThrough) {
    Image* panel = overlay->panel->GetComponent<Image>();
    ASSERT_NE(panel, nullptr);
    EXPECT_FLOAT_EQ(panel->color.a, 1.0f);
    EXPECT_TRUE(panel->raycastTarget) << "taps must not reach the game under the ad";
}

} // namespace
} // namespace chiefdom
