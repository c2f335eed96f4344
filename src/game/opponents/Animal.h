#pragma once
// A game animal: strolls around where it was placed, fights back once hurt if its record arms it, heals
// when left alone, shows a floating panel while hurt, dies with its loot and comes back in place.
#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "game/foundation/Enums.h"
#include "game/foundation/Records.h"

#include <string>
#include <vector>

namespace chiefdom {

class AnimalAi;
class AnimalAttackRange;
class Animator;
class AnimatorReceiver;
class AttackBoneInfo;
class HpInfo;
class UIEnemyInfo;

class Animal : public Component {
public:
    // The panel shows this long after a hit.
    static constexpr float kDamageShowTime = 2.0f;
    static constexpr float kHideDelay = 1.0f; // seconds from death until the body hides
    // Regeneration: starts this long after the last aim or hit, then one step per tick.
    static constexpr float kRecoveryStartWait = 3.0f;
    static constexpr float kRecoveryTick = 1.5f;
    // The panel sits this far below the creature's point on the play canvas.
    static constexpr float kPanelOffset = 620.0f;

    Ref<GameObject> animalObj; // authored: the visible root
    Ref<chiefdom::AnimalAi> animalAi;
    Ref<chiefdom::HpInfo> hpInfo;
    Ref<chiefdom::Animator> animator;
    Ref<chiefdom::AnimatorReceiver> animatorReceiver;
    Ref<chiefdom::AnimalAttackRange> animalAttackRange;
    ::chiefdom::AnimalInfo animalInfo;
    Ref<chiefdom::UIEnemyInfo> uiEnemyInfo;
    bool IsDamage = false; // hurt: an armed animal fights back
    float remainRespawnTime = 0.0f;
    float recoveryStartTime = 0.0f;
    float recoveryTime = 0.0f;
    float damageTime = 0.0f;
    std::vector<Ref<GameObject>> bulletList; // spears stuck in the body
    std::vector<Ref<AttackBoneInfo>> attackBoneInfos;

    chiefdom::AnimalState AnimalState() const { return animalState_; }
    const ::chiefdom::AnimalInfo& AnimalInfo() const { return animalInfo; }
    chiefdom::UIEnemyInfo* UIEnemyInfo() const { return uiEnemyInfo.get(); }
    bool IsDie() const;

    // Called once by the spawner with the animal's record.
    void Init(const ::chiefdom::AnimalInfo& _animalInfo);
    // From the range after each frame's updates: whom to go for, or null.
    void SetAttackTarget(Transform* _attackTarget);
    // `_bullet` is a spear stuck in the body, or null.
    void TakeDamage(float _damage, GameObject* _bullet);
    // The chief's attack range aims at it (or stops); pauses a harmless animal's regeneration.
    void SetTargetPlayer(bool _isTarget);
    void OnDie();
    // A random hit zone, or null when there is none.
    Transform* TargetBone() const;
    void AnimatorReceive(const std::string& receiveEvent);
    // The main tutorial holds the animal where it stands.
    void OnMoveStopTuto();
    void SetState(chiefdom::AnimalState state);
    void OnRespawn();

    void FixedUpdate() override;
    void OnDestroy() override;

    template <class V>
    void Reflect(V& v) {
        v("animalObj", animalObj);
    }

private:
    void UpdatePanel();
    chiefdom::AnimalState animalState_ = chiefdom::AnimalState::Idle;
    bool hasState_ = false;
    int receiverRegistration_ = 0;
};

// Carried by animals for their attack; it has no behaviour.
class AnimalAttack : public Component {
public:
    template <class V>
    void Reflect(V&) {}
};

} // namespace chiefdom
