#pragma once
// An animal's attack range: after each frame's updates it tells its animal whom to go for.
#include "game/opponents/EnemyAttackRangeBase.h"

namespace chiefdom {

class Animal;

class AnimalAttackRange : public EnemyAttackRangeBase {
public:
    Ref<chiefdom::Animal> animal; // set by the animal when it is armed

    void LateUpdate() override;

    template <class V>
    void Reflect(V&) {}
};

} // namespace chiefdom
