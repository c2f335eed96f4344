/*
 * Hides the marker's own mesh, then on Init places the authored template through PlaceCreature,
 * the step shared with the enemy marker, and passes the record to the copy's Dino component.
 */
#include "game/stage/StageDino.h"

#include "engine/assets/Serialize.h"
#include "engine/ui/Renderers.h"
#include "game/opponents/Dino.h"
#include "game/stage/StageEnemy.h"

namespace chiefdom {

CHIEFDOM_COMPONENT(StageDino);

void StageDino::Awake() {
    if (MeshRenderer* mesh = GetComponent<MeshRenderer>()) mesh->SetEnabled(false);
}

void StageDino::Init() {
    if (!dinoInfo.dino || dinoInfo.level <= 0) return;
    GameObject* copy = PlaceCreature(*this, dinoInfo.dino);
    if (!copy) return;
    if (Dino* dino = copy->GetComponent<Dino>()) dino->Init(dinoInfo);
}

} // namespace chiefdom
