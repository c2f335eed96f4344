#pragma once
#include <nlohmann/json.hpp>

namespace chiefdom {
class World;
// The game state as the headless runner prints it and scripts' expect lines read it.
nlohmann::ordered_json DumpState(World& world);
} // namespace chiefdom
