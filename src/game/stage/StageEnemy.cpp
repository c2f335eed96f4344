#include "game/stage/StageEnemy.h"

#include "engine/assets/Serialize.h"
#include "engine/core/Transform.h"

namespace chiefdom {

CHIEFDOM_COMPONENT(StageEnemy);

GameObject* PlaceCreature(const Component& marker, const PrefabRef& prefab) {
    if (!prefab) return nullptr;
    Transform& at = marker.transform();
    GameObject* copy = Instantiate(prefab, at.position(), at.rotation(), at.parent());
    if (!copy) return nullptr;
    Vector3 grounded = copy->transform().position();
    grounded.y = 0.0f;
    copy->transform().SetPosition(grounded);
    return copy;
}

void StageEnemy::Init() {
    if (!enemyInfo.enemy || enemyInfo.level <= 0) return;
    // A stand-alone warrior is only placed: it belongs to no camp, and its record stays on the marker.
    PlaceCreature(*this, enemyInfo.enemy);
}

} // namespace chiefdom
