/*
 * Moves an animal with a nav agent: it rests and strolls around its home until Animal hands it a
 * target, then chases, strikes and waits out the attack delay. AiMoveStart rests, shifts the
 * moveTarget object and sets off; LateUpdate begins the next rest on arrival, or strikes once the
 * target is in reach. The flag isAttack holds back a further strike and isStop holds back the
 * arrival test, so every change of behaviour has to keep both in step with the agent and the
 * animation.
 */
#include "game/opponents/AnimalAi.h"

#include "engine/assets/Serialize.h"
#include "engine/core/World.h"
#include "engine/nav/NavAgent.h"
#include "engine/platform/Random.h"
#include "engine/time/Time.h"
#include "game/characters/Player.h"
#include "game/characters/PlayerAi.h"
#include "game/opponents/Animal.h"
#include "game/opponents/OpponentSupport.h"

#include <limits>

namespace chiefdom {

CHIEFDOM_COMPONENT(AnimalAi);

namespace {

constexpr float kRestMin = 2.0f;
constexpr float kRestMax = 5.0f;
constexpr int kStrollMin = -5; // whole-number stroll offsets, the top excluded
constexpr int kStrollMax = 5;
constexpr float kStartMoveDelay = 0.1f;
constexpr float kWatchPause = 0.05f;

// A crew member struck by an animal; false when the target is not one.
bool StrikeCrew(Transform& target, float damage) {
    PlayerAi* crew = target.GetComponent<PlayerAi>();
    if (!crew) return false;
    crew->TakeDamage(damage);
    return true;
}

} // namespace

// Zero, also the answer when there is no animal, marks one that stays put: Init gives it no
// moveTarget and LateUpdate returns at once, so it does not strike either.
float AnimalAi::RecordSpeed() const {
    const Animal* a = animal.get();
    return a ? a->animalInfo.abilityInfo.speed : 0.0f;
}

void AnimalAi::SetMovement(bool on) { opponents::SetMovement(agent.get(), on); }

void AnimalAi::SetDestination(Transform* t) { opponents::SetDestination(agent.get(), t); }

void AnimalAi::StopMoveRoutines() {
    StopRoutine(aiMoveCo);
    StopRoutine(aiMoveCheckDistanceCo);
}

void AnimalAi::StartAiMove() {
    // Ends a rest already under way, so that two routines do not shift the point in turn.
    StopRoutine(aiMoveCo);
    aiMoveCo = StartRoutine(AiMoveStart());
}

void AnimalAi::Later(float seconds, std::function<void()> action) {
    opponents::Later(*this, seconds, std::move(action));
}

void AnimalAi::Init() {
    AiBase::Initialize();
    if (!animal) animal = GetComponent<chiefdom::Animal>();
    agent = GetComponent<NavAgent>();

    // Created beside the animal, not under it: a child would travel along with the animal and
    // could not be reached.
    GameObject& targetObject = world().CreateGameObject("Target", transform().parent());
    targetObject.transform().SetPosition(transform().position());
    moveTargetInitPos = transform().position();

    if (RecordSpeed() != 0.0f) {
        if (NavAgent* a = agent.get()) a->maxSpeed = RecordSpeed();
        moveTarget = &targetObject.transform();
        SetDestination(moveTarget.get());
        isMove = true;
        StartAiMove();
    } else {
        SetMovement(false);
        isStop = true;
        SetDestination(nullptr);
        StopRoutine(aiMoveCo);
        Destroy(&targetObject);
    }
}

Routine AnimalAi::AiMoveStart() {
    StopRoutine(aiMoveCheckDistanceCo);
    if (Animal* a = animal.get()) a->SetState(AnimalState::Idle);
    co_await CountFrameTimes{Random::Range(kRestMin, kRestMax)};
    // The animal may have died during the rest; going on would set a dead body walking.
    if (IsDie) {
        aiMoveCo = {};
        co_return;
    }
    if (Transform* point = moveTarget.get()) {
        // Strolls alternate between a step out and the way home. Each step out starts from home,
        // so the point stays within 5 units of it on either axis: home (10, 0, 10) with offsets -5
        // and 4 gives (5, 0, 14).
        if (isMove) {
            const int dx = Random::Range(kStrollMin, kStrollMax);
            const int dz = Random::Range(kStrollMin, kStrollMax);
            point->SetPosition(point->position() + Vector3(static_cast<float>(dx), 0.0f, static_cast<float>(dz)));
            isMove = false;
        } else {
            point->SetPosition(moveTargetInitPos);
            isMove = true;
        }
    }
    if (Animal* a = animal.get()) a->SetState(AnimalState::Walk);
    SetMovement(true);
    StartRoutine(OnStartMove());
    CheckMove();
    aiMoveCo = {};
}

// Clears isStop only after a short delay, so an arrival still reported for the previous point does
// not end the new stroll at once.
Routine AnimalAi::OnStartMove() { return opponents::SetAfter(isStop, false, kStartMoveDelay); }

void AnimalAi::CheckMove() {
    opponents::WatchStroll(*this, aiMoveCheckDistanceCo, aiMoveCo, {kWatchInterval, kStuckDistance, kWatchPause},
                           [this] { return AiMoveStart(); });
}

void AnimalAi::LateUpdate() {
    Animal* a = animal.get();
    if (!a || IsDie || RecordSpeed() == 0.0f) return;

    Transform* target = attackTarget.get();
    if (!target) {
        NavAgent* nav = agent.get();
        if (!isStop && nav && nav->reachedDestination()) {
            SetMovement(false);
            StopMoveRoutines();
            // Lets an arrival count once; otherwise every later frame would start the rest anew
            // and the animal would not set off.
            isStop = true;
            aiMoveCo = StartRoutine(AiMoveStart());
        }
        return;
    }
    if (isAttack) return;
    StopMoveRoutines();
    // The test is on the chief, not on the target, so the chief's death also calls the animal off
    // a crew member.
    if (Player* chief = opponents::Chief(); chief && chief->IsDie) {
        attackTarget.reset();
        isAttack = false;
        SetMovement(true);
        isStop = false;
        SetDestination(moveTarget.get());
        a->SetState(AnimalState::Walk);
        return;
    }
    const AnimalState state = a->AnimalState();
    if (state != AnimalState::Walk && state != AnimalState::Idle) return;
    // Height is ignored, so a target on a ledge directly above counts as in reach.
    if (Vec3::DistanceXZ(transform().position(), target->position()) <= kAttackReach) {
        opponents::FaceTowards(transform(), target->position());
        isAttack = true;
        SetMovement(false);
        a->SetState(AnimalState::Attack);
        // The damage lands as the strike begins, not at AttackEnd; isAttack, set above, keeps the
        // following frames from striking again.
        OnAttack();
    }
}

void AnimalAi::OnAttack() {
    Animal* a = animal.get();
    Transform* target = attackTarget.get();
    if (!a || !target) return;
    damageInfo.target = target;
    damageInfo.damage = a->animalInfo.abilityInfo.damage;
    damageInfo.player = false;
    if (StrikeCrew(*target, damageInfo.damage)) return;
    if (Player* chief = target->GetComponent<Player>()) chief->TakeDamage(damageInfo.damage);
}

// Animal calls this repeatedly while someone is in range, so it has to bear being given the same
// target again.
void AnimalAi::OnAttack(Transform* _attackTarget) {
    if (IsDie) return;
    attackTarget = _attackTarget;
    Animal* a = animal.get();
    if (!_attackTarget) {
        if (!isAttack) SetDestination(moveTarget.get());
        isAttack = false;
        SetMovement(true);
        if (a) a->SetState(AnimalState::Walk);
        return;
    }
    SetDestination(_attackTarget);
    // During a strike only the target and destination change; switching to Walk here would cut the
    // attack animation short.
    if (isAttack) return;
    CheckMove();
    SetMovement(true);
    if (a) a->SetState(AnimalState::Walk);
}

void AnimalAi::OnAttackEnd() {
    Animal* a = animal.get();
    if (!a) return;
    Transform* target = attackTarget.get();
    if (!target) {
        isAttack = false;
        SetMovement(true);
        isStop = false;
        SetDestination(moveTarget.get());
        a->SetState(AnimalState::Walk);
        return;
    }
    if (Vec3::DistanceXZ(transform().position(), target->position()) <= kAttackReach) {
        a->SetState(AnimalState::Idle);
        Ref<AnimalAi> self = this;
        // isAttack stays set through the delay, which spaces the strikes: with an attackDelayTime
        // of 1.5 the next one can come 1.5 seconds after AttackEnd. The Ref covers an animal
        // destroyed in the meantime.
        Later(a->animalInfo.abilityInfo.attackDelayTime, [self] {
            if (AnimalAi* ai = self.get()) ai->isAttack = false;
        });
        return;
    }
    // A target that has stepped out of reach is chased at once, without the delay.
    isAttack = false;
    SetDestination(target);
    CheckMove();
    SetMovement(true);
    a->SetState(AnimalState::Walk);
}

void AnimalAi::OnDie() {
    SetMovement(false);
    // The stroll point is kept while the target is dropped, because OnRespawn walks to that point
    // again.
    attackTarget.reset();
    isAttack = false;
    isStop = true;
    SetDestination(nullptr);
    StopMoveRoutines();
}

void AnimalAi::OnRespawn() {
    SetMovement(true);
    isAttack = false;
    isStop = false;
    // Makes the first stroll after a respawn lead home, wherever the animal died.
    isMove = false;
    attackTarget.reset();
    StartAiMove();
    SetDestination(moveTarget.get());
}

void AnimalAi::OnStopTuto() {
    SetMovement(false);
    attackTarget.reset();
    isAttack = false;
    // With isStop set and both routines stopped, LateUpdate finds no arrival to act on and starts
    // no new stroll.
    isStop = true;
    SetDestination(nullptr);
    StopMoveRoutines();
    if (Animal* a = animal.get()) a->SetState(AnimalState::Idle);
}

} // namespace chiefdom
