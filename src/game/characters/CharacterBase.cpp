#include "game/characters/CharacterBase.h"

#include "engine/anim/Animator.h"
#include "engine/assets/Serialize.h"
#include "engine/time/Time.h"
#include "engine/ui/Renderers.h"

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
    if (MeshColorCo) return;
    SkinnedMeshRenderer* mesh = SkinnedMesh.get();
    if (!mesh) return;
    mesh->SetColor(Color::Red());
    MeshColorCo = StartRoutine(ResetColro());
    // An inactive character cannot run the routine; it must not stay red.
    if (!MeshColorCo) mesh->SetColor(BaseColor);
}

Routine CharacterBase::ResetColro() {
    float elapsed = 0.0f;
    while (elapsed <= 0.02f) {
        elapsed += Time::deltaTime;
        co_await NextFrame{};
    }
    if (SkinnedMeshRenderer* mesh = SkinnedMesh.get()) mesh->SetColor(BaseColor);
    MeshColorCo = {};
}

} // namespace chiefdom
