#pragma once
// Small lookups the opponents share: the managers when they exist (tests run without them), and one-shot
// delays in scaled game time.
#include "engine/assets/Resources.h"
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/time/Routine.h"

#include <functional>

namespace chiefdom {

class GamePlayManager;
class Player;
class Stage;
class UIEnemyInfo;

namespace opponents {

GamePlayManager* PlayManager();
Stage* LiveStage();
// The chief of the game, or null.
Player* Chief();
// Runs `action` once after `seconds` of scaled game time: through the game's delays when the game runs,
// else on `owner` (which must then stay active).
void Later(Component& owner, float seconds, std::function<void()> action);
// Turns `self` at once to face the point, about the vertical only.
void FaceTowards(Transform& self, const Vector3& point);
// Awaited: adds scaled frame time frame by frame until the sum exceeds `seconds` (at least one frame).
Routine CountOver(float seconds);

// The opponents' floating info bar: its template (the play screen's, else the bar's own file), and its
// registration with the play screen, when there is one.
PrefabRef InfoBarTemplate();
void AddInfoBar(UIEnemyInfo& bar);
void RemoveInfoBar(UIEnemyInfo& bar);
// Whether a point in the world shows on the main camera's screen (in front of it, strictly inside).
bool OnScreen(const Vector3& position);
// Puts the bar at the point on the play canvas, `below` canvas units lower.
void PlaceInfoBar(UIEnemyInfo& bar, const Vector3& position, float below);
// One physics step of a creature's floating bar: hidden off screen and while `hidden`, else shown while
// `damageTime` (counted down here) runs; placed `below` the creature's point while on screen.
void StepInfoBar(UIEnemyInfo& bar, const Vector3& position, float& damageTime, bool hidden, float below);

} // namespace opponents
} // namespace chiefdom
