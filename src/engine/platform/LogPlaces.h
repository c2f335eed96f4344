#pragma once
// Places held in the log for the lines of work that runs behind the game's thread (opening the save while the
// scene is built), so that the log reads as if the work had run in place.
#include "engine/platform/Log.h"

#include <future>
#include <string>
#include <vector>

namespace chiefdom {

// Holds a place in the log for the lines `lines` will give: every line logged after it, from any thread, is
// written after them; until they are known it waits in memory, behind the place.
void HoldLogPlace(std::shared_future<std::vector<LogLine>> lines);
// Waits for the lines of every held place and writes them, and the lines behind them, now.
void ReleaseLogPlaces();

} // namespace chiefdom
