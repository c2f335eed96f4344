#pragma once
// A spawner marker for a dinosaur: when its area is set up it creates its dinosaur once, on the ground below
// the marker, and hands it its record. A record without a template or with level 0 creates nothing.
#include "engine/core/Component.h"
#include "game/foundation/Records.h"

namespace chiefdom {

class StageDino : public Component {
public:
    ::chiefdom::DinoInfo dinoInfo; // authored

    void Init();
    // The marker's editing mesh is switched off.
    void Awake() override;

    template <class V>
    void Reflect(V& v) {
        v("dinoInfo", dinoInfo);
    }
};

} // namespace chiefdom
