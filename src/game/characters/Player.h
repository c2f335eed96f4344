#pragma once
// The chief: the one character the player steers. Walks and turns under the joystick, holds his
// abilities from the forge levels, picks up loot and carries meat on his back, pays into building
// sites while he stands in them, and starts attacking on his own when he stands still by a target.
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
#include <vector>

namespace chiefdom {

class AnimatorReceiver;
class CharacterController;
class HpInfo;
class Item_Drop;
class Joystick;
class PlayerAttackRange;
class PlayerCrewPos;
class UIPlayerInfo;
class Weapon;

class Player : public CharacterBase {
public:
    // Authored on the template.
    std::vector<CharacterSkinLevel> characterSkinLevels;
    Ref<Transform> targetMeat; // the holder on his back that carried meat stacks under
    float attackStartWaitTime = 0.0f;

    float moveSpeed = 0.0f; // units per second, from the abilities
    chiefdom::Joystick* joystick = nullptr;
    Ref<chiefdom::CharacterController> characterController;
    Vector2 lookDirection{0.0f};
    Ref<chiefdom::PlayerAttackRange> playerAttackRange;
    Ref<chiefdom::AnimatorReceiver> animatorReceiver;
    Ref<chiefdom::Weapon> weapon;
    Ref<chiefdom::HpInfo> hpInfo;
    Ref<chiefdom::UIPlayerInfo> uiPlayerInfo;
    std::optional<chiefdom::PlayerInfo> playerInfo; // made by Initialize
    float checkAttackStartWaitTime = 0.0f;
    float checkHouseEnterStopTime = 0.0f;
    float checkBuildEnterStopTime = 0.0f;
    float checkStopTime = 0.0f;
    Ref<Transform> attackTarget;
    bool isAttack = false;
    DamageInfo damageInfo;
    std::vector<Ref<Item_Drop>> dropItems; // pickups waiting, in arrival order
    RoutineHandle checkItemDropCo;
    std::vector<Ref<GameObject>> meatList; // carried meat, bottom first
    Vector3 targetGoldThrowPos{0.0f};
    Vector3 targetThrowPos{0.0f};
    bool isEnterBuild = false;
    bool isLoadCrew = false;
    bool isStartThrowGold = false;
    bool isStartThrowMeat = false;
    bool isShowForgeUI = false;
    bool isMaxMeat = false;
    Material chMaterial;
    chiefdom::WeaponType weaponType = chiefdom::WeaponType::Stone;
    Vector3 meatLastPos{0.0f};
    Ref<chiefdom::PlayerCrewPos> playerCrewPos;
    RoutineHandle throwGoldCo;
    RoutineHandle throwMeatCo;

    // Properties.
    const chiefdom::PlayerInfo* PlayerInfo() const { return playerInfo ? &*playerInfo : nullptr; }
    chiefdom::HpInfo* HpInfo() const { return hpInfo.get(); }
    Transform* TargetMeat() const { return targetMeat.get(); }
    const std::vector<Ref<GameObject>>& MeatList() const { return meatList; }
    chiefdom::PlayerCrewPos* PlayerCrewPos() const { return playerCrewPos.get(); }
    Vector3 TargetGoldThrowPos() const { return targetGoldThrowPos; }
    void SetTargetGoldThrowPos(const Vector3& p) { targetGoldThrowPos = p; }
    Vector3 TargetThrowPos() const { return targetThrowPos; }
    void SetTargetThrowPos(const Vector3& p) { targetThrowPos = p; }
    bool IsTouchDown() const;
    float MaxHp() const { return playerInfo ? playerInfo->abilityInfo.maxHp : 0.0f; }
    float Damage() const { return playerInfo ? playerInfo->abilityInfo.damage : 0.0f; }
    float Speed() const { return playerInfo ? playerInfo->abilityInfo.speed : 0.0f; }
    int Carry() const { return playerInfo ? playerInfo->abilityInfo.carry : 0; }

    // --- Set-up and abilities ---
    void Initialize() override;
    // Abilities from the forge levels; heals fully.
    void SetPlayerInfo();
    // The level label and the skins after experience was added.
    void LevelUp();
    void SetState(chiefdom::CharacterState state) override;

    // --- Building sites (called by the site whose range he enters or leaves) ---
    void EnterBuild();
    void ExitBuild();
    void ResetEnterStopTime(float time);
    void ShowCrewLoadUI();
    void StartLoadCrew();
    void StopLoadCrew();
    void StartThrowGold();
    void StartThrowMeat();
    void OnStopThrowGold();
    void OnStopThrowMeat();

    // --- Loot ---
    void AddDropItem(Item_Drop* item);

    // --- Combat ---
    void StartAttack();
    void StopAttack();
    void SetAttackTarget(Transform* target);
    void SetTarget(bool active);
    void AttackRangeOnOff(bool active);
    void StartTribeBattle();
    void StopTribeBattle();
    void AnimatorReceive(const std::string& receiveEvent);

    // --- Injury, death and revival ---
    using CharacterBase::TakeDamage;
    void TakeDamage(float damage);
    void OnStun();
    // Let go alive by a dinosaur that seized or stunned him: he stands up where he is.
    void OnStunRelease();
    void OnDie();
    void OnNotRevival();
    void OnRevival();

    void Update() override;
    void LateUpdate() override;
    void OnDestroy() override;

    template <class V>
    void Reflect(V& v) {
        CharacterBase::Reflect(v);
        v("characterSkinLevels", characterSkinLevels);
        v("targetMeat", targetMeat);
        v("attackStartWaitTime", attackStartWaitTime);
    }

    // Whether the frame gate lets him move this frame.
    bool CanMove() const;

private:
    void Movement();
    void OnEnterBuild();
    // Stops every payment or loading in progress (touching at a non-house site, leaving a house).
    void StopBuildActions();
    void ApplySkins(bool applyMaterial);
    void SetMeatMaxUI(bool show);
    // The top carried meat that still exists, or null.
    GameObject* TopMeat() const;
    void RestackMeat();

    Routine ThrowGold();
    Routine ThrowMeat();
    Routine CheckDropItem();
    void EndCheckDropItem();
    // A one-shot delay in scaled game time.
    void Later(float seconds, std::function<void()> action);
    Routine DelayedAction(float seconds, std::function<void()> action);

    int receiverRegistration_ = 0;
};

} // namespace chiefdom
