#pragma once
// The hit points of everything that can be hurt: the chief, crew members, tribe warriors, animals and
// dinosaurs. Applies damage and healing, feeds the floating bars and numbers, and reports death to its
// owner exactly once per life.
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"
#include "game/foundation/Enums.h"
#include "game/foundation/Records.h"

#include <functional>

namespace chiefdom {

class Animal;
class Dino;
class Enemy;
class PlayerAi;
class UIEnemyInfo;
class UIPlayerInfo;

class HpInfo : public Component {
public:
    float maxHp = 0.0f;
    float currentHp = 0.0f;
    bool dead = false; // death has been reported
    // The owner, set by the owner itself (at most one of them).
    Ref<chiefdom::Animal> animal;
    Ref<chiefdom::Dino> dino;
    Ref<chiefdom::Enemy> enemy;
    Ref<chiefdom::PlayerAi> playerAi;
    AnimalType animalType = AnimalType::None;
    DinoType dinoType = DinoType::None;
    EnemyType enemyType = EnemyType::None;
    Ref<chiefdom::UIEnemyInfo> uiEnemyInfo;
    Ref<chiefdom::UIPlayerInfo> uiPlayerInfo;
    bool isPlayer = false;
    bool isPlayerAi = false;
    bool isEnemy = false;
    float damage = 0.0f; // the last hit

    chiefdom::Animal* Animal() const { return animal.get(); }
    chiefdom::Dino* Dino() const { return dino.get(); }
    chiefdom::Enemy* Enemy() const { return enemy.get(); }
    chiefdom::PlayerAi* PlayerAi() const { return playerAi.get(); }

    // Every Init heals fully and brings the record back to life.
    void Init_Player(const AbilityInfo& info, chiefdom::UIPlayerInfo* ui);
    void Init_PlayerAi(const AbilityInfo& info, chiefdom::UIPlayerInfo* ui); // `ui` is not kept
    void Init_Enemy(const AbilityInfo& info, chiefdom::UIEnemyInfo* ui);
    void Init_Animal(AnimalType type, const AbilityInfo& info, chiefdom::UIEnemyInfo* ui);
    void Init_Dino(DinoType type, const AbilityInfo& info, chiefdom::UIEnemyInfo* ui);

    // Ignored while the stage is cleared or damage is off. Does not look at `dead`: the owners refuse
    // hits once they are dead.
    void TakeDamage(float amount);
    // Nothing at full HP; otherwise heals up to the maximum and shows the whole amount.
    void RecoveryHp(float recovery);
    void SetHpUI();
    void OnDie();
    // Marks the record dead without reporting anything.
    void OnDead() { dead = true; }

    // Where the floating numbers go: the play screen sets these when it is set up and clears them when it
    // goes away; an empty hook shows nothing. `screenPos` is the creature's position through the main
    // camera (z = depth in front of it); `dir` is -1, 0 or 1.
    struct UiHooks {
        std::function<void(bool isPlayer, int damage, int dir, const Vector3& screenPos)> ShowDamageUI;
        std::function<void(bool isPlayer, float recovery, int dir, const Vector3& screenPos)> ShowRecoveryUI;
    };
    static UiHooks& Ui();

    template <class V>
    void Reflect(V&) {}

private:
    void InitEnemySide(const AbilityInfo& info, chiefdom::UIEnemyInfo* ui);
    Vector3 ScreenPosition() const;
};

// One self-healing clock (the chief's and each crew member's): the start accumulator must pass the start
// wait before the tick accumulator runs; each time the tick accumulator passes the tick wait it returns
// to 0 and the step reports a tick. Resetting the start accumulator (a fight) leaves the tick one as it is.
bool RecoveryClockStep(float& startTime, float& tickTime, float frameTime, float startWait, float tickWait);

} // namespace chiefdom
