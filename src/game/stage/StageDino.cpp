#include "game/stage/StageDino.h"

#include "engine/assets/Serialize.h"
#include "engine/ui/Renderers.h"
#include "game/stage/StageEnemy.h"

namespace chiefdom {

CHIEFDOM_COMPONENT(StageDino);

void StageDino::Awake() {
    if (MeshRenderer* mesh = GetComponent<MeshRenderer>()) mesh->SetEnabled(false);
}

void StageDino::Init() {
    if (!dinoInfo.dino || dinoInfo.level <= 0) return;
    GameObject* copy = PlaceCreature(*this, dinoInfo.dino);
    (void)copy;
    // Needs Dino::Init(dinoInfo): the copy's Dino, if it has one, gets its record.
}

} // namespace chiefdom
