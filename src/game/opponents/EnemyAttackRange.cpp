/*
 * Fills the lists this class declares itself; they hide the base's lists of the same names, which
 * the inherited CheckCrew and CheckPlayer go on reading.
 */
#include "game/opponents/EnemyAttackRange.h"

#include "engine/assets/Serialize.h"
#include "game/opponents/RangeContacts.h"

namespace chiefdom {

CHIEFDOM_COMPONENT(EnemyAttackRange);

void EnemyAttackRange::Awake() {
    NearCrewList.clear();
    NearPlayerList.clear();
}

void EnemyAttackRange::OnTriggerEnter(Collider& other) { range::AddContact(other, NearCrewList, NearPlayerList); }

void EnemyAttackRange::OnTriggerExit(Collider& other) {
    if (range::RemoveContact(other, NearCrewList, NearPlayerList)) isTarget = false;
}

} // namespace chiefdom
