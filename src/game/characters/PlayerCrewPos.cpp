/*
 * Looks up formation slots by crew type and position: GetCrew picks the list for the type, and
 * each lookup ends in one shared bounds check that turns a 1-based index into a vector position.
 */
#include "game/characters/PlayerCrewPos.h"

#include "engine/assets/Serialize.h"
#include "engine/core/Transform.h"

namespace chiefdom {

CHIEFDOM_COMPONENT(PlayerCrewPos);

namespace {
Transform* Slot(const std::vector<Ref<Transform>>& list, int index) {
    // With three slots, index 1 reads element 0 and index 3 reads element 2, while 0 and 4 give
    // null.
    if (index < 1 || index > static_cast<int>(list.size())) return nullptr;
    return list[static_cast<size_t>(index - 1)].get();
}
} // namespace

Transform* PlayerCrewPos::GetAxeCrew(int index) const { return Slot(axeCrewPosList, index); }
Transform* PlayerCrewPos::GetSpearCrew(int index) const { return Slot(sepearCrewPosList, index); }
Transform* PlayerCrewPos::GetRideCrew(int index) const { return Slot(rideCrewPosList, index); }

Transform* PlayerCrewPos::GetCrew(CrewType type, int index) const {
    switch (type) {
    case CrewType::Ride: return GetRideCrew(index);
    case CrewType::Spear: return GetSpearCrew(index);
    case CrewType::Axe: return GetAxeCrew(index);
    default: return nullptr;
    }
}

} // namespace chiefdom
