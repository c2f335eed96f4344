#pragma once
// Per-index formation offsets for axe and spear crews, authored on a scene-wide component. The formation
// itself uses the chief's slot transforms; nothing in the game reads these offsets.
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "game/foundation/Enums.h"

#include <vector>

namespace chiefdom {

struct CrewDistanceInfo {
    int index = 0;
    CrewType crewType = CrewType::None;
    Vector3 distance{0.0f};

    template <class V>
    void Reflect(V& v) {
        v("index", index);
        v("crewType", crewType);
        v("distance", distance);
    }
};

class CrewManager : public Component {
public:
    std::vector<CrewDistanceInfo> crewAxeDistanceInfos;
    std::vector<CrewDistanceInfo> crewSpearDistanceInfos;

    // The offset of the first entry with that index, or zero.
    Vector3 GetAxeDistance(int index) const;
    Vector3 GetSpearDistance(int index) const;

    template <class V>
    void Reflect(V& v) {
        v("crewAxeDistanceInfos", crewAxeDistanceInfos);
        v("crewSpearDistanceInfos", crewSpearDistanceInfos);
    }
};

} // namespace chiefdom
