#include "game/characters/CharacterBase.h"

#include "engine/anim/Animator.h"
#include "engine/assets/Serialize.h"
#include "engine/ui/Renderers.h"
#include "game/characters/HitFlash.h"

namespace chiefdom {

CHIEFDOM_COMPONENT(CharacterBase);

void CharacterBase::Initialize() {
    if (SkinnedMeshRenderer* mesh = SkinnedMesh.get()) BaseColor = mesh->GetColor();
    animator_ = GetComponentInChildren<chiefdom::Animator>(true);
    SetState(chiefdom::CharacterState::Idle);
}

void CharacterBase::SetState(chiefdom::CharacterState state) {
    if (state == characterState_) return;
    if (chiefdom::Animator* animator = animator_.get()) {
        // The controller switches on the trigger using whatever "State" holds when it evaluates, so the
        // trigger may come first.
        animator->SetTrigger("StateChange");
        animator->SetInteger("State", static_cast<int>(state));
    }
    characterState_ = state;
}

void CharacterBase::SetSpeed(float speed) {
    if (chiefdom::Animator* animator = animator_.get()) animator->SetFloat("Speed", speed);
}

void CharacterBase::TakeDamage() {
    if (MeshColorCo) return; // a flash already running is not extended
    StartHitFlash(*this, SkinnedMesh.get(), BaseColor, MeshColorCo, ResetColro());
}

Routine CharacterBase::ResetColro() { return EndHitFlash(SkinnedMesh, BaseColor, &MeshColorCo); }

} // namespace chiefdom
