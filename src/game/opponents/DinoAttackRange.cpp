/*
 * Each frame it hands a living dinosaur the target SelectTarget picks; the callback holds a Ref,
 * so a dinosaur already gone is skipped.
 */
#include "game/opponents/DinoAttackRange.h"

#include "engine/assets/Serialize.h"
#include "game/opponents/Dino.h"

namespace chiefdom {

CHIEFDOM_COMPONENT(DinoAttackRange);

void DinoAttackRange::Update() {
    chiefdom::Dino* owner = dino.get();
    if (!owner || owner->IsDie()) return;
    Ref<chiefdom::Dino> self = owner;
    SelectTarget([self](Transform* target) {
        if (chiefdom::Dino* d = self.get()) d->SetAttackTarget(target);
    });
}

} // namespace chiefdom
