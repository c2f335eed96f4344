/*
 * Offers a fallen chief a revival in return for a rewarded ad, or sends him home when the popup is
 * closed by its button. A press on the revival button asks AdManager, whose answer reaches
 * OnAdResult: a reward leads to OnRevival and, after a short delay, to the stage, while a refusal
 * unlocks the buttons and shows a message. The flags waitingAd_ and revived_ block both buttons'
 * handlers while an answer or a granted revival is pending.
 */
#include "game/ui/UIPopup_Revival.h"

#include "engine/assets/Serialize.h"
#include "engine/core/GameObject.h"
#include "engine/platform/Audio.h"
#include "engine/platform/Log.h"
#include "engine/time/Time.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "game/characters/Player.h"
#include "game/flow/GameManager.h"
#include "game/flow/GamePlayManager.h"
#include "game/flow/StageManager.h"
#include "game/services/AdManager.h"
#include "game/stage/Stage.h"
#include "game/ui/UIGlobal.h"
#include "game/ui/UIManager.h"

#include <fmt/format.h>

#include <memory>

namespace chiefdom {

CHIEFDOM_COMPONENT(UIPopup_Revival);
CHIEFDOM_CLICK_HANDLER(UIPopup_Revival, Revival_OnClick);
CHIEFDOM_CLICK_HANDLER(UIPopup_Revival, Close_OnClick);

namespace {

Player* Chief() { return GamePlayManager::IsInstance() ? GamePlayManager::instance()->Player() : nullptr; }

Stage* LiveStage() { return StageManager::IsInstance() ? StageManager::instance()->CurrentStage() : nullptr; }

// Only a fallen chief is revived or sent home.
bool ChiefIsDown() {
    const Player* chief = Chief();
    return chief && chief->IsDie;
}

} // namespace

void UIPopup_Revival::SetActive(bool bActive) {
    if (!bActive) {
        ClosePopup();
        return;
    }
    // Read before Inst(), which creates a missing popup; asked afterwards, it could no longer tell
    // a fresh opening from a repeated call, and the cue depends on that.
    const bool opening = !GetActive();
    UIPopup_Revival* popup = Inst();
    if (!popup) return;
    // Filled in the frame it opens, so no frame shows the template's placeholder count.
    if (!popup->initialized_ && popup->gameObject().activeInHierarchy()) popup->Initialize();
    if (opening) PlayCue("revival");
}

void UIPopup_Revival::Start() {
    // Fills the popup only if SetActive did not, as when its object was not yet active in the
    // hierarchy.
    if (!initialized_) Initialize();
}

void UIPopup_Revival::Initialize() {
    initialized_ = true;
    const Player* chief = Chief();
    if (Text* count = text_KeepCount.get())
        count->text = fmt::format("{0}", chief ? chief->MeatList().size() : size_t{0});
    if (GameObject* notice = adsNotDone.get()) notice->SetActive(false);
}

void UIPopup_Revival::Revival_OnClick() {
    if (waitingAd_ || revived_) return;
    AdManager* ads = AdManager::IsInstance() ? AdManager::instance() : nullptr;
    if (!ads) {
        // Without an ad manager the press is treated like an immediate refusal, so the player gets
        // the same "no ad" message.
        OnAdResult(false, true);
        return;
    }
    waitingAd_ = true;
    LockButtons(true);
    // The answer comes at once when no ad is loaded, later when one was shown.
    auto asking = std::make_shared<bool>(true);
    // The callback may run long after this function returned, so it checks a Ref to the popup
    // instead of using `this`, and shares the flag through a shared_ptr.
    Ref<UIPopup_Revival> self = this;
    ads->ShowReward(AdsType::Revival, [self, asking](bool rewarded) {
        // A popup closed meanwhile grants nothing.
        if (UIPopup_Revival* popup = self.get()) popup->OnAdResult(rewarded, *asking);
    });
    *asking = false;
}

void UIPopup_Revival::OnAdResult(bool rewarded, bool answeredAtOnce) {
    waitingAd_ = false;
    if (rewarded) {
        OnRevival();
        return;
    }
    // Reached only without a reward, so both buttons work again and the player can retry or close.
    // A granted ad returns earlier and keeps them locked through OnRevival.
    LockButtons(false);
    if (answeredAtOnce) {
        Log("Revival: no rewarded ad is available; the chief stays down");
        if (UIGlobal* overlay = UIManager::IsInstance() ? UIManager::instance()->GlobalUI() : nullptr)
            overlay->ShowAdsFail();
        return;
    }
    Log("Revival: the rewarded ad ended without its reward; the chief stays down");
    if (GameObject* notice = adsNotDone.get()) {
        notice->SetActive(true);
        // A second refused ad restarts the notice's time; otherwise the earlier routine would hide
        // it too soon.
        StopRoutine(noticeCo_);
        noticeCo_ = StartRoutine(HideNotice());
    }
}

Routine UIPopup_Revival::HideNotice() {
    float shown = 0.0f;
    while (shown <= noticeTime) {
        co_await NextFrame{};
        shown += Time::deltaTime;
    }
    if (GameObject* notice = adsNotDone.get()) notice->SetActive(false);
    noticeCo_ = {};
}

void UIPopup_Revival::OnRevival() {
    // Set before the delay starts, so a press on the close button in that interval cannot send the
    // chief home after the ad was granted.
    revived_ = true;
    LockButtons(true);
    Ref<UIPopup_Revival> self = this;
    GameManager* game = GameManager::IsInstance() ? GameManager::instance() : nullptr;
    auto revive = [self] {
        if (!self) return;
        // Checked again because the chief's state may have changed during the delay. The popup
        // closes either way.
        if (ChiefIsDown())
            if (Stage* stage = LiveStage()) stage->OnRevival();
        SetActive(false);
    };
    if (game) game->Delay(kRevivalDelay, revive);
    else revive();
}

void UIPopup_Revival::Close_OnClick() {
    if (waitingAd_ || revived_) return;
    if (ChiefIsDown())
        if (Stage* stage = LiveStage()) stage->OnNotRevival();
    SetActive(false);
}

void UIPopup_Revival::LockButtons(bool locked) {
    for (const Ref<Button>& button : {btn_Revival, btn_Close})
        if (Button* b = button.get()) b->interactable = !locked;
}

} // namespace chiefdom
