/*
 * Serves formation offsets by index: both getters scan their own list from the front, so entries
 * need no particular order, and an entry's crewType is not consulted.
 */
#include "game/characters/CrewManager.h"

#include "engine/assets/Serialize.h"

namespace chiefdom {

CHIEFDOM_COMPONENT(CrewManager);

namespace {
Vector3 FirstWithIndex(const std::vector<CrewDistanceInfo>& list, int index) {
    for (const CrewDistanceInfo& info : list)
        if (info.index == index) return info.distance;
    return Vector3(0.0f);
}
} // namespace

Vector3 CrewManager::GetAxeDistance(int index) const { return FirstWithIndex(crewAxeDistanceInfos, index); }
Vector3 CrewManager::GetSpearDistance(int index) const { return FirstWithIndex(crewSpearDistanceInfos, index); }

} // namespace chiefdom
