#pragma once
// A dinosaur's movement and attack decisions: strolls between its spawn point and random points near it,
// follows a target it was handed, starts the attack its record gives once in reach (a dash at any
// distance), and answers the events of its attack clips.
#include "engine/core/Math.h"
#include "engine/core/Ref.h"
#include "engine/time/Routine.h"
#include "game/foundation/Records.h"
#include "game/opponents/AiBase.h"

#include <functional>
#include <string>
#include <vector>

namespace chiefdom {

class AnimatorReceiver;
class CharacterBase;
class Collider;
class Dino;
class DinoAttack;
class NavAgent;
class Transform;

class DinoAi : public AiBase {
public:
    static constexpr float kDashDistance = 7.0f;  // a dash runs this far toward the target
    static constexpr float kWatchInterval = 2.0f; // the stroll watchdog's look-back
    static constexpr float kStuckDistance = 0.3f;
    static constexpr float kSkillFactor = 100.0f; // the skill's blow hurts for this many times the record damage

    float minMoveRange = 0.0f; // authored: bounds of a stroll's offset on x and on z
    float maxMoveRange = 0.0f;

    Ref<chiefdom::Dino> dino;
    Ref<NavAgent> agent; // the path-finding agent: speed, movement switch, destination, arrival
    Ref<Transform> moveTarget;
    Vector3 moveTargetInitPos{0.0f};
    Ref<Transform> attackTarget;
    bool isStop = true;
    bool isMove = false;
    bool isAttack = false; // an attack is under way: no new one starts
    RoutineHandle aiMoveCo;
    RoutineHandle aiMoveCheckDistanceCo;
    Ref<chiefdom::AnimatorReceiver> animatorReceiver;
    Ref<chiefdom::DinoAttack> dinoAttack;
    DamageInfo damageInfo;
    std::vector<Ref<Collider>> colliders; // on the clip player's object, off during a dash
    // Kept for the template; they play no part.
    Ref<Transform> prevAttackTarget;
    Ref<Transform> attackDashTarget;
    bool isTarget = false;
    float waitTime = 0.0f;

    void Init();
    // The target handed on by the dinosaur (null: none).
    void OnAttack(Transform* _attackTarget);
    void OnDie();
    void OnRespawn();
    // Restarts the stroll watchdog.
    void CheckMove();
    void AnimatorReceive(const std::string& receiveEvent);

    void LateUpdate() override;
    void OnDestroy() override;

    template <class V>
    void Reflect(V& v) {
        AiBase::Reflect(v);
        v("minMoveRange", minMoveRange);
        v("maxMoveRange", maxMoveRange);
    }

private:
    Routine AiMoveStart();
    Routine OnStartMove();
    void StartAiMove();
    void StopMoveRoutines();
    void SetMovement(bool on);
    void SetDestination(Transform* t);
    void SetMaxSpeed(float speed);
    float RecordSpeed() const;
    bool WithinReach(const Transform& target) const;
    void StartAttack(Transform& target);
    void SetColliders(bool on);
    // The end of a strike, bite or skill: rest in reach, follow out of it, stroll without a target.
    void OnAttackEnd();
    void OnDashEnd();
    void RestThenAttackAgain();
    // The crew member or chief behind a target transform, alive; null otherwise.
    CharacterBase* Victim(Transform* target) const;
    void ReleaseSkillVictim();

    Ref<CharacterBase> skillVictim_; // stunned by the skill and not yet struck
    int attackCount_ = 0;            // attacks started; names the rest that follows each
    int receiverRegistration_ = 0;
};

} // namespace chiefdom
