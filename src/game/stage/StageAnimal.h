#pragma once
// A spawner marker for an animal: when its area is set up it creates its animal once, on the ground below
// the marker, and hands it its record.
#include "engine/core/Component.h"
#include "game/foundation/Records.h"

namespace chiefdom {

class StageAnimal : public Component {
public:
    ::chiefdom::AnimalInfo animalInfo; // authored; its `animal` template is required

    // Creates the animal (called once by the area).
    void Init();
    // The marker's editing mesh is switched off.
    void Awake() override;

    template <class V>
    void Reflect(V& v) {
        v("animalInfo", animalInfo);
    }
};

} // namespace chiefdom
