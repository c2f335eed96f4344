/*
 * Tints a hit mesh red and leaves the way back to a coroutine; the caller's handle doubles as the
 * busy flag, so it must outlive that routine.
 */
#include "game/characters/HitFlash.h"

#include "engine/time/Time.h"

namespace chiefdom {

void StartHitFlash(Component& owner, SkinnedMeshRenderer* mesh, const Color& baseColor, RoutineHandle& running,
                   Routine reset) {
    if (running || !mesh) return;
    mesh->SetColor(Color::Red());
    running = owner.StartRoutine(std::move(reset));
    if (!running) mesh->SetColor(baseColor);
}

Routine EndHitFlash(Ref<SkinnedMeshRenderer> mesh, Color baseColor, RoutineHandle* running) {
    float elapsed = 0.0f;
    while (elapsed <= 0.02f) {
        // Frames of 0.016 s sum to 0.016, then 0.032: two waits.
        elapsed += Time::deltaTime;
        co_await NextFrame{};
    }
    if (SkinnedMeshRenderer* m = mesh.get()) m->SetColor(baseColor);
    *running = {};
}

} // namespace chiefdom
