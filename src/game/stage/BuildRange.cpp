/*
 * Hands trigger contacts to the owning site without looking at the collider, so telling the chief
 * from others is left to StageBuild.
 */
#include "game/stage/BuildRange.h"

#include "engine/assets/Serialize.h"
#include "game/stage/StageBuild.h"

namespace chiefdom {

CHIEFDOM_COMPONENT(BuildRange);

void BuildRange::Init(chiefdom::StageBuild* _stageBuild) { stageBuild = _stageBuild; }

void BuildRange::OnTriggerEnter(Collider& other) {
    // With no site set, the contact is dropped.
    if (chiefdom::StageBuild* owner = stageBuild.get()) owner->TriggerEnter(other);
}

void BuildRange::OnTriggerExit(Collider& other) {
    if (chiefdom::StageBuild* owner = stageBuild.get()) owner->TriggerExit(other);
}

} // namespace chiefdom
