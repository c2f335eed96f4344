#pragma once
// A dinosaur's attack range: each frame it tells its dinosaur whom to go for (a crew member before the chief),
// also during a tribe battle.
#include "game/opponents/EnemyAttackRangeBase.h"

namespace chiefdom {

class Dino;

class DinoAttackRange : public EnemyAttackRangeBase {
public:
    Ref<chiefdom::Dino> dino; // set by the dinosaur at its set-up

    void Init(chiefdom::Dino* _dino) { dino = _dino; }

    void Update() override;

    template <class V>
    void Reflect(V&) {}
};

} // namespace chiefdom
