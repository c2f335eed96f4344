#include "game/flow/Boot.h"

#include "engine/assets/Resources.h"
#include "engine/core/World.h"
#include "engine/platform/Log.h"

namespace chiefdom {

bool BootGame(World& world, const BootOptions& /*options*/) {
    if (!LoadScene(world, "Scenes/Game")) {
        LogError("Boot: the game scene could not be loaded from " + Assets::PathOf("Scenes/Game.json"));
        return false;
    }
    return true;
}

} // namespace chiefdom
