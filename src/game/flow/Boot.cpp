/*
 * Starts the template prefetch, loads the game scene into the world, sets up the platform services
 * and only then fires GameManager::OnGameStart. The order matters: the start-up chain looks its
 * managers up as component singletons of the loaded scene, and a failed load returns before
 * services or chain are touched.
 */
#include "game/flow/Boot.h"

#include "engine/assets/Resources.h"
#include "engine/assets/TemplatePrefetch.h"
#include "engine/core/World.h"
#include "engine/platform/Log.h"
#include "engine/platform/PlatformServices.h"
#include "game/flow/GameManager.h"

namespace chiefdom {

namespace {
constexpr const char* kGameScene = "Scenes/Game";
}

void StartReadingGameFiles() { TemplatePrefetch::Start(kGameScene); }

bool BootGame(World& world, const BootOptions& options) {
    StartReadingGameFiles();
    if (!LoadScene(world, kGameScene)) {
        LogError("Boot: the game scene could not be loaded from " + Assets::PathOf(std::string(kGameScene) + ".json"));
        return false;
    }
    PlatformServiceOptions services;
    services.dataDir = options.dataDir;
    services.remoteConfigFile = options.remoteConfigFile;
    services.servicesFile = options.servicesFile;
    SetUpPlatformServices(world, services);

    // The scene's components exist: the start-up chain begins.
    GameManager::OnGameStart();
    return true;
}

} // namespace chiefdom
