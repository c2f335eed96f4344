#pragma once
// A crew member: an axe, spear or ride warrior trained at a crew house. Walks on the navigation graph to
// its formation slot marker, joins the chief's attacks (walks to his target, stops within reach and strikes
// or throws), picks its own targets among a tribe's warriors in a tribe battle, heals when idle, can be
// seized by a dinosaur, and dies out of the stage's lists and the saved count.
#include "engine/core/Math.h"
#include "engine/core/Ref.h"
#include "engine/time/Routine.h"
#include "engine/ui/Renderers.h"
#include "game/characters/CharacterBase.h"
#include "game/foundation/Enums.h"
#include "game/foundation/Records.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace chiefdom {

class AnimatorReceiver;
class CrewPosInfo;
class Enemy;
class GameObject;
class HpInfo;
class NavAgent;
class Stage;
class Transform;
class Weapon;

class PlayerAi : public CharacterBase {
public:
    // How far beyond `attackCheckRange` each type reaches (horizontal distance).
    static constexpr float kSpearReach = 6.0f;
    static constexpr float kRideReach = 1.5f;
    static constexpr float kAxeReach = 0.0f;
    // The base reach of axe and ride members once they have been ordered to attack.
    static constexpr float kOrderedReach = 1.5f;
    // A tribe-battle search starts from this best distance.
    static constexpr float kFarAway = 100000.0f;

    // Authored on the template.
    int index = 0; // names the attack waypoint only
    std::vector<CharacterSkinLevel> characterSkinLevels;
    float recoveryStartWaitTime = 3.0f;
    float recoveryWaitTime = 2.0f;
    float attackDelayTime = 0.5f; // the pause between the end of one attack and the next
    float hpRecovery = 1.0f;      // health per recovery tick

    // Run time.
    Ref<NavAgent> agent; // speed, the movement switch, the destination and the arrival query
    Ref<Transform> moveTarget;
    bool isStop = true;
    RoutineHandle aiAttackCo;
    Ref<Transform> attackTarget;
    Ref<Transform> prevAttackTarget;
    Ref<GameObject> attackTargetObj; // the attack waypoint, made on first need
    bool isFirstAttack = false;
    bool isAttack = false;
    std::optional<CrewInfo> crewInfo;
    chiefdom::CrewType crewType = chiefdom::CrewType::None;
    Ref<chiefdom::CrewPosInfo> crewPosInfo;
    Ref<chiefdom::HpInfo> hpInfo;
    Ref<chiefdom::Weapon> weapon;
    Ref<chiefdom::AnimatorReceiver> animatorReceiver;
    chiefdom::WeaponType weaponType = chiefdom::WeaponType::Stone;
    DamageInfo damageInfo;
    std::vector<Ref<Enemy>> nearAxeEnemyList, nearSpearEnemyList, nearRideEnemyList, nearHeadEnemyList;
    Ref<Enemy> nearEnemy;
    Material chMaterial;
    bool isTarget = false; // a tribe-battle target is chosen; no new search while set
    Vector3 randomDistancePos{0.0f};
    float attackCheckRange = 0.0f;
    float recoveryStartTime = 0.0f;
    float recoveryTime = 0.0f;
    bool isInit = false;

    // Properties.
    bool IsAttack() const { return isAttack; }
    float MaxHp() const { return crewInfo ? crewInfo->abilityInfo.maxHp : 0.0f; }
    float Damage() const { return crewInfo ? crewInfo->abilityInfo.damage : 0.0f; }
    chiefdom::HpInfo* HpInfo() const { return hpInfo.get(); }
    // The horizontal distance within which this member hits or throws.
    float Reach() const;
    // The state names of this member's type.
    chiefdom::CharacterState WalkState() const;
    chiefdom::CharacterState StandState() const;
    chiefdom::CharacterState AttackState() const;

    // Creation: the member joins the stage's crew list of its type and walks to its slot marker.
    void Init(chiefdom::CrewType type, chiefdom::CrewPosInfo* slot);
    void Initialize() override;
    // Abilities, health, skins and weapon from the type's stored upgrade level.
    void SetCrewInfo();
    // Walking first lets the agent move and clears the stop flag.
    void SetState(chiefdom::CharacterState state) override;
    // Agent speed = the type's base speed + `distance` (the way to its slot).
    void SetMoveSpeed(float distance);

    // Orders from the chief.
    void SetAttackTarget(Transform* target);
    void StartAttack();
    void StopAttack();
    // A tribe battle: own targets among the stage's warriors, until the tribe stops it.
    void StartTribeBattle();
    void StopTribeBattle(bool isVictoryBattle);
    void SetTarget(bool value) { isTarget = value; }

    void AnimatorReceive(const std::string& receiveEvent);
    // The next attack, `attackDelayTime` after the last one ended.
    void OnAttack();

    using CharacterBase::TakeDamage;
    void TakeDamage(float damage);
    void OnStun();
    // Let go alive by a dinosaur that seized or stunned it: it stands up and walks back to its slot.
    void OnStunRelease();
    void OnDie();
    // The chief died: out of attack mode and back to the slot.
    void OnPlayerDie();
    // A portal carried the chief away: the member is put on its slot marker.
    void OnStonePortal();

    // The nearest living candidate (horizontal distance from `from`), scanning the lists in order and
    // moving on to the next list only while nothing was chosen; ties keep the earlier entry. Returns
    // {list, entry} or {-1, -1}.
    struct Candidate {
        Transform* transform = nullptr;
        bool alive = false;
    };
    static std::pair<int, int> ChooseNearest(const Vector3& from,
                                             const std::vector<std::vector<Candidate>>& lists);
    // A tribe-battle search over the four warrior lists; sets nearEnemy and isTarget.
    void CheckEnemy();

    void Update() override;
    void OnTriggerEnter(Collider& other) override;
    void OnCollisionEnter(Collision& collision) override;
    void OnDestroy() override;

    template <class V>
    void Reflect(V& v) {
        CharacterBase::Reflect(v);
        v("index", index);
        v("characterSkinLevels", characterSkinLevels);
        v("recoveryStartWaitTime", recoveryStartWaitTime);
        v("recoveryWaitTime", recoveryWaitTime);
        v("attackDelayTime", attackDelayTime);
        v("hpRecovery", hpRecovery);
    }

private:
    void SetCanMove(bool on);
    bool ArrivedAtDestination() const;
    void SetDestination(Transform* t);
    void FaceTarget(const Transform& target);
    bool WithinReach(const Transform& target) const;
    // Within reach: stop and play the attack (the hit goes to `target`); else walk on towards it.
    void Engage(Transform& target);
    void TribeBattleChoice();
    void Bump(GameObject& other);
    // Out of attack mode and walking to the slot, the weapon shown again (riders keep theirs as it is).
    void WalkBackToSlot();
    Routine OnAttackStart();
    void Later(float seconds, std::function<void()> action);
    void PlayDeathEffect(const Vector3& at);
    void ApplySkins(int level);
    chiefdom::Stage* LiveStage() const;

    Ref<chiefdom::Stage> stage_; // the stage it belongs to, found at Init
    int receiverRegistration_ = 0;
};

} // namespace chiefdom
