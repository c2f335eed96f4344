#include "game/opponents/AiBase.h"

#include "engine/assets/Serialize.h"
#include "engine/time/Time.h"
#include "engine/ui/Renderers.h"

namespace chiefdom {

CHIEFDOM_COMPONENT(AiBase);

void AiBase::Initialize() {
    if (SkinnedMeshRenderer* mesh = SkinnedMesh.get()) BaseColor = mesh->GetColor();
}

void AiBase::TakeDamage() {
    if (MeshColorCo) return;
    SkinnedMeshRenderer* mesh = SkinnedMesh.get();
    if (!mesh) return;
    mesh->SetColor(Color::Red());
    MeshColorCo = StartRoutine(ResetColro());
    // A creature that cannot run the routine (inactive) must not stay red.
    if (!MeshColorCo) mesh->SetColor(BaseColor);
}

Routine AiBase::ResetColro() {
    float elapsed = 0.0f;
    while (elapsed <= 0.02f) {
        elapsed += Time::deltaTime;
        co_await NextFrame{};
    }
    if (SkinnedMeshRenderer* mesh = SkinnedMesh.get()) mesh->SetColor(BaseColor);
    MeshColorCo = {};
}

} // namespace chiefdom
