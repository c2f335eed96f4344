#pragma once
// Places held in the log for the lines of work that runs behind the game's thread (opening the save while the
// scene is built), so that the log reads as if the work had run in place.
#include "engine/platform/Log.h"

#include <functional>
#include <string>
#include <vector>

namespace chiefdom {

// Holds a place in the log: every line logged after it, from any thread, waits until `lines` has given the
// place's lines. `lines` may block until they are known; it must not log itself.
void HoldLogPlace(std::function<std::vector<LogLine>()> lines);
// Logs a line after the places held so far; at once when none is held.
void LogAfterHeldPlaces(LogLevel level, std::string text);
// Gives every held place its lines now.
void ReleaseLogPlaces();

} // namespace chiefdom
