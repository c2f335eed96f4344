/*
 * Moves a dinosaur and times its attacks. Without a target, a stroll routine rests, places the
 * shared move point and walks there; LateUpdate starts the next round on arrival. With one,
 * LateUpdate starts the attack of the record's type, and events from the model's clips then apply
 * its effects and end it. isAttack blocks a new attack while one is under way and during the rest
 * after it, and attackCount_ tells that rest from a later one. Dino must set the record before
 * Init and raises IsDie before calling OnDie.
 */
#include "game/opponents/DinoAi.h"

#include "engine/anim/Animation.h"
#include "engine/assets/Serialize.h"
#include "engine/core/World.h"
#include "engine/nav/NavAgent.h"
#include "engine/physics/Collider.h"
#include "engine/platform/Random.h"
#include "game/characters/AnimatorReceiver.h"
#include "game/characters/Player.h"
#include "game/characters/PlayerAi.h"
#include "game/opponents/Dino.h"
#include "game/opponents/DinoAttack.h"
#include "game/opponents/OpponentSupport.h"

namespace chiefdom {

CHIEFDOM_COMPONENT(DinoAi);

namespace {

constexpr float kRestMin = 2.0f;
constexpr float kRestMax = 5.0f;
constexpr float kStartMoveDelay = 0.1f;
constexpr float kWatchPause = 0.05f;

// What a dinosaur does to a crew member or the chief.
void Hurt(CharacterBase& victim, float damage) {
    if (auto* crew = dynamic_cast<PlayerAi*>(&victim)) crew->TakeDamage(damage);
    else if (auto* chief = dynamic_cast<Player*>(&victim)) chief->TakeDamage(damage);
}

void Stun(CharacterBase& victim) {
    if (auto* crew = dynamic_cast<PlayerAi*>(&victim)) crew->OnStun();
    else if (auto* chief = dynamic_cast<Player*>(&victim)) chief->OnStun();
}

void Release(CharacterBase& victim) {
    if (auto* crew = dynamic_cast<PlayerAi*>(&victim)) crew->OnStunRelease();
    else if (auto* chief = dynamic_cast<Player*>(&victim)) chief->OnStunRelease();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The agent

float DinoAi::RecordSpeed() const {
    const Dino* d = dino.get();
    return d ? d->dinoInfo.abilityInfo.speed : 0.0f;
}

void DinoAi::SetMovement(bool on) { opponents::SetMovement(agent.get(), on); }

void DinoAi::SetDestination(Transform* t) { opponents::SetDestination(agent.get(), t); }

void DinoAi::SetMaxSpeed(float speed) {
    if (NavAgent* a = agent.get()) a->maxSpeed = speed;
}

void DinoAi::SetColliders(bool on) {
    for (const Ref<Collider>& c : colliders)
        if (Collider* collider = c.get()) collider->SetEnabled(on);
}

// Height is ignored and the limit itself counts: a raptor, whose reach is 2.5, may strike at
// exactly 2.5.
bool DinoAi::WithinReach(const Transform& target) const {
    const Dino* d = dino.get();
    return d && Vec3::DistanceXZ(transform().position(), target.position()) <= d->Reach();
}

// Looks for a crew member first, then for the chief; a dead one counts as no victim, so late clip
// events do it nothing.
CharacterBase* DinoAi::Victim(Transform* target) const {
    if (!target) return nullptr;
    CharacterBase* victim = target->GetComponent<PlayerAi>();
    if (!victim) victim = target->GetComponent<Player>();
    return victim && !victim->IsDie ? victim : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Set-up

void DinoAi::Init() {
    AiBase::Initialize();
    if (!dino) dino = GetComponent<chiefdom::Dino>();
    agent = GetComponent<NavAgent>();

    Dino* d = dino.get();
    GameObject* model = d && d->animation ? &d->animation->gameObject() : nullptr;
    // Without this a second Init would leave two registrations on the same receiver, and each clip
    // event would act twice.
    if (AnimatorReceiver* old = animatorReceiver.get()) old->RemoveReceiver(receiverRegistration_);
    animatorReceiver = model ? model->GetComponent<AnimatorReceiver>() : nullptr;
    if (AnimatorReceiver* receiver = animatorReceiver.get()) {
        Ref<DinoAi> self = this;
        receiverRegistration_ = receiver->AddReceiver([self](const std::string& receiveEvent) {
            if (DinoAi* ai = self.get()) ai->AnimatorReceive(receiveEvent);
        });
    }
    colliders.clear();
    if (model)
        for (Collider* c : model->GetComponents<Collider>()) colliders.emplace_back(c);

    dinoAttack = GetComponent<chiefdom::DinoAttack>();
    if (DinoAttack* attack = dinoAttack.get()) attack->Init();

    moveTargetInitPos = transform().position();
    // A speed of 0 marks a dinosaur that stays put: no stroll point is made here, and LateUpdate
    // leaves early, so it starts no attack either.
    if (RecordSpeed() != 0.0f) {
        if (!moveTarget) moveTarget = &world().CreateGameObject("Target", transform().parent()).transform();
        moveTarget->SetPosition(moveTargetInitPos);
        SetMaxSpeed(RecordSpeed());
        SetDestination(moveTarget.get());
        // Makes the first leg a random one, since the point already lies at the spawn position.
        isMove = true;
        StartAiMove();
    } else {
        SetMovement(false);
        isStop = true;
        SetDestination(nullptr);
        StopRoutine(aiMoveCo);
    }
}

// ---------------------------------------------------------------------------------------------
// Strolling

void DinoAi::StartAiMove() {
    StopRoutine(aiMoveCo);
    aiMoveCo = StartRoutine(AiMoveStart());
}

void DinoAi::StopMoveRoutines() {
    StopRoutine(aiMoveCo);
    StopRoutine(aiMoveCheckDistanceCo);
}

// One round of the stroll: stand idle for 2 to 5 seconds, place the next point, then walk. Arrival
// is noticed in LateUpdate, not here.
Routine DinoAi::AiMoveStart() {
    if (DinoAttack* attack = dinoAttack.get()) attack->Init();
    // Standing still is intended during the rest, so the watchdog that looks for a stuck dinosaur
    // must not run.
    StopRoutine(aiMoveCheckDistanceCo);
    if (Dino* d = dino.get()) d->SetState(DinoState::Idle);
    co_await opponents::CountOver(Random::Range(kRestMin, kRestMax));
    if (IsDie) {
        aiMoveCo = {};
        co_return;
    }
    if (Transform* point = moveTarget.get()) {
        // Legs alternate through isMove: with the spawn at (10, 0, 10) and offsets of 3 and 4 the
        // point goes to (13, 0, 14), and on the next round back to (10, 0, 10).
        if (isMove) {
            const float dx = Random::Range(minMoveRange, maxMoveRange);
            const float dz = Random::Range(minMoveRange, maxMoveRange);
            point->SetPosition(point->position() + Vector3(dx, 0.0f, dz));
            isMove = false;
        } else {
            point->SetPosition(moveTargetInitPos);
            isMove = true;
        }
    }
    if (Dino* d = dino.get()) d->SetState(DinoState::Walk);
    CheckMove();
    SetMovement(true);
    // LateUpdate ignores arrival while isStop is set, which gives the agent 0.1 seconds to get
    // going towards the new point before its arrival is tested.
    StartRoutine(OnStartMove());
    aiMoveCo = {};
}

Routine DinoAi::OnStartMove() { return opponents::SetAfter(isStop, false, kStartMoveDelay); }

void DinoAi::CheckMove() {
    opponents::WatchStroll(*this, aiMoveCheckDistanceCo, aiMoveCo, {kWatchInterval, kStuckDistance, kWatchPause},
                           [this] { return AiMoveStart(); });
}

// ---------------------------------------------------------------------------------------------
// Decisions, after each frame's updates

void DinoAi::LateUpdate() {
    Dino* d = dino.get();
    if (!d || IsDie || RecordSpeed() == 0.0f) return;

    Transform* target = attackTarget.get();
    if (!target) {
        // A dash runs to its end event even when its point is reached early (its colliders come back there).
        NavAgent* nav = agent.get();
        if (!isStop && nav && nav->reachedDestination() && d->DinoState() != DinoState::Dash) {
            SetMovement(false);
            StopMoveRoutines();
            // Set as the new round begins, so the same arrival does not start a second one on the
            // next frame.
            isStop = true;
            aiMoveCo = StartRoutine(AiMoveStart());
        }
        return;
    }
    // Until the end event and the rest have cleared isAttack, the attack under way is left to the
    // clip events.
    if (isAttack) return;
    StopMoveRoutines();
    // The chief's death ends the pursuit even when the target is a crew member; the dinosaur walks
    // back to its stroll point.
    if (Player* chief = opponents::Chief(); chief && chief->IsDie) {
        attackTarget.reset();
        isAttack = false;
        SetMovement(true);
        isStop = false;
        SetDestination(moveTarget.get());
        d->SetState(DinoState::Walk);
        return;
    }
    const DinoState state = d->DinoState();
    // Other states belong to clips that have yet to send their end event, so a new attack must
    // wait.
    if (state != DinoState::Walk && state != DinoState::Idle) return;
    StartAttack(*target);
}

void DinoAi::StartAttack(Transform& target) {
    Dino* d = dino.get();
    DinoAttack* attack = dinoAttack.get();
    switch (d->dinoInfo.attackType) {
    // A dash is started from any distance, unlike the other attacks, which wait until the target
    // is within reach.
    case AttackType::Dash: {
        SetColliders(false);
        const Vector3 here = transform().position();
        Vector3 toward = target.position() - here;
        // A target on the very same spot gives no direction and normalizing would divide by zero,
        // so the dash goes straight ahead. Otherwise an offset of (3, 0, 4) becomes (0.6, 0, 0.8),
        // and the point lies that many times kDashDistance away at the dinosaur's own height.
        toward = glm::length(toward) > 1e-5f ? glm::normalize(toward) : transform().forward();
        const Vector3 point(here.x + toward.x * kDashDistance, here.y, here.z + toward.z * kDashDistance);
        // The dash borrows the stroll point as its destination, and it is fixed from here: the
        // dash does not follow a target that moves away.
        if (Transform* dashPoint = moveTarget.get()) dashPoint->SetPosition(point);
        opponents::FaceTowards(transform(), point);
        SetDestination(moveTarget.get());
        isAttack = true;
        ++attackCount_;
        // It stands still while the clip opens; the Dash event starts the run at the speed set
        // here.
        SetMovement(false);
        SetMaxSpeed(d->dinoInfo.attackMoveSpeed);
        d->SetState(DinoState::Dash);
        if (attack) attack->OnDashAttackStart();
        return;
    }
    case AttackType::Eat:
        if (!WithinReach(target)) return;
        opponents::FaceTowards(transform(), target.position());
        isAttack = true;
        ++attackCount_;
        SetMovement(false);
        d->SetState(DinoState::Eat);
        if (attack) attack->OnEatAttackStart();
        return;
    default:
        if (!WithinReach(target)) return;
        opponents::FaceTowards(transform(), target.position());
        isAttack = true;
        ++attackCount_;
        SetMovement(false);
        d->SetState(DinoState::Attack);
        if (attack) attack->OnAttackStart();
        return;
    }
}

// ---------------------------------------------------------------------------------------------
// Orders from the dinosaur

void DinoAi::OnAttack(Transform* _attackTarget) {
    if (IsDie) return;
    attackTarget = _attackTarget;
    Dino* d = dino.get();
    if (!_attackTarget) {
        SetMaxSpeed(RecordSpeed());
        SetDestination(moveTarget.get());
        isAttack = false;
        // A strike or dash under way finishes through its own end event.
        const DinoState state = d ? d->DinoState() : DinoState::Idle;
        if (state != DinoState::Attack && state != DinoState::Dash)
            if (DinoAttack* attack = dinoAttack.get()) attack->Init();
        return;
    }
    // A dasher keeps to the stroll point, since its attack starts from any distance and takes that
    // point over; the others walk at the target itself.
    const bool dashes = d && d->dinoInfo.attackType == AttackType::Dash;
    SetDestination(dashes ? moveTarget.get() : _attackTarget);
    // The range repeats its call each frame, and one during an attack may change the target and
    // destination but must not set the dinosaur walking in the middle of a strike.
    if (isAttack) return;
    CheckMove();
    SetMovement(true);
    if (d) d->SetState(DinoState::Walk);
    SetMaxSpeed(RecordSpeed());
}

// ---------------------------------------------------------------------------------------------
// Clip events

void DinoAi::AnimatorReceive(const std::string& receiveEvent) {
    Dino* d = dino.get();
    if (!d || IsDie) return;
    DinoAttack* attack = dinoAttack.get();
    const AbilityInfo& ability = d->dinoInfo.abilityInfo;
    Transform* target = attackTarget.get();

    if (receiveEvent == "Attack") {
        damageInfo.damage = ability.damage;
        // AttackType::Target hurts just the current target, wherever it now stands; the other
        // types leave the choice of victims to DinoAttack.
        if (d->dinoInfo.attackType != AttackType::Target) {
            if (attack) attack->OnAttack(damageInfo);
        } else if (target) {
            damageInfo.target = target;
            damageInfo.player = false;
            if (CharacterBase* victim = Victim(target)) Hurt(*victim, damageInfo.damage);
        }
    } else if (receiveEvent == "Dash") {
        SetMovement(true);
        damageInfo.damage = ability.damage;
        if (attack) attack->OnDashAttack(damageInfo);
    } else if (receiveEvent == "DashEnd") {
        OnDashEnd();
    } else if (receiveEvent == "Eat") {
        if (attack) attack->OnEatAttack(d->dinoInfo.eatCount);
    } else if (receiveEvent == "EatTarget") {
        damageInfo.damage = ability.damage;
        if (attack) attack->OnEat(damageInfo);
    } else if (receiveEvent == "SkillTarget") {
        // One already stunned is not claimed, so that ReleaseSkillVictim ends only a stun that
        // this dinosaur caused.
        if (CharacterBase* victim = Victim(target); victim && !victim->IsStun) {
            Stun(*victim);
            skillVictim_ = victim;
        }
    } else if (receiveEvent == "SkillTargetEnd") {
        damageInfo.damage = ability.damage;
        if (target) {
            damageInfo.target = target;
            damageInfo.player = false;
            if (CharacterBase* victim = Victim(target)) Hurt(*victim, kSkillFactor * damageInfo.damage);
        }
        // Outside the target test, so a victim is freed even if the target was lost meanwhile.
        ReleaseSkillVictim();
    } else if (receiveEvent == "AttackEnd" || receiveEvent == "EatEnd" || receiveEvent == "SkillEnd") {
        OnAttackEnd();
    }
}

void DinoAi::RestThenAttackAgain() {
    Dino* d = dino.get();
    if (!d) return;
    Ref<DinoAi> self = this;
    // If attack 4 starts this rest and attack 5 begins before it ends, the callback compares 5
    // with 4 and leaves isAttack set.
    const int attack = attackCount_;
    opponents::Later(*this, d->dinoInfo.abilityInfo.attackDelayTime, [self, attack] {
        // A rest that an attack started since has overtaken no longer counts.
        if (DinoAi* ai = self.get(); ai && ai->attackCount_ == attack) ai->isAttack = false;
    });
}

void DinoAi::OnAttackEnd() {
    Dino* d = dino.get();
    if (DinoAttack* attack = dinoAttack.get()) attack->Init();
    ReleaseSkillVictim();
    isStop = false;
    Transform* target = attackTarget.get();
    if (!target) {
        isAttack = false;
        SetMovement(true);
        SetDestination(moveTarget.get());
        d->SetState(DinoState::Walk);
        return;
    }
    if (WithinReach(*target)) {
        // isAttack stays true through the rest, which keeps LateUpdate from striking again before
        // attackDelayTime has passed.
        d->SetState(DinoState::Idle);
        RestThenAttackAgain();
        return;
    }
    isAttack = false;
    SetDestination(target);
    CheckMove();
    SetMovement(true);
    d->SetState(DinoState::Walk);
}

void DinoAi::OnDashEnd() {
    Dino* d = dino.get();
    if (DinoAttack* attack = dinoAttack.get()) attack->Init();
    isStop = false;
    SetColliders(true);
    // The next stroll starts where the dash ended: a dash stopped short by a wall leaves its point
    // out of reach.
    if (Transform* point = moveTarget.get()) point->SetPosition(transform().position());
    SetMaxSpeed(RecordSpeed());
    if (!attackTarget) {
        isAttack = false;
        SetMovement(true);
        SetDestination(moveTarget.get());
        d->SetState(DinoState::Walk);
        return;
    }
    // After a dash it rests wherever the target is; Idle then lets LateUpdate start the next dash
    // directly.
    SetMovement(false);
    d->SetState(DinoState::Idle);
    RestThenAttackAgain();
}

void DinoAi::ReleaseSkillVictim() {
    CharacterBase* victim = skillVictim_.get();
    skillVictim_.reset();
    if (victim && !victim->IsDie && victim->IsStun) Release(*victim);
}

// ---------------------------------------------------------------------------------------------
// Death and respawn

void DinoAi::OnDie() {
    attackTarget.reset();
    isAttack = false;
    SetMovement(false);
    isStop = true;
    SetDestination(nullptr);
    if (DinoAttack* attack = dinoAttack.get()) attack->Init();
    StopMoveRoutines();
    ReleaseSkillVictim();
    SetColliders(true); // a dash cut short by death never reaches its end event
}

void DinoAi::OnRespawn() {
    if (NavAgent* a = agent.get()) a->Teleport(moveTargetInitPos);
    else transform().SetPosition(moveTargetInitPos);
    SetMovement(true);
    SetMaxSpeed(RecordSpeed());
    attackTarget.reset();
    isAttack = false;
    isStop = false;
    // The first leg of the new life puts the point back on the spawn position, from wherever a
    // stroll or dash had left it.
    isMove = false;
    if (DinoAttack* attack = dinoAttack.get()) attack->Init();
    StartAiMove();
    SetDestination(moveTarget.get());
}

void DinoAi::OnDestroy() {
    if (AnimatorReceiver* receiver = animatorReceiver.get()) receiver->RemoveReceiver(receiverRegistration_);
    // The stroll point is a sibling, not a child: it would outlive the dinosaur.
    if (Transform* point = moveTarget.get()) Destroy(&point->gameObject());
}

} // namespace chiefdom
