#pragma once
// A warrior of an enemy tribe: its record, health and floating bar, its death (gold into the wallet, the
// other loot scattered), its return, and the entry points through which its camp starts and stops battles.
// Movement and combat decisions are EnemyAi's.
#include "engine/core/Ref.h"
#include "game/characters/CharacterBase.h"
#include "game/foundation/Enums.h"
#include "game/foundation/Records.h"

namespace chiefdom {

class EnemyAi;
class HpInfo;
class UIEnemyInfo;
class Weapon;

class Enemy : public CharacterBase {
public:
    static constexpr float kDamageShowTime = 2.0f; // the bar shows this long after a hit
    static constexpr float kRecoveryStartWait = 3.0f;
    static constexpr float kRecoveryTick = 1.5f;
    static constexpr float kPanelOffset = 620.0f; // the bar sits this far below the warrior on the canvas
    static constexpr float kDeathStateDelay = 0.1f;
    static constexpr float kHideDelay = 2.2f;     // from death until the body is switched off
    static constexpr float kEffectHeight = 2.0f;

    Ref<GameObject> enemy; // authored: the visible root
    Ref<chiefdom::EnemyAi> enemyAi;
    Ref<chiefdom::HpInfo> hpInfo;
    Ref<chiefdom::Weapon> weapon;
    ::chiefdom::EnemyInfo enemyInfo;
    Ref<chiefdom::UIEnemyInfo> uiEnemyInfo; // made at the first battle
    float recoveryStartTime = 0.0f;
    float recoveryTime = 0.0f;
    float damageTime = 0.0f;
    int areaNo = 0;
    int areaId = 0;

    const ::chiefdom::EnemyInfo& EnemyInfo() const { return enemyInfo; }
    chiefdom::UIEnemyInfo* UIEnemyInfo() const { return uiEnemyInfo.get(); }
    chiefdom::Weapon* Weapon() const { return weapon.get(); }
    int AreaNo() const { return areaNo; }
    int AreaId() const { return areaId; }

    // Called once by the camp right after it placed the warrior at its post.
    void Init(const ::chiefdom::EnemyInfo& _enemyInfo, int _areaNo, int _areaId);
    using CharacterBase::TakeDamage;
    void TakeDamage(float _damage);
    // From HpInfo when health reaches 0; a second call does nothing.
    void OnDie();
    // The camp brings a dead warrior back.
    void OnRespawn();
    // Both act only when the stage's battle camp is this warrior's camp.
    void StartTribeBattle();
    void StopTribeBattle();
    // The area opened for good: the bar and the stroll target go.
    void OpenArea();
    // Locks or unlocks the warrior's target choice.
    void SetTarget(bool _isActive);

    // The camp's key matches this warrior's.
    bool IsOfTribe(int _areaNo, int _areaId) const { return areaNo == _areaNo && areaId == _areaId; }

    void FixedUpdate() override;
    void OnDestroy() override;

    template <class V>
    void Reflect(V& v) {
        CharacterBase::Reflect(v);
        v("enemy", enemy);
    }

private:
    void MakePanel();
    void RunRecovery(float step);
    void UpdatePanel();
    bool InBattleOfOwnCamp() const;
    bool panelMade_ = false; // the first battle made (or tried to make) the bar and filled health
};

} // namespace chiefdom
