/*
 * Keeps one enemy warrior's record, health, floating bar and life cycle, and passes movement and
 * fighting on to EnemyAi. The camp calls Init first; the first battle of the warrior's own camp
 * then makes the bar and fills health. Damage runs through TakeDamage to HpInfo, which calls OnDie
 * at zero health, and OnRespawn later undoes what death changed. IsDie ties these paths together:
 * it blocks damage and recovery, and the delayed death steps test it again before they act.
 * FixedUpdate drives recovery between battles and the placing of the bar.
 */
#include "game/opponents/Enemy.h"

#include "engine/assets/Serialize.h"
#include "engine/core/World.h"
#include "engine/platform/Log.h"
#include "engine/time/Time.h"
#include "game/characters/EffectManager.h"
#include "game/characters/HpInfo.h"
#include "game/characters/Player.h"
#include "game/characters/PlayerAi.h"
#include "game/characters/Weapon.h"
#include "game/opponents/EnemyAi.h"
#include "game/opponents/OpponentSupport.h"
#include "game/stage/Stage.h"
#include "game/stage/StageTribe.h"
#include "game/ui/UIEnemyInfo.h"
#include "game/ui/UIGlobal.h"
#include "game/ui/UIManager.h"

#include <fmt/format.h>

namespace chiefdom {

CHIEFDOM_COMPONENT(Enemy);

namespace {

// Every crew member of the stage's axe, spear and ride lists chooses its battle target again.
void CrewDropTargets(Stage& stage) {
    for (std::vector<Ref<PlayerAi>>* crews : {&stage.axeCrewList, &stage.spearCrewList, &stage.rideCrewList})
        for (const Ref<PlayerAi>& crew : *crews)
            if (PlayerAi* member = crew.get()) member->SetTarget(false);
}

} // namespace

void Enemy::Init(const ::chiefdom::EnemyInfo& _enemyInfo, int _areaNo, int _areaId) {
    CharacterBase::Initialize();
    areaNo = _areaNo;
    areaId = _areaId;
    // The record must be stored before EnemyAi::Init runs, because that reads the enemy type and
    // speed from it.
    enemyInfo = _enemyInfo;
    hpInfo = GetComponent<chiefdom::HpInfo>();
    if (!hpInfo) LogWarning(fmt::format("Enemy '{}': no HpInfo; it cannot be hurt", gameObject().name));
    weapon = GetComponent<chiefdom::Weapon>();
    enemyAi = GetComponent<chiefdom::EnemyAi>();
    if (chiefdom::EnemyAi* ai = enemyAi.get()) ai->Init(this);
    else LogWarning(fmt::format("Enemy '{}': no EnemyAi; it neither moves nor fights", gameObject().name));

    // Health is filled when the first battle makes the bar, and at every return.
    switch (enemyInfo.enemyType) {
    case chiefdom::EnemyType::Axe:
        if (chiefdom::Weapon* held = weapon.get()) held->Init(chiefdom::WeaponType::Axe);
        break;
    case chiefdom::EnemyType::Spear:
    case chiefdom::EnemyType::Head:
        if (chiefdom::Weapon* held = weapon.get()) held->Init(chiefdom::WeaponType::Spear);
        break;
    // A rider with speed 0 gets no state from EnemyAi::Init, which starts a stroll only for
    // warriors that can move, so the mounted idle is set here.
    case chiefdom::EnemyType::Ride: SetState(chiefdom::CharacterState::RideIdle); break;
    default: break;
    }
}

void Enemy::TakeDamage(float _damage) {
    if (IsDie) return;
    CharacterBase::TakeDamage();
    // Set before the health is lowered: a deadly hit runs OnDie inside the HpInfo call, and the
    // zero it writes to damageTime must be the value that stays.
    damageTime = kDamageShowTime;
    if (chiefdom::HpInfo* hp = hpInfo.get()) hp->TakeDamage(_damage);
}

// Compares both parts of the key, area number and id, with the camp now on the stage. Without a
// live stage or a camp the answer is false, so starting and stopping a battle then do nothing.
bool Enemy::InBattleOfOwnCamp() const {
    Stage* stage = opponents::LiveStage();
    StageTribe* camp = stage ? stage->StageTribe() : nullptr;
    return camp && IsOfTribe(camp->tribeInfo.areaNo, camp->tribeInfo.id);
}

void Enemy::MakePanel() {
    uiEnemyInfo = opponents::MakeInfoBar(fmt::format("Enemy '{}'", gameObject().name));
    if (chiefdom::HpInfo* hp = hpInfo.get()) {
        // HpInfo needs this link to report the death back. The bar passed next may be null when
        // none could be made; health is still filled from the ability record.
        hp->enemy = this;
        hp->Init_Enemy(enemyInfo.abilityInfo, uiEnemyInfo.get());
    }
    if (chiefdom::UIEnemyInfo* panel = uiEnemyInfo.get()) {
        opponents::AddInfoBar(*panel);
        panel->InitInfo(&transform(), enemyInfo.level, enemyInfo.abilityInfo, enemyInfo.dropItemInfos,
                        enemyInfo.dropItemHoldTime);
    }
    // Set even when no bar came out of it, so later battles neither try again nor refill health
    // through this path.
    panelMade_ = true;
}

void Enemy::StartTribeBattle() {
    if (!InBattleOfOwnCamp()) return;
    // Without a bar template the bar is tried once; health is filled either way.
    if (!uiEnemyInfo && !panelMade_) MakePanel();
    // Runs after MakePanel, so the warrior has its health before it walks into the fight.
    if (chiefdom::EnemyAi* ai = enemyAi.get()) ai->StartBattle();
}

void Enemy::StopTribeBattle() {
    if (!InBattleOfOwnCamp()) return;
    if (chiefdom::EnemyAi* ai = enemyAi.get()) ai->StopBattle();
}

void Enemy::OnDie() {
    // Keeps loot, gold and the camp's check from running twice for one death.
    if (IsDie) return;
    damageTime = 0.0f;
    // Set before the calls below, since EnemyAi, the camp's check and the delayed steps all work
    // on a warrior that already counts as dead.
    IsDie = true;
    if (chiefdom::UIEnemyInfo* panel = uiEnemyInfo.get()) {
        panel->OnDie(true); // scatters the loot other than gold
        panel->RespawnTimeOnOff(false);
    }
    if (chiefdom::EnemyAi* ai = enemyAi.get()) ai->OnDie();

    Stage* stage = opponents::LiveStage();
    // The chief and the crews may still be locked on this warrior; clearing the lock lets them
    // choose another opponent.
    if (Player* chief = opponents::Chief()) chief->SetTarget(false);
    if (stage) CrewDropTargets(*stage);
    if (StageTribe* camp = stage ? stage->StageTribe() : nullptr) camp->Check_AllKill();

    if (EffectManager* effects = EffectManager::IsInstance() ? EffectManager::instance() : nullptr) {
        if (GameObject* effect = effects->GetEffect(EffectType::DeathEnemy)) {
            if (Effect* e = effect->GetComponent<Effect>()) e->StartPlay(true);
            effect->transform().SetPosition(transform().position() + Vector3(0.0f, kEffectHeight, 0.0f));
        }
    }

    // Leaves any strike or walk at once; the death state follows after kDeathStateDelay, 0.1
    // seconds.
    SetState(EnemyAi::RestState(enemyInfo.enemyType));
    // The delayed steps hold a Ref instead of a bare pointer and test it when they run, because
    // the warrior may be destroyed during the wait.
    Ref<Enemy> self = this;
    // A return that comes sooner than these wins over them.
    opponents::Later(*this, kDeathStateDelay, [self] {
        Enemy* e = self.get();
        if (e && e->IsDie)
            e->SetState(e->enemyInfo.enemyType == chiefdom::EnemyType::Ride ? chiefdom::CharacterState::RideDie
                                                                             : chiefdom::CharacterState::Die);
    });
    opponents::Later(*this, kHideDelay, [self] {
        Enemy* e = self.get();
        if (e && e->IsDie)
            if (GameObject* body = e->enemy.get()) body->SetActive(false);
    });

    // Gold goes straight to the wallet: coins fly from the warrior to the counter, each crediting its share.
    UIGlobal* overlay = UIManager::IsInstance() ? UIManager::instance()->GlobalUI() : nullptr;
    // Only gold records are paid here, one call per record; the other kinds were scattered by the
    // panel's OnDie above.
    for (const DropItemInfo& drop : enemyInfo.dropItemInfos)
        if (drop.ItemType == ItemType::Gold && overlay)
            overlay->GetDropItem(ItemType::Gold, drop.DropAmount, transform().position(), false);
}

void Enemy::OnRespawn() {
    // Cleared first, because the stroll that EnemyAi::OnRespawn may start gives up as soon as it
    // finds the warrior dead.
    IsDie = false;
    if (chiefdom::HpInfo* hp = hpInfo.get()) hp->Init_Enemy(enemyInfo.abilityInfo, uiEnemyInfo.get());
    if (chiefdom::UIEnemyInfo* panel = uiEnemyInfo.get()) {
        panel->InitInfo(&transform(), enemyInfo.level, enemyInfo.abilityInfo, enemyInfo.dropItemInfos,
                        enemyInfo.dropItemHoldTime);
        panel->ActiveOnOff(false);
    }
    if (GameObject* body = enemy.get()) body->SetActive(true);
    if (chiefdom::EnemyAi* ai = enemyAi.get()) ai->OnRespawn();
    // Comes after EnemyAi::OnRespawn, so this is the state the warrior returns in, even in a
    // battle where that call has just set the walk state.
    SetState(EnemyAi::RestState(enemyInfo.enemyType));
}

void Enemy::OpenArea() {
    if (chiefdom::UIEnemyInfo* panel = uiEnemyInfo.get()) {
        // The bar is taken off the list while it still exists, and destroyed after that.
        opponents::RemoveInfoBar(*panel);
        Destroy(&panel->gameObject());
    }
    // With the Ref empty, UpdatePanel and OnDestroy skip the bar. panelMade_ stays true, so no new
    // one is made.
    uiEnemyInfo.reset();
    if (chiefdom::EnemyAi* ai = enemyAi.get()) ai->OpenArea();
}

void Enemy::SetTarget(bool _isActive) {
    if (chiefdom::EnemyAi* ai = enemyAi.get()) ai->isTarget = _isActive;
}

void Enemy::FixedUpdate() {
    RunRecovery(Time::deltaTime);
    UpdatePanel();
}

// Heals in ticks after a quiet wait. Both limits must be exceeded, not just reached. With steps of
// 0.5 seconds the seventh brings recoveryStartTime to 3.5 and lets recoveryTime begin; that passes
// 1.5 on the tenth step, which heals, and then every fourth step heals again.
void Enemy::RunRecovery(float step) {
    Stage* stage = opponents::LiveStage();
    if (IsDie || (stage && stage->IsTribeBattle)) {
        // Any battle on the stage restarts the wait, not only one against this warrior's camp. A
        // partly filled recoveryTime is kept and counts on afterwards.
        recoveryStartTime = 0.0f;
        return;
    }
    recoveryStartTime += step;
    if (recoveryStartTime <= kRecoveryStartWait) return;
    recoveryTime += step;
    if (recoveryTime <= kRecoveryTick) return;
    recoveryTime = 0.0f;
    if (chiefdom::HpInfo* hp = hpInfo.get()) hp->RecoveryHp(enemyInfo.abilityInfo.hpRecovery);
}

void Enemy::UpdatePanel() {
    if (chiefdom::UIEnemyInfo* panel = uiEnemyInfo.get())
        opponents::StepInfoBar(*panel, transform().position(), damageTime, IsDie, kPanelOffset);
}

void Enemy::OnDestroy() {
    // The bar lives on the interface, not under the warrior.
    if (chiefdom::UIEnemyInfo* panel = uiEnemyInfo.get()) {
        opponents::RemoveInfoBar(*panel);
        Destroy(&panel->gameObject());
    }
}

} // namespace chiefdom
