#pragma once
// How a headless run leaves the process once the game is over.
#include <memory>

namespace chiefdom {

class World;

// Ends a run whose quit handler has run and whose dump is printed: the settings store is closed (its writer's
// last attempt made, the file closed, whatever never reached the disk named in the log), the output flushed,
// then the process ends with `exitCode`, or dies of the signal that asked it to end. The world is not torn
// down: its memory goes back to the system with the rest of the process, which is much quicker than freeing
// it object by object. Builds with a sanitizer tear everything down as usual, so that their leak check still
// sees the whole teardown, and return `exitCode`.
int EndHeadlessRun(std::unique_ptr<World> world, int exitCode);

} // namespace chiefdom
