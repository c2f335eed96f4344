/*
 * Initialize must run before the first hit, because the flash returns the body to the colour
 * remembered there; MeshColorCo, passed on by address, marks a flash in progress.
 */
#include "game/opponents/AiBase.h"

#include "engine/assets/Serialize.h"
#include "engine/ui/Renderers.h"
#include "game/characters/HitFlash.h"

namespace chiefdom {

CHIEFDOM_COMPONENT(AiBase);

void AiBase::Initialize() {
    if (SkinnedMeshRenderer* mesh = SkinnedMesh.get()) BaseColor = mesh->GetColor();
}

void AiBase::TakeDamage() {
    if (MeshColorCo) return; // a flash already running is not extended
    StartHitFlash(*this, SkinnedMesh.get(), BaseColor, MeshColorCo, ResetColro());
}

Routine AiBase::ResetColro() { return EndHitFlash(SkinnedMesh, BaseColor, &MeshColorCo); }

} // namespace chiefdom
