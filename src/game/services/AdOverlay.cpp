/*
 * Copies the state of the showing ad onto the panel's widgets once a frame and hands clicks back
 * to the ad service. It keeps no ad state of its own, so the service stays the one place that
 * decides when an ad ends.
 */
#include "game/services/AdOverlay.h"

#include "engine/assets/Serialize.h"
#include "engine/platform/AdMediation.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"

#include <fmt/format.h>

#include <cmath>

namespace chiefdom {

CHIEFDOM_COMPONENT(AdOverlay);
CHIEFDOM_CLICK_HANDLER(AdOverlay, Close_OnClick);
CHIEFDOM_CLICK_HANDLER(AdOverlay, Click_OnClick);

void AdOverlay::LateUpdate() {
    const std::optional<ShowingAd> ad = Ads().Showing();
    GameObject* p = panel.get();
    if (p && p->activeSelf() != ad.has_value()) p->SetActive(ad.has_value());
    if (!ad) return;
    if (Text* t = text_Network.get()) t->text = ad->networkName;
    // Rounds up, so 4.2 seconds left reads "5" and the last fraction still reads "1", not "0".
    if (Text* t = text_Countdown.get())
        t->text = ad->secondsRemaining > 0.0f ? fmt::format("{}", static_cast<int>(std::ceil(ad->secondsRemaining)))
                                              : std::string();
    if (GameObject* r = obj_Reward.get(); r && r->activeSelf() != ad->rewardGranted) r->SetActive(ad->rewardGranted);
    if (Button* b = button_Close.get()) {
        // A close button that does nothing reads as broken: it only appears once the ad may be closed.
        b->interactable = ad->closeAllowed;
        if (b->gameObject().activeSelf() != ad->closeAllowed) b->gameObject().SetActive(ad->closeAllowed);
    }
}

void AdOverlay::Close_OnClick() {
    // The service may refuse to close; the panel then stays up. On success it is hidden at once,
    // without waiting for the next LateUpdate.
    if (!Ads().CloseShowingAd()) return;
    if (GameObject* p = panel.get()) p->SetActive(false);
}

void AdOverlay::Click_OnClick() {
    Ads().ClickShowingAd();
}

} // namespace chiefdom
