/*
 * Forwards a projectile's damage from a hit zone to its bound creature; a zone with no owner set
 * takes the hit without effect.
 */
#include "game/characters/AttackBoneInfo.h"

#include "engine/assets/Serialize.h"
#include "game/opponents/Animal.h"
#include "game/opponents/Dino.h"

namespace chiefdom {

CHIEFDOM_COMPONENT(AttackBoneInfo);

void AttackBoneInfo::TakeDamage(float damage, GameObject* bullet) {
    if (chiefdom::Dino* owner = dino.get()) {
        owner->TakeDamage(damage, bullet);
        return;
    }
    if (chiefdom::Animal* owner = animal.get()) owner->TakeDamage(damage, bullet);
}

} // namespace chiefdom
