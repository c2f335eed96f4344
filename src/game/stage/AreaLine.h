#pragma once
// Marker of an area's edge, shown while the area is open. Contacts with it change nothing.
#include "engine/core/Component.h"

namespace chiefdom {

class AreaLine : public Component {
public:
    int areaNo = 0;

    void OnTriggerEnter(Collider&) override {}

    template <class V>
    void Reflect(V& v) {
        v("areaNo", areaNo);
    }
};

// An empty manager kept so scenes that carry it still load.
class AreaBuildManager : public Component {};

} // namespace chiefdom
