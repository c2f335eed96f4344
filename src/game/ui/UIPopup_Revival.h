#pragma once
// The revival popup, opened two seconds after the chief fell: the meat he carries, a button that revives
// him where he fell through a rewarded ad (full health, meat and crew kept, an interrupted battle resumed),
// and a close button that sends him back to his base camp without his meat and crew. An ad that is not
// available or is not watched to its end revives nobody: the popup stays open with a message saying so.
#include "engine/core/Ref.h"
#include "engine/time/Routine.h"
#include "game/ui/UIPopup.h"

namespace chiefdom {

class Button;
class Text;

class UIPopup_Revival : public UIPopupBase<UIPopup_Revival> {
public:
    // The revival is carried out this long after the ad granted it.
    static constexpr float kRevivalDelay = 0.1f;

    Ref<Text> text_KeepCount;   // the number of meat pieces the chief carries
    Ref<Button> btn_Revival;    // locked while an ad is up
    Ref<Button> btn_Close;      // locked while an ad is up
    Ref<GameObject> adsNotDone; // the message after an ad that was not watched to its end
    float noticeTime = 2.5f;    // how long that message stays (seconds of game time)

    template <class V>
    void Reflect(V& v) {
        v("text_KeepCount", text_KeepCount);
        v("btn_Revival", btn_Revival);
        v("btn_Close", btn_Close);
        v("adsNotDone", adsNotDone);
        v("noticeTime", noticeTime);
    }

    // With true the popup opens (if none is open) with the "revival" cue; with false it closes.
    static void SetActive(bool bActive);

    // The meat count, from the chief's stack.
    void Initialize();
    // Asks for a rewarded ad; the answer revives the chief or says why not.
    void Revival_OnClick();
    // No revival: the chief goes back to his base camp without meat and crew.
    void Close_OnClick();
    // Schedules the revival and the popup's closing.
    void OnRevival();
    // An ad was asked for and has not answered yet.
    bool IsWaitingAd() const { return waitingAd_; }

    void Start() override;

private:
    void OnAdResult(bool rewarded, bool answeredAtOnce);
    void LockButtons(bool locked);
    Routine HideNotice();

    bool initialized_ = false;
    bool waitingAd_ = false;
    bool revived_ = false; // granted: nothing more to press
    RoutineHandle noticeCo_;
};

} // namespace chiefdom
