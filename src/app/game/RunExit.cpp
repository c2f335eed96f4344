#include "game/RunExit.h"

#include "game/QuitSignals.h"

#include "engine/core/World.h"
#include "engine/platform/SettingsStore.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define CHIEFDOM_FULL_TEARDOWN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(leak_sanitizer) || \
    __has_feature(memory_sanitizer)
#define CHIEFDOM_FULL_TEARDOWN 1
#endif
#endif

namespace chiefdom {

int EndHeadlessRun(std::unique_ptr<World> world, int exitCode) {
#ifdef CHIEFDOM_FULL_TEARDOWN
    world.reset();
    FinishQuitSignal();
    return exitCode;
#else
    // Nothing of the game runs any more: what it stored is handed to the disk now, not by a static destructor
    // after the world is freed (and before a signal's death, which would skip that destructor).
    SetSettingsStore(nullptr);
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    FinishQuitSignal();
    (void)world.release();
    std::_Exit(exitCode);
#endif
}

} // namespace chiefdom
