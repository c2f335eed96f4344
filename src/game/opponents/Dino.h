#pragma once
// A dinosaur, the strongest opponent of a stage: strolls around its spawn point, goes for crew members and
// the chief in its range (at once for the T-rex and the raptor, only once hurt for the others), attacks by
// its record's attack type, heals when left alone, shows a floating panel while hurt, dies with its loot,
// hides, and comes back at its spawn point after its respawn time.
#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "game/foundation/Enums.h"
#include "game/foundation/Records.h"

#include <string>
#include <vector>

namespace chiefdom {

class Animation;
class AttackBoneInfo;
class DinoAi;
class DinoAttackRange;
class HpInfo;
class TargetWarning;
class UIEnemyInfo;

class Dino : public Component {
public:
    static constexpr float kDamageShowTime = 2.0f; // the panel shows this long after a hit
    static constexpr float kHideDelay = 2.0f;      // seconds from death until the body hides
    // Regeneration: starts this long after the last aim or hit, then one step per tick.
    static constexpr float kRecoveryStartWait = 3.0f;
    static constexpr float kRecoveryTick = 1.5f;
    static constexpr float kPanelOffset = 620.0f; // the panel sits this far below it on the play canvas
    static constexpr float kWarningShowTime = 1.5f;

    // The horizontal distance within which a type strikes, bites or casts.
    static float AttackReach(DinoType type);
    // The T-rex and the raptor go for whoever is in range; the others only once hurt.
    static bool AttacksOnSight(DinoType type);
    // The clip a state plays: "Boss_{type}_{Idle|Move|Death|Attack|Dash|Skill|Eat}".
    static std::string ClipName(DinoType type, chiefdom::DinoState state);

    Ref<GameObject> dinoObj;          // authored: the visible root
    Ref<Transform> tr_TargetWarning;  // authored: where the warning marker hangs; none shows without it
    Ref<chiefdom::DinoAi> dinoAi;
    Ref<chiefdom::HpInfo> hpInfo;
    Ref<chiefdom::DinoAttackRange> dinoAttackRange;
    Ref<chiefdom::Animation> animation;
    ::chiefdom::DinoInfo dinoInfo;
    Ref<chiefdom::UIEnemyInfo> uiEnemyInfo;
    bool IsDamage = false; // hurt (or an aggressive kind with a target): it fights
    float remainRespawnTime = 0.0f;
    float recoveryStartTime = 0.0f;
    float recoveryTime = 0.0f;
    float damageTime = 0.0f;
    std::vector<Ref<GameObject>> bulletList; // spears stuck in the body
    std::vector<Ref<AttackBoneInfo>> attackBoneInfos;
    Ref<chiefdom::TargetWarning> targetWarning; // the live warning marker, or none

    chiefdom::DinoState DinoState() const { return dinoState_; }
    const ::chiefdom::DinoInfo& DinoInfo() const { return dinoInfo; }
    bool IsDie() const;
    float Reach() const { return AttackReach(dinoInfo.dinoType); }

    // Called once by the spawner with the dinosaur's record.
    void Init(const ::chiefdom::DinoInfo& _dinoInfo);
    // From the range every frame: whom to go for, or null.
    void SetAttackTarget(Transform* _attackTarget);
    // `_bullet` is a spear stuck in the body, or null.
    void TakeDamage(float _damage, GameObject* _bullet);
    // The chief's attack range aims at it (or stops); pauses a harmless dinosaur's regeneration.
    void SetTargetPlayer(bool _isTarget);
    void OnDie();
    // A random hit zone, or null when there is none.
    Transform* TargetBone() const;
    void SetState(chiefdom::DinoState state);
    void OnRespawn();

    void FixedUpdate() override;
    void OnDestroy() override;

    template <class V>
    void Reflect(V& v) {
        v("dinoObj", dinoObj);
        v("tr_TargetWarning", tr_TargetWarning);
    }

private:
    void FillPanel();
    void ClearWarning();
    void ShowWarning();

    chiefdom::DinoState dinoState_ = chiefdom::DinoState::Idle;
    bool hasState_ = false;
};

} // namespace chiefdom
