#pragma once
// What every fighting character shares (the chief, crew members, tribe warriors): the state sent to its
// animation controller, the die and stun flags, and the short red flash when it is hit.
#include "engine/core/Color.h"
#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/time/Routine.h"
#include "game/foundation/Enums.h"

namespace chiefdom {

class Animator;
class SkinnedMeshRenderer;

class CharacterBase : public Component {
public:
    // The body mesh; authored, may be absent.
    Ref<SkinnedMeshRenderer> SkinnedMesh;
    // Owned by the subclasses: set when the character dies or is seized, cleared on revival.
    bool IsDie = false;
    bool IsStun = false;
    RoutineHandle MeshColorCo; // the running hit flash, or none
    Color BaseColor = Color::White();

    // The animation controller found among the children at Initialize; null before.
    chiefdom::Animator* Animator() const { return animator_.get(); }
    // The state last sent to the animation controller.
    chiefdom::CharacterState CharacterState() const { return characterState_; }

    // Captures the body colour, finds the animation controller, then SetState(Idle).
    virtual void Initialize();
    // Fires "StateChange", then sets "State"; a repeat of the current state sends nothing.
    virtual void SetState(chiefdom::CharacterState state);
    // The controller's "Speed".
    virtual void SetSpeed(float speed);
    // The hit flash: red for just over 0.02 s of scaled time; hits during a flash do not extend it.
    virtual void TakeDamage();

    template <class V>
    void Reflect(V& v) {
        v("SkinnedMesh", SkinnedMesh);
    }

protected:
    Routine ResetColro();

private:
    Ref<chiefdom::Animator> animator_;
    chiefdom::CharacterState characterState_ = chiefdom::CharacterState::Idle;
};

} // namespace chiefdom
