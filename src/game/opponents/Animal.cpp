/*
 * Ties together the parts of one animal: info bar, hit points, animator, movement AI, attack range
 * and hit zones. Init finds these parts and points several of them back to the animal, so it has
 * to run before anything else. A hit sets IsDamage, which lets SetAttackTarget pass a target on to
 * the AI. OnDie starts the respawn countdown that FixedUpdate runs down before it calls OnRespawn.
 * The death flag itself is kept in the AI.
 */
#include "game/opponents/Animal.h"

#include "engine/anim/Animator.h"
#include "engine/assets/Serialize.h"
#include "engine/core/World.h"
#include "engine/platform/Log.h"
#include "engine/platform/Random.h"
#include "engine/time/Time.h"
#include "engine/ui/Camera.h"
#include "engine/ui/RectTransform.h"
#include "game/characters/AnimatorReceiver.h"
#include "game/characters/AttackBoneInfo.h"
#include "game/characters/HpInfo.h"
#include "game/characters/Player.h"
#include "game/characters/PlayerAi.h"
#include "game/characters/UIPlay.h"
#include "game/flow/StageManager.h"
#include "game/foundation/CommonFunc.h"
#include "game/opponents/AnimalAi.h"
#include "game/opponents/AnimalAttackRange.h"
#include "game/opponents/OpponentSupport.h"
#include "game/stage/Stage.h"
#include "game/ui/UIEnemyInfo.h"
#include "game/ui/UIManager.h"

#include <fmt/format.h>

