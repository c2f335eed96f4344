#pragma once
// An animal's movement and attack decisions: strolls between its spawn point and random points near it,
// chases and strikes a target it was handed, and stops for death, respawn and the tutorial.
#include "engine/core/Math.h"
#include "engine/core/Ref.h"
#include "engine/time/Routine.h"
#include "game/foundation/Records.h"
#include "game/opponents/AiBase.h"

#include <functional>

namespace chiefdom {

class Animal;
class NavAgent;
class Transform;

class AnimalAi : public AiBase {
public:
    static constexpr float kAttackReach = 1.5f; // horizontal distance of a strike
    static constexpr float kWatchInterval = 2.0f; // the stroll watchdog's look-back
    static constexpr float kStuckDistance = 0.3f;

    Ref<chiefdom::Animal> animal;
    Ref<NavAgent> agent; // the path-finding agent: speed, movement switch, destination, arrival
    Ref<Transform> moveTarget;
    Vector3 moveTargetInitPos{0.0f};
    Ref<Transform> attackTarget;
    bool isStop = true;
    bool isMove = false;
    bool isAttack = false;
    RoutineHandle aiMoveCo;
    RoutineHandle aiMoveCheckDistanceCo;
    DamageInfo damageInfo;
    bool isTarget = false; // kept for the template; plays no part
    float waitTime = 0.0f; // kept for the template; plays no part

    void Init();
    // The target handed on by the animal (null: calm down).
    void OnAttack(Transform* _attackTarget);
    // The strike itself, at the start of the attack state.
    void OnAttack();
    void OnAttackEnd();
    void OnDie();
    void OnRespawn();
    void OnStopTuto();
    // Restarts the stroll watchdog.
    void CheckMove();

    void LateUpdate() override;

    template <class V>
    void Reflect(V& v) {
        AiBase::Reflect(v);
    }

private:
    Routine AiMoveStart();
    Routine OnStartMove();
    void Later(float seconds, std::function<void()> action);
    void StopMoveRoutines();
    void SetMovement(bool on);
    void SetDestination(Transform* t);
    float RecordSpeed() const;
    void StartAiMove();
};

} // namespace chiefdom
