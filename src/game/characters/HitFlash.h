#pragma once
// The short red flash of a body that is hit, shared by the characters and the creatures: red for just over
// 0.02 s of scaled time; a hit during a flash does not extend it.
#include "engine/core/Color.h"
#include "engine/core/Component.h"
#include "engine/ui/Renderers.h"

namespace chiefdom {

// Turns `mesh` red and starts `reset` on `owner`, keeping its handle in `running`. An owner that cannot run
// the routine (inactive) gets its colour back at once instead of staying red.
void StartHitFlash(Component& owner, SkinnedMeshRenderer* mesh, const Color& baseColor, RoutineHandle& running,
                   Routine reset);

// The flash's end: waits out the flash, restores the colour and clears `running`.
Routine EndHitFlash(Ref<SkinnedMeshRenderer> mesh, Color baseColor, RoutineHandle* running);

} // namespace chiefdom
