/*
 * Ties a dinosaur's parts together: its record, health, AI, attack range, clips, info bar and
 * warning marker. The range hands in targets, which go on to the AI only while the dinosaur counts
 * as hurt; hits go to the health component, and OnDie and OnRespawn move everything between one
 * life and the next. The physics step counts down to the respawn or lets a dinosaur left alone
 * heal, then updates the bar. Init must run first, since it finds the components the other methods
 * use, and the AI's IsDie is the one record of death.
 */
#include "game/opponents/Dino.h"

#include "engine/anim/Animation.h"
#include "engine/assets/Serialize.h"
#include "engine/core/World.h"
#include "engine/platform/Audio.h"
#include "engine/platform/Log.h"
#include "engine/time/Time.h"
#include "game/characters/AttackBoneInfo.h"
#include "game/characters/HpInfo.h"
#include "game/data/ResourcesManager.h"
#include "game/flow/StageManager.h"
#include "game/opponents/DinoAi.h"
#include "game/opponents/DinoAttackRange.h"
#include "game/opponents/OpponentSupport.h"
#include "game/ui/TargetWarning.h"
#include "game/ui/UIEnemyInfo.h"

#include <fmt/format.h>

namespace chiefdom {

CHIEFDOM_COMPONENT(Dino);

float Dino::AttackReach(DinoType type) {
    switch (type) {
    case DinoType::Comp: return 1.5f;
    case DinoType::Raptor: return 2.5f;
    default: return 3.5f;
    }
}

bool Dino::AttacksOnSight(DinoType type) { return type == DinoType::Trex || type == DinoType::Raptor; }

// A walking dinosaur plays the clip ending in Move and a dying one the clip ending in Death, so
// clip assets must carry these words and not the state names.
std::string Dino::ClipName(DinoType type, chiefdom::DinoState state) {
    const char* clip = "Idle";
    switch (state) {
    case chiefdom::DinoState::Idle: clip = "Idle"; break;
    case chiefdom::DinoState::Walk: clip = "Move"; break;
    case chiefdom::DinoState::Die: clip = "Death"; break;
    case chiefdom::DinoState::Attack: clip = "Attack"; break;
    case chiefdom::DinoState::Dash: clip = "Dash"; break;
    case chiefdom::DinoState::Skill: clip = "Skill"; break;
    case chiefdom::DinoState::Eat: clip = "Eat"; break;
    }
    return fmt::format("Boss_{}_{}", EnumName(type), clip);
}

bool Dino::IsDie() const {
    const chiefdom::DinoAi* ai = dinoAi.get();
    return ai && ai->IsDie;
}

// ---------------------------------------------------------------------------------------------
// Set-up

void Dino::FillPanel() {
    if (chiefdom::UIEnemyInfo* panel = uiEnemyInfo.get())
        panel->InitInfo(&transform(), dinoInfo.level, dinoInfo.abilityInfo, dinoInfo.dropItemInfos,
                        dinoInfo.dropItemHoldTime);
}

// The order matters: the bar exists before the health component receives it, and the record and
// the animation are in place before the AI starts, because DinoAi::Init reads the speed from the
// one and finds its model through the other.
void Dino::Init(const ::chiefdom::DinoInfo& _dinoInfo) {
    dinoInfo = _dinoInfo;
    // A repeated call keeps the bar it has and only fills it anew.
    if (!uiEnemyInfo) {
        uiEnemyInfo = opponents::MakeInfoBar(fmt::format("Dino '{}'", gameObject().name));
        if (chiefdom::UIEnemyInfo* panel = uiEnemyInfo.get()) opponents::AddInfoBar(*panel);
    }
    FillPanel();

    hpInfo = GetComponent<chiefdom::HpInfo>();
    if (chiefdom::HpInfo* hp = hpInfo.get()) {
        hp->dino = this;
        hp->Init_Dino(dinoInfo.dinoType, dinoInfo.abilityInfo, uiEnemyInfo.get());
    } else {
        LogWarning(fmt::format("Dino '{}': no HpInfo; it cannot be hurt", gameObject().name));
    }

    animation = GetComponentInChildren<chiefdom::Animation>(true);
    // Forgetting the state makes the Idle clip play even if the state was Idle already.
    hasState_ = false;
    SetState(chiefdom::DinoState::Idle);

    dinoAi = GetComponent<chiefdom::DinoAi>();
    if (chiefdom::DinoAi* ai = dinoAi.get()) {
        ai->dino = this;
        ai->Init();
    } else {
        LogWarning(fmt::format("Dino '{}': no DinoAi; it neither moves nor fights", gameObject().name));
    }

    attackBoneInfos.clear();
    for (AttackBoneInfo* bone : GetComponentsInChildren<AttackBoneInfo>(true)) {
        bone->Init(this);
        attackBoneInfos.emplace_back(bone);
    }
    dinoAttackRange = GetComponentInChildren<chiefdom::DinoAttackRange>(true);
    if (chiefdom::DinoAttackRange* range = dinoAttackRange.get()) range->Init(this);
    bulletList.clear();
}

void Dino::SetState(chiefdom::DinoState state) {
    // Asking again for the current state does nothing, so callers may repeat it without restarting
    // the clip.
    if (hasState_ && state == dinoState_) return;
    hasState_ = true;
    dinoState_ = state;
    if (chiefdom::Animation* clips = animation.get()) clips->Play(ClipName(dinoInfo.dinoType, state));
}

// ---------------------------------------------------------------------------------------------
// Targets and the warning marker

void Dino::SetAttackTarget(Transform* _attackTarget) {
    if (IsDie()) return;
    chiefdom::DinoAttackRange* range = dinoAttackRange.get();
    if (!_attackTarget) {
        IsDamage = false;
        if (range) range->isTarget = false;
        ClearWarning();
    } else {
        // For the other kinds only TakeDamage sets IsDamage, and losing the target above clears
        // it, so they calm down and must be hurt again.
        if (AttacksOnSight(dinoInfo.dinoType)) IsDamage = true;
        if (range) range->isTarget = true;
    }
    chiefdom::DinoAi* ai = dinoAi.get();
    if (!IsDamage) {
        // A peaceful kind ignores intruders until it is hurt.
        if (ai) ai->OnAttack(nullptr);
        return;
    }
    if (ai) ai->OnAttack(_attackTarget);
    if (!targetWarning && _attackTarget && tr_TargetWarning) ShowWarning();
}

void Dino::ShowWarning() {
    const ResourcesManager* catalogue = ResourcesManager::IsInstance() ? ResourcesManager::instance() : nullptr;
    if (!catalogue || !catalogue->dinoTargetWarning) return;
    Transform* anchor = tr_TargetWarning.get();
    // The marker is created under the dinosaur's parent, not under the dinosaur, and ClearWarning
    // removes it.
    GameObject* marker =
        Instantiate(catalogue->dinoTargetWarning, anchor->position(), Quat::identity, transform().parent());
    chiefdom::TargetWarning* warning = marker ? marker->GetComponent<chiefdom::TargetWarning>() : nullptr;
    if (!warning) {
        LogWarning(fmt::format("Dino '{}': the warning template '{}' has no TargetWarning", gameObject().name,
                               catalogue->dinoTargetWarning.path()));
        if (marker) Destroy(marker);
        return;
    }
    targetWarning = warning;
    warning->On(anchor);
    PlayCue("roar");
    // The marker shows for a moment; the object stays until the target is gone, so it shows once per
    // engagement.
    Ref<chiefdom::TargetWarning> shown = warning;
    opponents::Later(*this, kWarningShowTime, [shown] {
        if (chiefdom::TargetWarning* w = shown.get()) w->Off();
    });
}

void Dino::ClearWarning() {
    if (chiefdom::TargetWarning* warning = targetWarning.get()) Destroy(&warning->gameObject());
    targetWarning.reset();
}

// ---------------------------------------------------------------------------------------------
// Hits, death and respawn

void Dino::TakeDamage(float _damage, GameObject* _bullet) {
    if (IsDie()) return;
    if (_bullet) bulletList.emplace_back(_bullet);
    damageTime = kDamageShowTime;
    if (chiefdom::DinoAi* ai = dinoAi.get()) ai->TakeDamage();
    // Hurt before the hit lands, so the killing blow leaves it calm.
    IsDamage = true;
    if (chiefdom::HpInfo* hp = hpInfo.get()) hp->TakeDamage(_damage);
}

void Dino::SetTargetPlayer(bool _isTarget) {
    // An armed dinosaur's flag belongs to SetAttackTarget; letting the chief's aim write it too
    // would overturn what its own range decided.
    if (dinoInfo.abilityInfo.damage > 0.0f) return;
    if (chiefdom::DinoAttackRange* range = dinoAttackRange.get()) range->isTarget = _isTarget;
}

void Dino::OnDie() {
    chiefdom::DinoAi* ai = dinoAi.get();
    // A second call during the same death would start the respawn countdown over, so it stops
    // here.
    if (!ai || ai->IsDie) return;
    // Set before anything else, so that hits, targets and clip events arriving from here on are
    // turned away.
    ai->IsDie = true;
    opponents::ForgetDeadTarget();
    IsDamage = false;
    damageTime = 0.0f;
    remainRespawnTime = dinoInfo.abilityInfo.respawnTime;
    if (chiefdom::UIEnemyInfo* panel = uiEnemyInfo.get()) {
        panel->OnDie(true);
        panel->RespawnTimeOnOff(false);
    }
    ai->OnDie();
    ClearWarning();
    SetState(chiefdom::DinoState::Die);

    Ref<Dino> self = this;
    opponents::Later(*this, kHideDelay, [self] {
        Dino* d = self.get();
        // A very short respawn time may already have brought it back.
        if (d && d->IsDie()) opponents::HideBody(d->dinoObj, d->bulletList);
    });
}

void Dino::OnRespawn() {
    IsDamage = false;
    // The bar is filled and the health set up again from the stored record, as in Init.
    FillPanel();
    if (chiefdom::HpInfo* hp = hpInfo.get()) hp->Init_Dino(dinoInfo.dinoType, dinoInfo.abilityInfo, uiEnemyInfo.get());
    chiefdom::DinoAi* ai = dinoAi.get();
    if (ai) ai->OnRespawn();
    SetState(chiefdom::DinoState::Idle);
    bulletList.clear();
    if (GameObject* body = dinoObj.get()) body->SetActive(true);
    // Cleared last. The stroll that ai->OnRespawn started looks at IsDie only after a rest of at
    // least 2 seconds, so it still finds it false.
    if (ai) ai->IsDie = false;
}

Transform* Dino::TargetBone() const { return opponents::RandomBone(attackBoneInfos); }

// ---------------------------------------------------------------------------------------------
// Each physics step: the respawn countdown, regeneration and the panel

void Dino::FixedUpdate() {
    // Without an AI nothing here runs, the bar included.
    chiefdom::DinoAi* ai = dinoAi.get();
    if (!ai) return;
    const float step = Time::deltaTime;
    if (ai->IsDie) {
        recoveryStartTime = 0.0f;
        if (remainRespawnTime > 0.0f) remainRespawnTime -= step;
        // With a respawn time of 1 and a step of 0.02 this comes true after about 50 steps; with a
        // time of 0, on the first step after death.
        if (remainRespawnTime <= 0.0f) OnRespawn();
    } else if (chiefdom::DinoAttackRange* range = dinoAttackRange.get()) {
        if (range->isTarget) {
            // Being aimed at holds the wait at zero, so healing needs an unbroken spell without a
            // target.
            recoveryStartTime = 0.0f;
        } else if (RecoveryClockStep(recoveryStartTime, recoveryTime, step, kRecoveryStartWait, kRecoveryTick)) {
            if (chiefdom::HpInfo* hp = hpInfo.get()) hp->RecoveryHp(dinoInfo.abilityInfo.hpRecovery);
        }
    }
    // The bar is updated in death too, as this stands outside both branches.
    if (chiefdom::UIEnemyInfo* panel = uiEnemyInfo.get()) {
        const bool stageClear = StageManager::IsInstance() && StageManager::instance()->StageClear();
        opponents::StepInfoBar(*panel, transform().position(), damageTime, stageClear, kPanelOffset);
    }
}

void Dino::OnDestroy() {
    ClearWarning();
    // The bar lives on the interface, not under the dinosaur.
    if (chiefdom::UIEnemyInfo* panel = uiEnemyInfo.get()) {
        opponents::RemoveInfoBar(*panel);
        Destroy(&panel->gameObject());
    }
}

} // namespace chiefdom