namespace chiefdom {

CHIEFDOM_COMPONENT(Animal);
CHIEFDOM_COMPONENT(AnimalAttack);

namespace {

} // namespace

// An animal without an AI counts as alive, and OnDie does nothing for it.
bool Animal::IsDie() const {
    const AnimalAi* ai = animalAi.get();
    return ai && ai->IsDie;
}

void Animal::Init(const ::chiefdom::AnimalInfo& _animalInfo) {
    animalInfo = _animalInfo;
    const AbilityInfo& ability = animalInfo.abilityInfo;

    // The bar is created before the HpInfo step because HpInfo receives a pointer to it; a bar
    // that already exists is used again.
    if (!uiEnemyInfo) {
        uiEnemyInfo = opponents::MakeInfoBar(fmt::format("Animal '{}'", gameObject().name));
        if (chiefdom::UIEnemyInfo* panel = uiEnemyInfo.get()) opponents::AddInfoBar(*panel);
    }
    if (chiefdom::UIEnemyInfo* panel = uiEnemyInfo.get())
        panel->InitInfo(&transform(), animalInfo.level, ability, animalInfo.dropItemInfos, animalInfo.dropItemHoldTime);

    hpInfo = GetComponent<chiefdom::HpInfo>();
    if (chiefdom::HpInfo* hp = hpInfo.get()) {
        hp->animal = this;
        hp->Init_Animal(animalInfo.animalType, ability, uiEnemyInfo.get());
    } else {
        LogWarning(fmt::format("Animal '{}': no HpInfo; it cannot be hurt", gameObject().name));
    }

    animator = GetComponentInChildren<chiefdom::Animator>(true);
    SetState(chiefdom::AnimalState::Idle);
    if (chiefdom::Animator* anim = animator.get()) {
        // The old registration goes before its id is overwritten; otherwise it could no longer be
        // removed and events would arrive twice.
        if (AnimatorReceiver* old = animatorReceiver.get()) old->RemoveReceiver(receiverRegistration_);
        animatorReceiver = anim->GetComponent<AnimatorReceiver>();
        if (AnimatorReceiver* receiver = animatorReceiver.get()) {
            // The callback holds a Ref and checks it, so an event that arrives after the animal is
            // gone is dropped.
            Ref<Animal> self = this;
            receiverRegistration_ = receiver->AddReceiver([self](const std::string& receiveEvent) {
                if (Animal* a = self.get()) a->AnimatorReceive(receiveEvent);
            });
        }
    }

    animalAi = GetComponent<chiefdom::AnimalAi>();
    if (chiefdom::AnimalAi* ai = animalAi.get()) {
        // The AI reads its speed from animalInfo through this pointer, so the record is stored and
        // the pointer set before ai->Init.
        ai->animal = this;
        ai->Init();
    } else {
        LogWarning(fmt::format("Animal '{}': no AnimalAi; it neither moves nor fights", gameObject().name));
    }
    attackBoneInfos.clear();
    for (AttackBoneInfo* bone : GetComponentsInChildren<AttackBoneInfo>(true)) {
        bone->Init(this);
        attackBoneInfos.emplace_back(bone);
    }

    animalAttackRange = GetComponentInChildren<chiefdom::AnimalAttackRange>(true);
    if (chiefdom::AnimalAttackRange* range = animalAttackRange.get()) {
        if (ability.damage > 0.0f) range->animal = this;
        else range->gameObject().SetActive(false); // a harmless animal never targets anyone
    }
    bulletList.clear();
}

// Asking for the current state again does nothing, so callers may repeat a state without
// restarting its animation. The enum's number goes straight to the animator, so renumbering
// AnimalState changes which animation plays.
void Animal::SetState(chiefdom::AnimalState state) {
    if (state == animalState_) return;
    animalState_ = state;
    if (chiefdom::Animator* anim = animator.get()) anim->Play(static_cast<int>(state));
}

void Animal::SetAttackTarget(Transform* _attackTarget) {
    if (IsDie()) return;
    chiefdom::AnimalAttackRange* range = animalAttackRange.get();
    if (!_attackTarget) {
        IsDamage = false;
        if (range) range->isTarget = false;
    } else if (range) {
        // Set even for an animal that has not been hurt: someone in range is enough to hold back
        // regeneration in FixedUpdate.
        range->isTarget = true;
    }
    // Animals never go for anyone before they have been hurt, and calm down whenever their range is empty.
    if (chiefdom::AnimalAi* ai = animalAi.get()) ai->OnAttack(IsDamage ? _attackTarget : nullptr);
}

void Animal::TakeDamage(float _damage, GameObject* _bullet) {
    if (IsDie()) return;
    if (_bullet) bulletList.emplace_back(_bullet);
    // Set before the hit points drop, so that if the hit leads to OnDie, the zero written there
    // stands.
    damageTime = kDamageShowTime;
    if (chiefdom::AnimalAi* ai = animalAi.get()) ai->TakeDamage();
    if (chiefdom::HpInfo* hp = hpInfo.get()) hp->TakeDamage(_damage);
    IsDamage = true;
}

void Animal::SetTargetPlayer(bool _isTarget) {
    // An armed animal's isTarget belongs to SetAttackTarget. For a harmless one, whose range
    // object Init switched off, the flag serves only to pause healing.
    if (animalInfo.abilityInfo.damage > 0.0f) return;
    if (chiefdom::AnimalAttackRange* range = animalAttackRange.get()) range->isTarget = _isTarget;
}

void Animal::OnDie() {
    chiefdom::AnimalAi* ai = animalAi.get();
    // Makes a second call harmless: the countdown is not restarted and the body is not scheduled
    // to hide twice.
    if (!ai || ai->IsDie) return;
    // Raised before the other steps, so that hits and targets arriving meanwhile are turned away
    // by the IsDie checks.
    ai->IsDie = true;
    opponents::ForgetDeadTarget();
    IsDamage = false;
    damageTime = 0.0f;
    remainRespawnTime = animalInfo.abilityInfo.respawnTime;
    if (chiefdom::UIEnemyInfo* panel = uiEnemyInfo.get()) {
        panel->OnDie(true);
        panel->RespawnTimeOnOff(false);
    }
    ai->OnDie();
    SetState(chiefdom::AnimalState::Die);

    Ref<Animal> self = this;
    // With a respawnTime of 0.5 the animal is alive again when this runs 1 second after death, and
    // the body stays visible.
    opponents::Later(*this, kHideDelay, [self] {
        Animal* a = self.get();
        // A very short respawn time may already have brought it back.
        if (a && a->IsDie()) opponents::HideBody(a->animalObj, a->bulletList);
    });
}

void Animal::OnRespawn() {
    chiefdom::AnimalAi* ai = animalAi.get();
    // Cleared first: while it is set, TakeDamage and SetAttackTarget ignore the animal and
    // FixedUpdate would call OnRespawn again.
    if (ai) ai->IsDie = false;
    IsDamage = false;
    const AbilityInfo& ability = animalInfo.abilityInfo;
    if (chiefdom::UIEnemyInfo* panel = uiEnemyInfo.get())
        panel->InitInfo(&transform(), animalInfo.level, ability, animalInfo.dropItemInfos, animalInfo.dropItemHoldTime);
    if (chiefdom::HpInfo* hp = hpInfo.get()) hp->Init_Animal(animalInfo.animalType, ability, uiEnemyInfo.get());
    if (GameObject* body = animalObj.get()) body->SetActive(true);
    if (ai) ai->OnRespawn();
    SetState(chiefdom::AnimalState::Idle);
    bulletList.clear();
}

Transform* Animal::TargetBone() const { return opponents::RandomBone(attackBoneInfos); }

void Animal::AnimatorReceive(const std::string& receiveEvent) {
    // The AI keeps isAttack set from the strike until this event, so an attack animation has to
    // send it for the next strike to follow.
    if (receiveEvent == "AttackEnd")
        if (chiefdom::AnimalAi* ai = animalAi.get()) ai->OnAttackEnd();
}

void Animal::OnMoveStopTuto() {
    if (chiefdom::AnimalAi* ai = animalAi.get()) ai->OnStopTuto();
}

void Animal::FixedUpdate() {
    chiefdom::AnimalAi* ai = animalAi.get();
    if (!ai) return;
    const float step = Time::deltaTime;
    if (ai->IsDie) {
        recoveryStartTime = 0.0f;
        if (remainRespawnTime > 0.0f) remainRespawnTime -= step;
        // A respawnTime of zero brings the animal back on the first step after its death.
        if (remainRespawnTime <= 0.0f) OnRespawn();
    } else if (chiefdom::AnimalAttackRange* range = animalAttackRange.get()) {
        // Being targeted resets the wait, so healing has to sit out the full kRecoveryStartWait
        // again afterwards. An animal without an attack range does not regenerate.
        if (range->isTarget) {
            recoveryStartTime = 0.0f;
        } else if (RecoveryClockStep(recoveryStartTime, recoveryTime, step, kRecoveryStartWait, kRecoveryTick)) {
            if (chiefdom::HpInfo* hp = hpInfo.get()) hp->RecoveryHp(animalInfo.abilityInfo.hpRecovery);
        }
    }
    UpdatePanel();
}

void Animal::UpdatePanel() {
    chiefdom::UIEnemyInfo* panel = uiEnemyInfo.get();
    if (!panel) return;
    // IsInstance is asked first so that instance() is not used when there is no stage manager; the
    // stage then counts as not cleared.
    const bool stageClear = StageManager::IsInstance() && StageManager::instance()->StageClear();
    opponents::StepInfoBar(*panel, transform().position(), damageTime, stageClear, kPanelOffset);
}

void Animal::OnDestroy() {
    if (AnimatorReceiver* receiver = animatorReceiver.get()) receiver->RemoveReceiver(receiverRegistration_);
    // The bar lives on the interface, not under the animal.
    if (chiefdom::UIEnemyInfo* panel = uiEnemyInfo.get()) Destroy(&panel->gameObject());
}

} // namespace chiefdom
