#include "game/ui/TargetWarning.h"

#include "engine/assets/Serialize.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"

namespace chiefdom {

CHIEFDOM_COMPONENT(TargetWarning);

void TargetWarning::On(Transform* _target) {
    if (!target) target = _target;
}

void TargetWarning::Off() { gameObject().SetActive(false); }

void TargetWarning::LateUpdate() {
    // A destroyed anchor leaves the marker where it last was.
    if (Transform* anchor = target.get()) transform().SetPosition(anchor->position());
}

} // namespace chiefdom
