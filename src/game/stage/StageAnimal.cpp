#include "game/stage/StageAnimal.h"

#include "engine/assets/Serialize.h"
#include "engine/ui/Renderers.h"
#include "game/opponents/Animal.h"
#include "game/stage/StageEnemy.h"

namespace chiefdom {

CHIEFDOM_COMPONENT(StageAnimal);

void StageAnimal::Awake() {
    if (MeshRenderer* mesh = GetComponent<MeshRenderer>()) mesh->SetEnabled(false);
}

void StageAnimal::Init() {
    // An animal marker needs only its template; its level may be anything.
    GameObject* copy = PlaceCreature(*this, animalInfo.animal);
    if (!copy) return;
    if (Animal* animal = copy->GetComponent<Animal>()) animal->Init(animalInfo);
}

} // namespace chiefdom
