/*
 * Hands trigger contacts to the camp held in stageTribe, which is set by Init or by authored data,
 * and drops them while that reference is empty.
 */
#include "game/stage/TribeRange.h"

#include "engine/assets/Serialize.h"
#include "game/stage/StageTribe.h"

namespace chiefdom {

CHIEFDOM_COMPONENT(TribeRange);

void TribeRange::Init(chiefdom::StageTribe* _stageTribe) { stageTribe = _stageTribe; }

void TribeRange::OnTriggerEnter(Collider& other) {
    if (chiefdom::StageTribe* owner = stageTribe.get()) owner->TriggerEnter(other);
}

void TribeRange::OnTriggerExit(Collider& other) {
    if (chiefdom::StageTribe* owner = stageTribe.get()) owner->TriggerExit(other);
}

} // namespace chiefdom
