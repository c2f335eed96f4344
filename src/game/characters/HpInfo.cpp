/*
 * Keeps one body's hit points and passes each change on to the bar, the floating number and, at
 * zero, the owner. The side flags set by the Init methods choose the route and are tested in one
 * order throughout: chief, crew member, enemy side. A record with none of them set reaches no
 * display and no owner. The number hook is shared by the records, while the bar belongs to one of
 * them.
 */
#include "game/characters/HpInfo.h"
#include "engine/platform/Audio.h"

#include "engine/assets/Serialize.h"
#include "engine/platform/Random.h"
#include "engine/ui/Camera.h"
#include "game/characters/Player.h"
#include "game/characters/PlayerAi.h"
#include "game/characters/UIPlayerInfo.h"
#include "game/opponents/Animal.h"
#include "game/opponents/Dino.h"
#include "game/opponents/Enemy.h"
#include "game/ui/UIEnemyInfo.h"
#include "game/flow/GamePlayManager.h"
#include "game/flow/StageManager.h"

#include <algorithm>
#include <cmath>

namespace chiefdom {

CHIEFDOM_COMPONENT(HpInfo);

HpInfo::UiHooks& HpInfo::Ui() {
    // One set of hooks serves every record; it is returned by reference so that the play screen
    // can fill and empty it.
    static UiHooks hooks;
    return hooks;
}

void HpInfo::Init_Player(const AbilityInfo& info, chiefdom::UIPlayerInfo* ui) {
    isPlayer = true;
    maxHp = info.maxHp;
    uiPlayerInfo = ui;
    dead = false;
    currentHp = maxHp;
}

void HpInfo::Init_PlayerAi(const AbilityInfo& info, chiefdom::UIPlayerInfo*) {
    isPlayerAi = true;
    maxHp = info.maxHp;
    dead = false;
    currentHp = maxHp;
}

// Common part of the three enemy-side Inits; the animal and dinosaur ones add their type
// afterwards, while Init_Enemy leaves enemyType as it is.
void HpInfo::InitEnemySide(const AbilityInfo& info, chiefdom::UIEnemyInfo* ui) {
    isEnemy = true;
    maxHp = info.maxHp;
    uiEnemyInfo = ui;
    dead = false;
    currentHp = maxHp;
}

void HpInfo::Init_Enemy(const AbilityInfo& info, chiefdom::UIEnemyInfo* ui) { InitEnemySide(info, ui); }

void HpInfo::Init_Animal(AnimalType type, const AbilityInfo& info, chiefdom::UIEnemyInfo* ui) {
    InitEnemySide(info, ui);
    animalType = type;
}

void HpInfo::Init_Dino(DinoType type, const AbilityInfo& info, chiefdom::UIEnemyInfo* ui) {
    InitEnemySide(info, ui);
    dinoType = type;
}

void HpInfo::TakeDamage(float amount) {
    if (StageManager::IsInstance() && StageManager::instance()->StageClear()) return;
    if (GamePlayManager::IsInstance() && GamePlayManager::instance()->IsDamageOff()) return;
    // Kept uncut: a blow of 30 on 12 remaining points leaves 0, but the bar and the number are
    // given 30.
    damage = amount;
    currentHp = std::max(currentHp - amount, 0.0f);
    PlayCue("hit");
    // Shown before the death is marked, so the killing blow still shows its number.
    SetHpUI();
    if (currentHp <= 0.0f && !dead) {
        dead = true;
        OnDie();
    }
}

Vector3 HpInfo::ScreenPosition() const {
    Camera* camera = Camera::main(world());
    return camera ? camera->WorldToScreenPoint(transform().position()) : Vec3::zero;
}

void HpInfo::SetHpUI() {
    const int dir = Random::Range(-1, 2);
    if (dead) return;
    bool playerSide = true;
    if (isPlayer) {
        if (chiefdom::UIPlayerInfo* bar = uiPlayerInfo.get()) bar->SetHP(damage);
    } else if (isPlayerAi) {
        // Crew members have no bar.
    } else if (isEnemy) {
        if (chiefdom::UIEnemyInfo* bar = uiEnemyInfo.get()) bar->SetHP(damage);
        playerSide = false;
    } else {
        return;
    }
    // The number is rounded down, so 7.9 shows as 7, while the bar received the fraction as well.
    if (const auto& show = Ui().ShowDamageUI)
        show(playerSide, static_cast<int>(std::floor(damage)), dir, ScreenPosition());
}

void HpInfo::RecoveryHp(float recovery) {
    if (currentHp >= maxHp) return;
    currentHp = std::min(currentHp + recovery, maxHp);
    bool playerSide = true;
    if (isPlayer) {
        if (chiefdom::UIPlayerInfo* bar = uiPlayerInfo.get()) bar->SetRecoveryHP(recovery);
    } else if (isPlayerAi) {
        // Crew members have no bar.
    } else if (isEnemy) {
        if (chiefdom::UIEnemyInfo* bar = uiEnemyInfo.get()) bar->SetRecoveryHP(recovery);
        playerSide = false;
    } else {
        return;
    }
    // The whole amount is shown even when the maximum cut the gain short.
    if (const auto& show = Ui().ShowRecoveryUI) show(playerSide, recovery, 0, ScreenPosition());
}

void HpInfo::OnDie() {
    if (isPlayer) {
        // The chief is looked up through the play manager; the other owners are references held in
        // this record.
        if (GamePlayManager* gp = GamePlayManager::instance())
            if (chiefdom::Player* chief = gp->Player()) chief->OnDie();
        return;
    }
    if (isPlayerAi) {
        if (chiefdom::PlayerAi* owner = playerAi.get()) owner->OnDie();
        return;
    }
    if (isEnemy) {
        if (chiefdom::Animal* owner = animal.get()) {
            owner->OnDie();
        } else if (chiefdom::Dino* beast = dino.get()) {
            beast->OnDie();
        } else if (chiefdom::Enemy* warrior = enemy.get()) {
            warrior->OnDie();
        }
    }
}

// With waits of 3 s and 1 s and frames of 0.5 s, the start wait is passed on frame 7 and the first
// tick comes on frame 9; later ticks follow every third frame, because the excess over the tick
// wait is dropped.
bool RecoveryClockStep(float& startTime, float& tickTime, float frameTime, float startWait, float tickWait) {
    startTime += frameTime;
    if (startTime <= startWait) return false;
    tickTime += frameTime;
    if (tickTime <= tickWait) return false;
    tickTime = 0.0f;
    return true;
}

} // namespace chiefdom
