#pragma once
// The weapon a character holds and throws: shown in the hand, re-armed with the projectile of its type,
// and launched at the target when the throw animation lets go.
#include "engine/assets/Resources.h"
#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/time/Routine.h"
#include "game/foundation/Enums.h"
#include "game/foundation/Records.h"

namespace chiefdom {

class Weapon : public Component {
public:
    // Authored on the template.
    Ref<GameObject> weapon;  // the hand's weapon object, shown and hidden
    Ref<Transform> tr_Throw; // kept for the template; nothing reads it

    PrefabRef loadBullet;         // the projectile template of the current type
    Ref<GameObject> weaponBullet; // the picture of the projectile in the hand
    chiefdom::WeaponType weaponType = chiefdom::WeaponType::None;

    // Shows the weapon in the hand.
    void Init();
    // A new type drops the picture in the hand and re-arms 0.1 s later; the weapon is shown either way.
    void Init(chiefdom::WeaponType type);
    // Hides the weapon in the hand.
    void Off();
    // Launches a copy of the projectile from the hand. The projectile reads `info` while it flies (the
    // thrower refills the same record for its next throw); null does nothing.
    void OnAttackThrow(DamageInfo* info);
    // Fills `info` for a throw of the chief's side (the chief or a crew member) from `thrower` at `target`.
    static void FillThrow(DamageInfo& info, const Transform& thrower, Transform& target, float damage,
                          chiefdom::WeaponType type);

    template <class V>
    void Reflect(V& v) {
        v("weapon", weapon);
        v("tr_Throw", tr_Throw);
    }

private:
    void ReArm();
    Routine ReArmLater();
    RoutineHandle reArmCo_;
};

} // namespace chiefdom
