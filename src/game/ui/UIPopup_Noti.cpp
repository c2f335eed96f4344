/*
 * Shows one message chosen by type, with a description taken from GamePlayManager, and closes the
 * popup after a set time. SetActive stores the requested type on the popup, and Start then reads
 * it, so the type has to be set before Start runs. The timer and the close button both end in
 * SetActive(false).
 */
#include "game/ui/UIPopup_Noti.h"

#include "engine/assets/Serialize.h"
#include "engine/core/GameObject.h"
#include "engine/time/Time.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "game/flow/GamePlayManager.h"

namespace chiefdom {

CHIEFDOM_COMPONENT(UIPopup_Noti);
CHIEFDOM_CLICK_HANDLER(UIPopup_Noti, Close_OnClick);

void UIPopup_Noti::SetActive(bool bActive, chiefdom::NotiType _notiType) {
    if (!bActive) {
        ClosePopup();
        return;
    }
    // A popup that is already up keeps its message and its timer; only the requested type changes.
    if (UIPopup_Noti* popup = Inst()) popup->notiType = _notiType;
}

void UIPopup_Noti::Start() {
    if (Text* desc = text_Desc.get()) {
        GamePlayManager* gp = GamePlayManager::instance();
        desc->text = gp ? gp->NotiDesc : std::string();
    }
    // Every message is hidden first, so the one Initialize switches on is the only one visible.
    for (NotiPopup& entry : notiList)
        if (GameObject* g = entry.noti.get()) g->SetActive(false);
    Initialize();
}

void UIPopup_Noti::Initialize() {
    for (NotiPopup& entry : notiList) {
        if (entry.NotiType != notiType) continue;
        if (GameObject* g = entry.noti.get()) g->SetActive(true);
        StopRoutine(notiOffCo_);
        notiOffCo_ = StartRoutine(NotiOff());
        return;
    }
}

Routine UIPopup_Noti::NotiOff() {
    float shown = 0.0f;
    // With showTime 2 and frames of 0.5 s, shown reaches 2.0 after four frames and still passes
    // the test, so the popup closes after the fifth.
    while (shown <= showTime) {
        co_await NextFrame{};
        shown += Time::deltaTime;
    }
    notiOffCo_ = {};
    SetActive(false, chiefdom::NotiType::None);
}

void UIPopup_Noti::Close_OnClick() { SetActive(false, chiefdom::NotiType::None); }

} // namespace chiefdom
