/*
 * Moves a warrior between strolling around its post and fighting the player's crews and chief. Out
 * of battle, AiMoveStart rests, moves the stroll point and sets off, while a watcher follows the
 * walk and can start the cycle again. In battle, Update chooses a target and chases it until it is
 * in reach, then starts an attack animation. That animation's events drive the rest:
 * AnimatorReceive deals the damage, and the end event leads through a pause to the next strike.
 * isAttack is true while Update may chase and strike, isTarget locks the chosen crew member, and
 * isStop switches the arrival test off. Init must run first, as a warrior without its Enemy counts
 * as dead.
 */
#include "game/opponents/EnemyAi.h"

#include "engine/anim/Animator.h"
#include "engine/assets/Serialize.h"
#include "engine/core/World.h"
#include "engine/nav/NavAgent.h"
#include "engine/platform/Random.h"
#include "engine/time/Time.h"
#include "game/characters/AnimatorReceiver.h"
#include "game/characters/Player.h"
#include "game/characters/PlayerAi.h"
#include "game/characters/Weapon.h"
#include "game/opponents/Enemy.h"
#include "game/opponents/OpponentSupport.h"
#include "game/opponents/RangeContacts.h"
#include "game/stage/Stage.h"

#include <limits>

namespace chiefdom {

CHIEFDOM_COMPONENT(EnemyAi);

namespace {

// A crew member struck by a warrior's axe or mount.
void StrikeCrew(Transform& target, float damage) {
    // A target without PlayerAi is passed over here; AnimatorReceive tries the Player component
    // next.
    if (PlayerAi* crew = target.GetComponent<PlayerAi>()) crew->TakeDamage(damage);
}

// Must cover the states that AttackState hands out. One left out would let Update's arrival test
// put the warrior to rest in the middle of its strike.
bool IsAttackState(CharacterState s) {
    return s == CharacterState::AttackMelee || s == CharacterState::AttackThrow || s == CharacterState::RideAttack;
}

} // namespace

// ---- the types' table ----

float EnemyAi::AttackReach(chiefdom::EnemyType type) {
    // Reach is inclusive and measured on the ground plane. At a distance of 5 a spear warrior
    // throws, while a rider (3) and an axe warrior (the default, 1) still have to close in.
    switch (type) {
    case chiefdom::EnemyType::Spear:
    case chiefdom::EnemyType::Head: return 6.0f;
    case chiefdom::EnemyType::Ride: return 3.0f;
    default: return 1.0f;
    }
}

bool EnemyAi::AttackState(chiefdom::EnemyType type, chiefdom::CharacterState& state) {
    switch (type) {
    case chiefdom::EnemyType::Axe: state = CharacterState::AttackMelee; return true;
    case chiefdom::EnemyType::Spear:
    case chiefdom::EnemyType::Head: state = CharacterState::AttackThrow; return true;
    case chiefdom::EnemyType::Ride: state = CharacterState::RideAttack; return true;
    // The output is left untouched for a type without an attack, so callers must test the result
    // before using the state.
    default: return false;
    }
}

chiefdom::CharacterState EnemyAi::RestState(chiefdom::EnemyType type) {
    return type == chiefdom::EnemyType::Ride ? CharacterState::RideIdle : CharacterState::Idle;
}

chiefdom::CharacterState EnemyAi::WalkState(chiefdom::EnemyType type) {
    return type == chiefdom::EnemyType::Ride ? CharacterState::RideMoveWalk : CharacterState::MoveWalk;
}

// ---- small helpers ----

bool EnemyAi::Dead() const {
    const Enemy* e = enemy.get();
    // A missing Enemy counts as dead, which lets Update use the pointer without another check once
    // it is past this test.
    return !e || e->IsDie;
}

float EnemyAi::Speed() const {
    const Enemy* e = enemy.get();
    return e ? e->enemyInfo.abilityInfo.speed : 0.0f;
}

void EnemyAi::SetMovement(bool on) { opponents::SetMovement(agent.get(), on); }

void EnemyAi::SetDestination(Transform* t) { opponents::SetDestination(agent.get(), t); }

void EnemyAi::SetState(chiefdom::CharacterState state) {
    if (Enemy* e = enemy.get()) e->SetState(state);
}

float EnemyAi::DistanceTo(const Transform& target) const {
    // Height is ignored, so a target on a slope is no farther away than its ground distance.
    return Vec3::DistanceXZ(transform().position(), target.position());
}

void EnemyAi::FaceTarget(const Transform& target) {
    Vector3 to = target.position() - transform().position();
    to.y = 0.0f;
    // Normalizing a vector of length zero gives no usable direction, so a warrior standing on its
    // target keeps its rotation.
    if (glm::length(to) > 1e-5f) transform().SetRotation(Quat::LookRotation(glm::normalize(to)));
}

// Both must stop together: the watcher is able to start AiMoveStart again, so stopping the stroll
// alone could see it come back to life during a battle or after death.
void EnemyAi::StopMoveRoutines() {
    StopRoutine(aiMoveCo);
    StopRoutine(aiMoveCheckDistanceCo);
}

void EnemyAi::StartAiMove() {
    // The running stroll is ended first, so that two of them never move the same point.
    StopRoutine(aiMoveCo);
    aiMoveCo = StartRoutine(AiMoveStart());
}

void EnemyAi::Later(float seconds, std::function<void()> action) {
    opponents::Later(*this, seconds, std::move(action));
}

// ---- set-up ----

void EnemyAi::Init(chiefdom::Enemy* _enemy) {
    enemy = _enemy;
    enemyType = _enemy ? _enemy->enemyInfo.enemyType : chiefdom::EnemyType::None;
    agent = GetComponent<NavAgent>();
    // Remembered only out of battle. During one the agent carries the high-quality setting from
    // StartBattle, and saving that would lose the value StopBattle has to restore.
    if (NavAgent* a = agent.get(); a && !isBattle) strollAvoidance_ = a->obstacleAvoidanceType;
    switch (enemyType) {
    case chiefdom::EnemyType::Axe: weaponType = chiefdom::WeaponType::Axe; break;
    case chiefdom::EnemyType::Spear:
    case chiefdom::EnemyType::Head: weaponType = chiefdom::WeaponType::Spear; break;
    default: break; // mounted warriors strike with their mount; nothing is thrown
    }

    // Drops the registration of an earlier Init; with two in place, one animation event would
    // strike twice.
    if (chiefdom::AnimatorReceiver* old = AnimatorReceiver.get()) old->RemoveReceiver(receiverRegistration_);
    chiefdom::Animator* animator = _enemy ? _enemy->Animator() : nullptr;
    AnimatorReceiver = animator ? animator->GetComponent<chiefdom::AnimatorReceiver>() : nullptr;
    if (chiefdom::AnimatorReceiver* receiver = AnimatorReceiver.get()) {
        Ref<EnemyAi> self = this;
        receiverRegistration_ = receiver->AddReceiver([self](const std::string& receiveEvent) {
            if (EnemyAi* ai = self.get()) ai->AnimatorReceive(receiveEvent);
        });
    }

    isStop = false;
    SetDestination(moveTarget.get());

    // Created under the warrior's parent rather than under the warrior, since a child would move
    // along with it and could never be reached.
    GameObject& point = world().CreateGameObject("Target", transform().parent());
    point.transform().SetPosition(transform().position());
    moveTargetInitPos = transform().position();

    // Only a warrior that can move gets moveTarget. For one with speed 0 it stays empty, and the
    // destination is cleared.
    if (Speed() != 0.0f) {
        if (NavAgent* a = agent.get()) a->maxSpeed = Speed();
        moveTarget = &point.transform();
        SetDestination(moveTarget.get());
        isMove = true;
        StartAiMove();
    } else {
        // Stays at its post until a battle; the agent keeps its template's speed.
        SetMovement(false);
        isStop = true;
        SetDestination(nullptr);
        StopRoutine(aiMoveCo);
    }
    // Kept for standing warriors too, so OpenArea and OnDestroy can remove the point even where
    // moveTarget was never set.
    targetObject_ = &point;
}

// ---- strolling ----

Routine EnemyAi::AiMoveStart() {
    // The watcher must not judge a warrior that is standing still on purpose during its rest.
    StopRoutine(aiMoveCheckDistanceCo);
    SetState(RestState(enemyType));
    co_await opponents::CountOver(Random::Range(kRestMin, kRestMax));
    // The warrior may have died during the rest, and walking off would overwrite its death state.
    if (Dead()) co_return;
    if (Transform* point = moveTarget.get()) {
        // isMove alternates between an outing and the way home. From a post at (10, 0, 4), offsets
        // of 2 and -1 send the point to (12, 0, 3); the next round puts it back at (10, 0, 4), so
        // undisturbed strolling does not drift away.
        if (isMove) {
            const float dx = Random::Range(-kStrollOffset, kStrollOffset);
            const float dz = Random::Range(-kStrollOffset, kStrollOffset);
            point->SetPosition(point->position() + Vector3(dx, 0.0f, dz));
            isMove = false;
        } else {
            point->SetPosition(moveTargetInitPos);
            isMove = true;
        }
    }
    SetState(WalkState(enemyType));
    SetMovement(true);
    // Clears isStop only after a delay, so the arrival test cannot end the walk before the agent
    // has got going.
    StartRoutine(OnStartMove());
    CheckMove();
    // Emptied as the routine ends, so no handle to a finished stroll is left behind.
    aiMoveCo = {};
}

Routine EnemyAi::OnStartMove() { return opponents::SetAfter(isStop, false, kStartMoveDelay); }

void EnemyAi::CheckMove() {
    opponents::WatchStroll(*this, aiMoveCheckDistanceCo, aiMoveCo, {kWatchInterval, kStuckDistance, kWatchPause},
                           [this] { return AiMoveStart(); });
}

// ---- battle ----

void EnemyAi::StartBattle() {
    // Set, like the lists below, for dead warriors too: one that returns during the battle takes
    // the battle branch of OnRespawn and needs crews to choose from.
    isBattle = true;
    if (NavAgent* a = agent.get()) a->obstacleAvoidanceType = ObstacleAvoidanceType::HighQualityObstacleAvoidance;
    if (Stage* stage = opponents::LiveStage()) {
        // These are the warrior's own copies. CheckCrewList may clear them without touching the
        // stage's lists.
        nearAxeCrewList.insert(nearAxeCrewList.end(), stage->axeCrewList.begin(), stage->axeCrewList.end());
        nearSpearCrewList.insert(nearSpearCrewList.end(), stage->spearCrewList.begin(), stage->spearCrewList.end());
        nearRideCrewList.insert(nearRideCrewList.end(), stage->rideCrewList.begin(), stage->rideCrewList.end());
    }
    if (Dead()) return;
    isAttack = true;
    WalkIntoBattle();
}

void EnemyAi::WalkIntoBattle() {
    StopMoveRoutines();
    SetMovement(true);
    // Holds the arrival test off for kBattleStartDelay, while the agent turns from its stroll
    // point to a battle target.
    isStop = true;
    isMove = false;
    SetState(WalkState(enemyType));
    Ref<EnemyAi> self = this;
    Later(kBattleStartDelay, [self] {
        if (EnemyAi* ai = self.get()) ai->isStop = false;
    });
}

void EnemyAi::StopBattle() {
    isBattle = false;
    if (NavAgent* a = agent.get()) a->obstacleAvoidanceType = strollAvoidance_;
    nearAxeCrewList.clear();
    nearSpearCrewList.clear();
    nearRideCrewList.clear();
    nearCrew.reset();
    nearPlayer.reset();
    attackTarget.reset();
    isAttack = false;
    isTarget = false;
    // The dead have their battle data cleared as well, but must not start strolling; OnRespawn
    // does that later.
    if (Dead()) return;
    SetDestination(moveTarget.get());
    // Stands still through the rest at the start of the stroll; AiMoveStart switches movement on
    // again.
    SetMovement(false);
    isMove = true;
    StartAiMove();
}

// Picks the nearest living member by one pass over the list. Distances of 7, 4 and 9 leave the
// second one chosen, and on a tie the earlier one stays. RunChooser calls this only while isTarget
// is false, which is why a false value at the end means that nobody was found.
void EnemyAi::CheckCrewList(std::vector<Ref<PlayerAi>>& list) {
    nearCrew.reset();
    float best = kFarAway;
    for (const Ref<PlayerAi>& crew : list) {
        if (!range::CrewLiving(crew)) continue;
        Transform* at = range::CrewTransform(crew);
        if (!at) continue;
        const float distance = DistanceTo(*at);
        if (distance < best) {
            best = distance;
            nearCrew = crew;
            isTarget = true;
        }
    }
    // Nobody living in it: its members are not looked at again in this battle.
    if (!isTarget) list.clear();
}

void EnemyAi::CheckCrew_Axe() { CheckCrewList(nearAxeCrewList); }
void EnemyAi::CheckCrew_Spear() { CheckCrewList(nearSpearCrewList); }
void EnemyAi::CheckCrew_Ride() { CheckCrewList(nearRideCrewList); }

void EnemyAi::CheckCrew_Player() {
    Player* chief = opponents::Chief();
    nearPlayer = chief && !chief->IsDie ? chief : nullptr;
}

void EnemyAi::RunChooser(std::vector<Ref<PlayerAi>>& list, void (EnemyAi::*chooser)()) {
    // A locked choice is kept even if another member comes nearer, until something clears
    // isTarget, such as Enemy::SetTarget.
    if (isTarget) return;
    if (list.empty()) nearCrew.reset();
    else (this->*chooser)();
}

void EnemyAi::ChooseTarget() {
    // Axe crews first, then spear, then ride, whatever the distances.
    RunChooser(nearAxeCrewList, &EnemyAi::CheckCrew_Axe);
    if (!nearCrew) RunChooser(nearSpearCrewList, &EnemyAi::CheckCrew_Spear);
    if (!nearCrew) RunChooser(nearRideCrewList, &EnemyAi::CheckCrew_Ride);
    if (!nearCrew) {
        // An empty nearCrew while lists still have members means the lock is held on someone who
        // is gone. Releasing it makes the next Update choose again. The chief becomes the target
        // only when all three lists are empty.
        if (!nearAxeCrewList.empty() || !nearSpearCrewList.empty() || !nearRideCrewList.empty()) {
            isTarget = false;
        } else {
            Player* chief = opponents::Chief();
            nearPlayer = chief && !chief->IsDie ? chief : nullptr;
        }
    }
    if (!nearCrew && !nearPlayer) {
        // Nobody is left to fight, so the warrior heads for its stroll point again.
        attackTarget.reset();
        isTarget = false;
        SetDestination(moveTarget.get());
    } else if (range::CrewLiving(nearCrew)) {
        attackTarget = range::CrewTransform(nearCrew);
    } else if (range::ChiefLiving(nearPlayer)) {
        attackTarget = &nearPlayer->transform();
    }
    if (Transform* target = attackTarget.get()) SetDestination(target);
}

// Lists the states a strike may start from: resting and walking, on foot or mounted. In any other
// state, such as a running attack, ChaseAndStrike only turns the warrior.
bool EnemyAi::StrikeAllowed() const {
    const Enemy* e = enemy.get();
    if (!e) return false;
    switch (e->CharacterState()) {
    case CharacterState::Idle:
    case CharacterState::MoveWalk:
    case CharacterState::RideIdle:
    case CharacterState::RideMoveWalk: return true;
    default: return false;
    }
}

void EnemyAi::StrikeOrChase(const Transform& target) {
    FaceTarget(target);
    if (DistanceTo(target) <= AttackReach(enemyType)) {
        CharacterState attack = CharacterState::Idle;
        if (!AttackState(enemyType, attack)) return; // a type that does not attack
        // Closed for the length of the strike, so Update does not start it anew every frame.
        // OnAttackStart opens it again after the end event and the pause.
        isAttack = false;
        SetMovement(false);
        SetState(attack);
    } else {
        SetMovement(true);
        SetState(WalkState(enemyType));
    }
}

void EnemyAi::ChaseAndStrike() {
    Transform* target = attackTarget.get();
    if (!target) return;
    SetDestination(target);
    if (!StrikeAllowed()) {
        FaceTarget(*target); // an attack is playing
        return;
    }
    StrikeOrChase(*target);
}

void EnemyAi::Update() {
    // Without a chief nothing is chosen, chased or brought to rest.
    if (Dead() || !opponents::Chief()) return;
    if (isBattle) ChooseTarget();
    if (isAttack) {
        ChaseAndStrike();
        return;
    }
    // Arrival. A strike that is playing is left to finish: its end event leads on to the next one, and
    // cutting it short here would leave the warrior standing for the rest of the battle.
    const Enemy* e = enemy.get();
    if (IsAttackState(e->CharacterState())) return;
    NavAgent* nav = agent.get();
    // isStop makes arrival count once per walk: it is set here and cleared again after the next
    // start.
    if (!isStop && nav && nav->reachedDestination()) {
        isStop = true;
        SetState(RestState(enemyType));
    }
}

// ---- strikes ----

void EnemyAi::AnimatorReceive(const std::string& receiveEvent) {
    Enemy* e = enemy.get();
    // Events that still come from an animation after death must neither hurt anyone nor start
    // another strike.
    if (receiveEvent.empty() || !e || e->IsDie) return;
    const AbilityInfo& ability = e->enemyInfo.abilityInfo;
    if (receiveEvent == "AttackThrow") {
        Transform* target = attackTarget.get();
        if (!target) return;
        // damageInfo is a member because its address goes to the weapon, so the data still exists
        // after this function returns. The next strike overwrites it.
        damageInfo.target = target;
        damageInfo.damage = ability.damage;
        damageInfo.distance = DistanceTo(*target);
        damageInfo.tag = "Enemy";
        damageInfo.targetTag = "Player";
        damageInfo.player = true;
        damageInfo.weaponType = weaponType;
        if (chiefdom::Weapon* held = e->Weapon()) held->OnAttackThrow(&damageInfo);
        return;
    }
    if (receiveEvent == "AttackMelee" || receiveEvent == "RideAttack") {
        Transform* target = attackTarget.get();
        // Without a target the blow is dropped, but the end event still comes and carries the
        // cycle on.
        if (!target) return;
        damageInfo.target = target;
        damageInfo.damage = ability.damage;
        damageInfo.player = false;
        StrikeCrew(*target, damageInfo.damage);
        if (Player* chief = target->GetComponent<Player>()) chief->TakeDamage(damageInfo.damage);
        return;
    }
    if (receiveEvent == "AttackThrowEnd" || receiveEvent == "AttackMeleeEnd") {
        if (chiefdom::Weapon* held = e->Weapon()) held->Init();
        // Back to rest before the pause. If the attack state stayed, IsAttackState and
        // StrikeAllowed would both keep treating the strike as running.
        SetState(CharacterState::Idle);
        OnAttack();
        return;
    }
    if (receiveEvent == "RideAttackEnd") {
        SetState(CharacterState::RideIdle);
        OnAttack();
    }
}

void EnemyAi::OnAttack() {
    Player* chief = opponents::Chief();
    if (chief && chief->IsDie) return; // it stands until the battle is reset
    StartRoutine(OnAttackStart());
}

Routine EnemyAi::OnAttackStart() {
    const Enemy* e = enemy.get();
    // The pause comes from the ability record; with 1.5 the next strike or chase begins 1.5
    // seconds after the end event.
    const float pause = e ? e->enemyInfo.abilityInfo.attackDelayTime : 0.0f;
    co_await Seconds{pause};
    // Died while waiting: the death has settled its state.
    if (Dead()) co_return;
    // Read after the pause, because ChooseTarget goes on running meanwhile and may have changed or
    // dropped the target.
    Transform* target = attackTarget.get();
    isAttack = target != nullptr;
    if (!target) {
        SetDestination(moveTarget.get());
        co_return;
    }
    SetDestination(target);
    StrikeOrChase(*target); // in reach the next strike starts at once
}

// ---- death, return, conquest ----

void EnemyAi::OnDie() {
    StopMoveRoutines();
    SetDestination(moveTarget.get());
    SetMovement(false);
    attackTarget.reset();
    isStop = false;
    // The fallen leave the crowd, so the living walk over them instead of around them.
    if (NavAgent* a = agent.get()) a->SetEnabled(false);
}

void EnemyAi::OnRespawn() {
    // Undoes the switch-off in OnDie, and does so before the agent is given a destination and
    // movement again.
    if (NavAgent* a = agent.get()) a->SetEnabled(true);
    if (isBattle) {
        // Walks to its chosen target but does not strike before the next battle start.
        WalkIntoBattle();
        return;
    }
    attackTarget.reset();
    isAttack = false;
    isTarget = false;
    SetDestination(moveTarget.get());
    SetMovement(false);
    isMove = true;
    StartAiMove();
}

void EnemyAi::OpenArea() {
    if (GameObject* point = targetObject_.get()) Destroy(point);
    targetObject_.reset();
    // With this empty, a stroll routine that is still running skips moving the point.
    moveTarget.reset();
    SetDestination(nullptr);
}

void EnemyAi::OnDestroy() {
    // Takes the callback off the animator's receiver, so no entry for a destroyed warrior remains
    // there.
    if (chiefdom::AnimatorReceiver* receiver = AnimatorReceiver.get()) receiver->RemoveReceiver(receiverRegistration_);
    // The stroll point lives beside the warrior, not under it.
    if (GameObject* point = targetObject_.get()) Destroy(point);
}

} // namespace chiefdom
