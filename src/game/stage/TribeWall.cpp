/*
 * Shows a notice when the player touches the trigger, then keeps isShowNoti false until the
 * CheckTime routine has counted the cool-down.
 */
#include "game/stage/TribeWall.h"

#include "engine/assets/Serialize.h"
#include "engine/physics/Collider.h"
#include "game/data/UserDataManager.h"
#include "game/opponents/OpponentSupport.h"
#include "game/ui/UIPopup_Noti.h"

namespace chiefdom {

CHIEFDOM_COMPONENT(TribeWall);

void TribeWall::OnTriggerEnter(Collider& other) {
    // A contact while another notice is up returns before the flag is cleared, so it does not
    // start the cool-down.
    if (!other.CompareTag("Player") || !isShowNoti || UIPopup_Noti::GetActive()) return;
    isShowNoti = false;
    StopRoutine(checkTimeCo);
    checkTimeCo = StartRoutine(CheckTime());
    UserDataManager* save = UserDataManager::instance();
    const bool tutorialDone = save && save->IsFinishTutorial(TutorialType::Main);
    UIPopup_Noti::SetActive(true, tutorialDone ? NotiType::AllKillEnemy : NotiType::Desc);
}

Routine TribeWall::CheckTime() {
    co_await opponents::CountOver(kCoolDown);
    isShowNoti = true;
    checkTimeCo = {};
}

} // namespace chiefdom
