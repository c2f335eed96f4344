#pragma once
// The chief's formation: one ordered list of slot transforms per crew type, authored among his children
// so the formation turns and walks with him. Slot k of a type is the k-th transform of its list.
#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "game/foundation/Enums.h"

#include <vector>

namespace chiefdom {

class Transform;

class PlayerCrewPos : public Component {
public:
    std::vector<Ref<Transform>> axeCrewPosList;
    std::vector<Ref<Transform>> sepearCrewPosList; // the spear slots (the authored name is spelled so)
    std::vector<Ref<Transform>> rideCrewPosList;

    // The slot at 1-based `index`; null beyond the list (or below 1).
    Transform* GetAxeCrew(int index) const;
    Transform* GetSpearCrew(int index) const;
    Transform* GetRideCrew(int index) const;
    // The same by crew type; null for types that have no formation.
    Transform* GetCrew(CrewType type, int index) const;

    template <class V>
    void Reflect(V& v) {
        v("axeCrewPosList", axeCrewPosList);
        v("sepearCrewPosList", sepearCrewPosList);
        v("rideCrewPosList", rideCrewPosList);
    }
};

} // namespace chiefdom
