#pragma once
// A marker for a warrior outside any tribe: when its area is set up it places the warrior once, on the
// ground below the marker, and hands it the marker's record. A record without a template or with level 0
// places nothing.
#include "engine/core/Component.h"
#include "game/foundation/Records.h"

namespace chiefdom {

class StageEnemy : public Component {
public:
    static constexpr int kNoCamp = 0; // the camp id a stand-alone warrior carries

    ::chiefdom::EnemyInfo enemyInfo; // authored

    void Init();

    template <class V>
    void Reflect(V& v) {
        v("enemyInfo", enemyInfo);
    }
};

// The creation step all three markers share: the copy of `prefab` at the marker's position and rotation,
// under the marker's parent, with its height set to 0. Null without a template.
GameObject* PlaceCreature(const Component& marker, const PrefabRef& prefab);

} // namespace chiefdom
