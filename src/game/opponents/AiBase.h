#pragma once
// The base of the animal and dinosaur AI: the attack-check reach, the death flag and the short red flash
// of the body when the creature is hit.
#include "engine/core/Color.h"
#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/time/Routine.h"

namespace chiefdom {

class SkinnedMeshRenderer;

class AiBase : public Component {
public:
    float attackCheckRange = 0.0f;     // authored
    Ref<SkinnedMeshRenderer> SkinnedMesh; // authored; the body whose colour flashes; may be absent
    RoutineHandle MeshColorCo;         // the running flash, or none
    Color BaseColor = Color::White();
    bool IsDie = false;

    float AttackCheckRange() const { return attackCheckRange; }

    // Remembers the body colour.
    virtual void Initialize();
    // The hit flash: red for just over 0.02 s of scaled time; hits during a flash do not extend it.
    virtual void TakeDamage();

    template <class V>
    void Reflect(V& v) {
        v("attackCheckRange", attackCheckRange);
        v("SkinnedMesh", SkinnedMesh);
    }

protected:
    Routine ResetColro();
};

} // namespace chiefdom
