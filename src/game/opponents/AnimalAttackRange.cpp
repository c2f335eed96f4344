/*
 * Feeds an animal its target after the frame's updates: the inherited selection picks one and a
 * callback passes it to the animal, unless the animal is absent, has no AI or is dead.
 */
#include "game/opponents/AnimalAttackRange.h"

#include "engine/assets/Serialize.h"
#include "game/flow/StageManager.h"
#include "game/opponents/Animal.h"
#include "game/opponents/AnimalAi.h"
#include "game/stage/Stage.h"

namespace chiefdom {

CHIEFDOM_COMPONENT(AnimalAttackRange);

void AnimalAttackRange::LateUpdate() {
    Animal* owner = animal.get();
    if (!owner || !owner->animalAi || owner->animalAi->IsDie) return;
    // The callback looks the animal up again when it runs.
    Ref<Animal> self = owner;
    SelectTarget(
        [self](Transform* target) {
            if (Animal* a = self.get()) a->SetAttackTarget(target);
        },
        [] {
            // During a tribe battle animals keep their last decision.
            Stage* stage = StageManager::IsInstance() ? StageManager::instance()->CurrentStage() : nullptr;
            return stage && stage->IsTribeBattle;
        });
}

} // namespace chiefdom
