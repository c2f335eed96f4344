#pragma once
// Small lookups the opponents share: the managers when they exist (tests run without them), and one-shot
// delays in scaled game time.
#include "engine/core/Component.h"
#include "engine/time/Routine.h"

#include <functional>

namespace chiefdom {

class GamePlayManager;
class Player;
class Stage;

namespace opponents {

GamePlayManager* PlayManager();
Stage* LiveStage();
// The chief of the game, or null.
Player* Chief();
// Runs `action` once after `seconds` of scaled game time: through the game's delays when the game runs,
// else on `owner` (which must then stay active).
void Later(Component& owner, float seconds, std::function<void()> action);

} // namespace opponents
} // namespace chiefdom
