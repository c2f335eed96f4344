#include "game/stage/StageEnemy.h"

#include "engine/assets/Serialize.h"
#include "engine/core/Transform.h"
#include "game/opponents/Enemy.h"
#include "game/stage/StageArea.h"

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
    GameObject* copy = PlaceCreature(*this, enemyInfo.enemy);
    if (!copy) return;
    // A stand-alone warrior takes the marker's record and strolls around its post. It belongs to no camp
    // (camp id 0, which no camp has), so no tribe battle ever draws it in.
    const StageArea* area = GetComponentInParent<StageArea>();
    if (Enemy* warrior = copy->GetComponent<Enemy>()) warrior->Init(enemyInfo, area ? area->AreaNo() : 0, kNoCamp);
}

} // namespace chiefdom
