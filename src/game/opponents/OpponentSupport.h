#pragma once
// Small lookups the opponents share: the managers when they exist (tests run without them), and one-shot
// delays in scaled game time.
#include "engine/assets/Resources.h"
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/time/Routine.h"

#include <functional>
#include <string>
#include <vector>

namespace chiefdom {

class AttackBoneInfo;
class GamePlayManager;
class NavAgent;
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
CountFrameTimes CountOver(float seconds);

// The path-finding agent's movement switch, and the transform it walks to (null: nowhere).
void SetMovement(NavAgent* agent, bool on);
void SetDestination(NavAgent* agent, Transform* target);
// Awaited: once more than `seconds` of scaled time have passed, `flag` becomes `value`.
Routine SetAfter(bool& flag, bool value, float seconds);
// The stroll watchdog of a creature's AI, (re)started in `watch`: `interval` of scaled time later, a creature
// that moved at least `stuck` (horizontally) is watched afresh; one that stood, arrived or blocked, has `move`
// stopped and, `pause` later, the next stroll `next()` started in it.
struct StrollWatch {
    float interval = 2.0f;
    float stuck = 0.3f;
    float pause = 0.05f;
};
void WatchStroll(Component& ai, RoutineHandle& watch, RoutineHandle& move, StrollWatch timing,
                 std::function<Routine()> next);

// A creature died: the chief and his axe and spear crew let go of their choice and choose again.
void ForgetDeadTarget();
// Hides a dead creature's body and destroys the spears stuck in it.
void HideBody(const Ref<GameObject>& body, std::vector<Ref<GameObject>>& stuck);
// A random hit zone of the list, or null when none is left.
Transform* RandomBone(const std::vector<Ref<AttackBoneInfo>>& bones);

// The opponents' floating info bar: its template (the play screen's, else the bar's own file), and its
// registration with the play screen, when there is one.
PrefabRef InfoBarTemplate();
// A creature's bar made from that template, or null (with a log line naming `who`) when the template carries no
// UIEnemyInfo. It is not listed with the play screen yet.
UIEnemyInfo* MakeInfoBar(const std::string& who);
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
