#include "game/characters/AttackBoneInfo.h"

#include "engine/assets/Serialize.h"

namespace chiefdom {

CHIEFDOM_COMPONENT(AttackBoneInfo);

void AttackBoneInfo::TakeDamage(float damage, GameObject* bullet) {
    (void)damage;
    (void)bullet;
    if (dino) {
        // Needs Dino::TakeDamage(damage, bullet).
        return;
    }
    if (animal) {
        // Needs Animal::TakeDamage(damage, bullet).
        return;
    }
}

} // namespace chiefdom
