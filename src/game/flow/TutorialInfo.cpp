#include "game/flow/TutorialInfo.h"

#include "engine/assets/Serialize.h"
#include "game/flow/GamePlayManager.h"
#include "game/flow/StageManager.h"
#include "game/stage/Stage.h"

namespace chiefdom {

CHIEFDOM_COMPONENT(TutorialInfo);
CHIEFDOM_COMPONENT(TutorialInfo_A);

void TutorialInfo::StartTutorial() {
    for (const Ref<GameObject>& prop : tutoInfo.props)
        if (GameObject* g = prop.get()) g->SetActive(true);
}

void TutorialInfo::OnUnLock() {
    for (const Ref<GameObject>& prop : tutoInfo.clearOpenProps)
        if (GameObject* g = prop.get()) g->SetActive(false);
    Stage* stage = GetComponentInParent<Stage>();
    if (!stage && StageManager::IsInstance()) stage = StageManager::instance()->CurrentStage();
    if (stage) stage->OnPathScan();
}

void TutorialInfo_A::StartTutorial() {
    TutorialInfo::StartTutorial();
    // Needs TutorialManager::TutorialInfo_A (registration with the tutorial manager).
    if (GamePlayManager* gp = GamePlayManager::instance()) {
        gp->NotiDesc = desc;
        gp->currentTutorialType = TutorialType::Main;
    }
    // Needs Player::SetState (the chief lies at playerStartTr), and the tutorial's crew, animals and
    // opening routine (SetCrew, AddAnimal, NextStep_A), which come with the tutorial itself.
}

} // namespace chiefdom
