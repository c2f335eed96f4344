#include "game/flow/TutorialManager.h"

#include "engine/assets/Serialize.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"

namespace chiefdom {

CHIEFDOM_COMPONENT(TutorialManager);

void TutorialManager::Start() {
    // A target handed over before the first frame keeps its arrow.
    if (GameObject* g = arrow.get()) g->SetActive(targetArrow.get() != nullptr);
}

void TutorialManager::SetTargetArrow(Transform* target) {
    targetArrow = target;
    if (GameObject* g = arrow.get()) g->SetActive(target != nullptr);
    PlaceArrow();
}

bool TutorialManager::IsArrowShown() const {
    const GameObject* g = arrow.get();
    return g && g->activeInHierarchy();
}

void TutorialManager::Update() {
    if (targetArrow) {
        PlaceArrow();
        return;
    }
    // The target went away (destroyed with its stage): the arrow has nothing to point at.
    if (GameObject* g = arrow.get(); g && g->activeSelf()) g->SetActive(false);
}

void TutorialManager::PlaceArrow() {
    Transform* target = targetArrow.get();
    GameObject* g = arrow.get();
    if (!target || !g) return;
    g->transform().SetPosition(target->position() + Vector3(0.0f, arrowHeight, 0.0f));
}

} // namespace chiefdom
