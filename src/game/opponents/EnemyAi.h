#pragma once
// A warrior's movement and combat decisions: strolling around its post out of battle; in a tribe battle
// choosing among the crews and the chief, chasing, striking in melee or throwing a spear, and waiting
// between strikes; death and return. Moves through the path-finding agent on its object.
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"
#include "engine/nav/NavAgent.h"
#include "engine/time/Routine.h"
#include "game/foundation/Enums.h"
#include "game/foundation/Records.h"

#include <functional>
#include <string>
#include <vector>

namespace chiefdom {

class AnimatorReceiver;
class Enemy;
class NavAgent;
class Player;
class PlayerAi;
class Transform;

class EnemyAi : public Component {
public:
    // The stroll: a rest, a walk to a point at most this far off the post on each axis, then back.
    static constexpr float kRestMin = 2.0f;
    static constexpr float kRestMax = 3.5f;
    static constexpr float kStrollOffset = 2.5f;
    static constexpr float kStartMoveDelay = 0.15f; // arrival is noticed only after the walk began
    static constexpr float kWatchInterval = 1.5f;   // the stuck-and-arrival watchdog's look-back
    static constexpr float kStuckDistance = 0.3f;
    static constexpr float kWatchPause = 0.05f;
    static constexpr float kBattleStartDelay = 0.1f;
    static constexpr float kFarAway = 100000.0f; // a chooser's starting best distance

    Ref<chiefdom::Enemy> enemy;
    chiefdom::EnemyType enemyType = chiefdom::EnemyType::None;
    chiefdom::WeaponType weaponType = chiefdom::WeaponType::Stone;
    Ref<chiefdom::AnimatorReceiver> AnimatorReceiver;
    Ref<NavAgent> agent; // the path-finding agent: speed, movement switch, destination, arrival
    Ref<Transform> moveTarget;
    Vector3 moveTargetInitPos{0.0f}; // the post
    bool isStop = true;
    bool isMove = false;
    RoutineHandle aiMoveCo;
    RoutineHandle aiMoveCheckDistanceCo;
    Ref<Transform> attackTarget;
    bool isAttack = false;
    DamageInfo damageInfo;
    std::vector<Ref<PlayerAi>> nearAxeCrewList, nearSpearCrewList, nearRideCrewList;
    Ref<PlayerAi> nearCrew;
    Ref<chiefdom::Player> nearPlayer;
    bool isTarget = false;
    bool isBattle = false;

    bool IsTarget() const { return isTarget; }
    void SetIsTarget(bool value) { isTarget = value; }
    bool IsAttack() const { return isAttack; }

    // The attack reach of a warrior type (horizontal distance).
    static float AttackReach(chiefdom::EnemyType type);
    // The attack state of a type, or none for a type that does not attack.
    static bool AttackState(chiefdom::EnemyType type, chiefdom::CharacterState& state);
    static chiefdom::CharacterState RestState(chiefdom::EnemyType type);
    static chiefdom::CharacterState WalkState(chiefdom::EnemyType type);

    void Init(chiefdom::Enemy* _enemy);
    void StartBattle();
    void StopBattle();
    void OnDie();
    void OnRespawn();
    void OpenArea();
    // Restarts the stroll watchdog.
    void CheckMove();
    // After a strike's end event: the pause, then the next strike or the chase.
    void OnAttack();
    void AnimatorReceive(const std::string& receiveEvent);
    void CheckCrew_Axe();
    void CheckCrew_Spear();
    void CheckCrew_Ride();
    // Kept for completeness; nothing calls it.
    void CheckCrew_Player();

    void Update() override;
    void OnDestroy() override;

    template <class V>
    void Reflect(V&) {}

private:
    Routine AiMoveStart();
    Routine OnStartMove();
    Routine OnAttackStart();

    void ChooseTarget();
    void ChaseAndStrike();
    // Within reach: stops and starts the kind's attack; otherwise walks on after the target.
    void StrikeOrChase(const Transform& target);
    // The walk of a battle start (and of a return during one): arrival is noticed only after a moment.
    void WalkIntoBattle();
    void CheckCrewList(std::vector<Ref<PlayerAi>>& list);
    void RunChooser(std::vector<Ref<PlayerAi>>& list, void (EnemyAi::*chooser)());
    void StopMoveRoutines();
    void StartAiMove();
    void SetMovement(bool on);
    void SetDestination(Transform* t);
    void SetState(chiefdom::CharacterState state);
    void FaceTarget(const Transform& target);
    float Speed() const;
    float DistanceTo(const Transform& target) const;
    bool Dead() const;
    bool StrikeAllowed() const;
    void Later(float seconds, std::function<void()> action);

    Ref<GameObject> targetObject_; // the "Target" object made at Init, beside the warrior
    // The agent's avoidance as its template gives it, for the stroll; a battle steers at the crews' quality.
    ObstacleAvoidanceType strollAvoidance_ = ObstacleAvoidanceType::HighQualityObstacleAvoidance;
    int receiverRegistration_ = 0;
};

} // namespace chiefdom
