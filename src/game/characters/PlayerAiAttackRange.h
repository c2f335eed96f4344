#pragma once
// A marker component on crew members' attack volumes: it does nothing each frame and holds no data;
// crew targets come from the chief and the tribe battle, not from this volume.
#include "engine/core/Component.h"

namespace chiefdom {

class PlayerAiAttackRange : public Component {
public:
    template <class V>
    void Reflect(V&) {}
};

} // namespace chiefdom
