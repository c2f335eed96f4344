/*
 * Drives one crew member, which walks to a slot, fights a target it is given or picks in a tribe
 * battle, and leaves the stage's books when it dies. Init binds its components and slot and must
 * run before Update does anything. In attack mode Update closes in until Engage starts an attack
 * clip; that clip's events land the blow, and its end event starts a timed wait that engages again
 * or sends the member home. The flags isAttack, isFirstAttack and isStop and the two target
 * references carry the state between these steps. SetState also matters to movement, since
 * entering a walking state frees the agent again.
 */
#include "game/characters/PlayerAi.h"

#include "engine/anim/Animator.h"
#include "engine/assets/Serialize.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/nav/NavAgent.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/platform/Log.h"
#include "engine/platform/Random.h"
#include "engine/time/Time.h"
#include "game/characters/AnimatorReceiver.h"
#include "game/characters/CrewPosInfo.h"
#include "game/characters/EffectManager.h"
#include "game/characters/HpInfo.h"
#include "game/characters/Player.h"
#include "game/characters/Weapon.h"
#include "game/data/GameConfigManager.h"
#include "game/data/TableDataManager.h"
#include "game/data/UserDataManager.h"
#include "game/flow/GamePlayManager.h"
#include "game/flow/StageManager.h"
#include "game/opponents/Animal.h"
#include "game/opponents/Dino.h"
#include "game/opponents/Enemy.h"
#include "game/opponents/OpponentSupport.h"
#include "game/stage/Stage.h"
#include "game/stage/StageTribe.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

namespace chiefdom {

CHIEFDOM_COMPONENT(PlayerAi);

namespace {

constexpr float kBattleStopClear = 0.2f; // a tribe battle's start clears the stop flag again this much later
constexpr float kDieDelay = 0.02f;       // the fall starts this long after the death effect
constexpr float kRemoveDelay = 2.2f;     // a fallen member lies this long
constexpr float kSeizedRemoveDelay = 0.02f;
constexpr float kEffectHeight = 2.0f;
// A member that has slowed below this speed within this many arrival distances of its slot counts as
// arrived (the crowd's spacing may hold it there).
constexpr float kStalledReach = 2.0f;
constexpr float kStalledSpeed = 0.25f;

// An empty reference counts as not living, so callers need no separate null test.
bool EnemyLiving(const Ref<Enemy>& e) { return e && !e->IsDie; }

Transform* EnemyTransform(const Ref<Enemy>& e) { return e ? &e->transform() : nullptr; }

// A crew member's blow on the warrior found on the target; false when there is none.
bool StrikeEnemy(Transform& target, float damage) {
    Enemy* warrior = target.GetComponent<Enemy>();
    if (!warrior) return false;
    warrior->TakeDamage(damage);
    return true;
}
// A crew member's blow on the dinosaur found on the target; false when there is none.
bool StrikeDino(Transform& target, float damage) {
    Dino* dino = target.GetComponent<Dino>();
    if (!dino) return false;
    dino->TakeDamage(damage, nullptr);
    return true;
}

Player* Chief() { return GamePlayManager::IsInstance() ? GamePlayManager::instance()->Player() : nullptr; }

// Gives 0 without a config or for a type outside the three crews, which leaves such a member with
// no speed of its own.
float BaseSpeed(CrewType type) {
    GameConfigManager* config = GameConfigManager::IsInstance() ? GameConfigManager::instance() : nullptr;
    if (!config) return 0.0f;
    switch (type) {
    case CrewType::Axe: return config->MoveSpeed_AxeCrew;
    case CrewType::Spear: return config->MoveSpeed_SpearCrew;
    case CrewType::Ride: return config->MoveSpeed_RideCrew;
    default: return 0.0f;
    }
}

bool IsCrew(CrewType type) { return type == CrewType::Axe || type == CrewType::Spear || type == CrewType::Ride; }

// An ability type other than these two leaves the ability untouched, so a table row may carry one
// without harm here.
void ApplyAbility(CrewAbilityType type, float value, AbilityInfo& ability) {
    switch (type) {
    case CrewAbilityType::Damage: ability.damage = value; break;
    case CrewAbilityType::Hp: ability.maxHp = value; break;
    default: break;
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// States and reach by type

CharacterState PlayerAi::WalkState() const {
    return crewType == CrewType::Ride ? CharacterState::RideMoveWalk : CharacterState::MoveWalk;
}

CharacterState PlayerAi::StandState() const {
    return crewType == CrewType::Ride ? CharacterState::RideIdle : CharacterState::Idle;
}

// A type outside the three crews has no attack clip and falls back to Idle.
CharacterState PlayerAi::AttackState() const {
    switch (crewType) {
    case CrewType::Axe: return CharacterState::AttackMelee;
    case CrewType::Spear: return CharacterState::AttackThrow;
    case CrewType::Ride: return CharacterState::RideAttack;
    default: return CharacterState::Idle;
    }
}

// The type's own reach is added to attackCheckRange, which StartAttack and StartTribeBattle set to
// kOrderedReach for axe and ride crews. A spear member keeps the range it was given. Types outside
// the three are measured like axe crew.
float PlayerAi::Reach() const {
    switch (crewType) {
    case CrewType::Spear: return attackCheckRange + kSpearReach;
    case CrewType::Ride: return attackCheckRange + kRideReach;
    default: return attackCheckRange + kAxeReach;
    }
}

// Measured on the ground plane, so a target higher or lower on a slope is not out of reach for
// that. A target exactly at the reach counts as within it.
bool PlayerAi::WithinReach(const Transform& target) const {
    return Vec3::DistanceXZ(transform().position(), target.position()) <= Reach();
}

// ---------------------------------------------------------------------------------------------
// Agent

void PlayerAi::SetCanMove(bool on) {
    if (NavAgent* a = agent.get()) a->canMove = on;
}

// The agent is given the transform itself and not a point. With null the destination goes to
// infinity, so the last point followed does not remain as a place to walk to.
void PlayerAi::SetDestination(Transform* t) {
    NavAgent* a = agent.get();
    if (!a) return;
    a->target = t;
    if (!t) a->destination = Vector3(std::numeric_limits<float>::infinity());
}

// The looser second test applies only while the agent is heading for the slot; slowing down near
// an enemy or a waypoint must not count as having come home.
bool PlayerAi::ArrivedAtDestination() const {
    const NavAgent* a = agent.get();
    if (!a) return false;
    if (a->reachedDestination()) return true;
    // Crews keep a little apart: a member whose neighbours hold it just short of its slot has stopped there.
    if (!moveTarget || a->target != moveTarget) return false;
    // With an endReachedDistance of 0.5, a member 0.9 from its slot and moving at 0.1 has arrived,
    // because 0.9 is within 2.0 * 0.5 and 0.1 is below 0.25. At 1.1 away, or moving at 0.4, it has
    // not.
    const float left = Vec3::DistanceXZ(transform().position(), a->currentDestination());
    const Vector3 v = a->velocity();
    return left <= kStalledReach * a->endReachedDistance && glm::length(Vector2(v.x, v.z)) < kStalledSpeed;
}

// The argument is added to the type's base speed and is not a distance: 0 puts the member back to
// its plain speed, as Update does on arrival.
void PlayerAi::SetMoveSpeed(float distance) {
    if (!IsCrew(crewType)) return;
    if (NavAgent* a = agent.get()) a->maxSpeed = BaseSpeed(crewType) + distance;
}

// Chooses between striking and walking closer. Within reach, attack mode goes off because the
// clip's events now carry the attack; OnAttackStart turns it on again after the delay. Were it
// left on, Update could start a new attack as soon as the member stood idle, without that wait.
void PlayerAi::Engage(Transform& target) {
    if (WithinReach(target)) {
        isAttack = false;
        SetCanMove(false);
        // Remembers whom this blow was begun against. The clip's events read this and not
        // attackTarget, which may have changed by the time the blow lands.
        prevAttackTarget = &target;
        if (!IsDie && !IsStun) SetState(AttackState());
    } else {
        // Attack mode stays on: the frame logic keeps closing in.
        SetCanMove(true);
        SetState(WalkState());
    }
}

// The height difference is dropped so the member turns without tilting. A target almost exactly
// above or below gives no direction, and normalizing a zero vector would yield an invalid
// rotation.
void PlayerAi::FaceTarget(const Transform& target) {
    Vector3 to = target.position() - transform().position();
    to.y = 0.0f;
    if (glm::length(to) > 1e-5f) transform().SetRotation(Quat::LookRotation(glm::normalize(to)));
}

// Falls back to the current stage when the one found at Init is gone, and may still return null,
// so callers test it.
Stage* PlayerAi::LiveStage() const {
    if (Stage* s = stage_.get()) return s;
    return StageManager::IsInstance() ? StageManager::instance()->CurrentStage() : nullptr;
}

void PlayerAi::Later(float seconds, std::function<void()> action) { opponents::Later(*this, seconds, std::move(action)); }

// ---------------------------------------------------------------------------------------------
// Creation and abilities

void PlayerAi::Initialize() { CharacterBase::Initialize(); }

// The order counts: agent, health and weapon must be bound before SetCrewInfo fills them in, and
// moveTarget must be set before the first walk. The isInit flag comes last because it lets Update
// run. A null slot is allowed and leaves the member without a destination.
void PlayerAi::Init(CrewType type, CrewPosInfo* slot) {
    Initialize();
    // Taken before ApplySkins runs, which hands this material to the meshes of the shown skins.
    if (SkinnedMeshRenderer* body = SkinnedMesh.get()) chMaterial = body->material;
    crewInfo = CrewInfo{};
    crewInfo->crewType = type;
    crewType = type;

    agent = GetComponent<NavAgent>();
    hpInfo = GetComponent<chiefdom::HpInfo>();
    weapon = GetComponent<chiefdom::Weapon>();
    crewPosInfo = slot;
    if (!agent) LogWarning(fmt::format("PlayerAi '{}': no NavAgent; the crew member cannot walk", gameObject().name));
    if (!hpInfo) LogWarning(fmt::format("PlayerAi '{}': no HpInfo; the crew member cannot be hurt", gameObject().name));
    if (chiefdom::Animator* animator = Animator()) {
        // Drops the registration of an earlier Init, so that a second one does not make each clip
        // event arrive twice and double the damage.
        if (AnimatorReceiver* receiver = animatorReceiver.get()) receiver->RemoveReceiver(receiverRegistration_);
        animatorReceiver = animator->GetComponent<AnimatorReceiver>();
        if (AnimatorReceiver* receiver = animatorReceiver.get()) {
            // The callback holds a Ref and tests it, since the receiver may call after the member
            // is gone.
            Ref<PlayerAi> self = this;
            receiverRegistration_ = receiver->AddReceiver([self](const std::string& receiveEvent) {
                if (PlayerAi* ai = self.get()) ai->AnimatorReceive(receiveEvent);
            });
        }
    }

    stage_ = GetComponentInParent<Stage>();
    if (!stage_) stage_ = StageManager::IsInstance() ? StageManager::instance()->CurrentStage() : nullptr;
    if (IsCrew(type)) {
        if (NavAgent* a = agent.get()) a->maxSpeed = BaseSpeed(type);
        // Joins the stage's list for its type; OnDie takes the member out again and saves the new
        // count.
        if (Stage* stage = stage_.get())
            if (std::vector<Ref<PlayerAi>>* list = stage->CrewList(type)) list->emplace_back(this);
    }

    isStop = false;
    moveTarget = slot ? &slot->transform() : nullptr;
    SetDestination(moveTarget.get());
    SetState(WalkState());

    SetCrewInfo();
    isInit = true;
}

// Fills abilities, skins, health and weapon from the upgrade level, taking level 1 when there is
// no save. Without a table row it returns before all of that, and the member keeps what it had.
void PlayerAi::SetCrewInfo() {
    UserDataManager* save = UserDataManager::IsInstance() ? UserDataManager::instance() : nullptr;
    TableDataManager* tables = TableDataManager::IsInstance() ? TableDataManager::instance() : nullptr;
    const int level = save ? save->GetCrewUpgradeDataLevel(crewType) : 1;
    const auto row = tables ? tables->GetCrewUpgradeData(crewType, level) : std::nullopt;
    if (!row) {
        LogWarning("CrewInfo upgradeDtata null !!!");
        return;
    }
    if (!crewInfo) crewInfo = CrewInfo{crewType, {}};
    AbilityInfo& ability = crewInfo->abilityInfo;
    // Either column can hold either ability. A row with A = Hp 80 and B = Damage 12 gives maxHp 80
    // and damage 12. If both name the same ability, B wins.
    ApplyAbility(row->AbilityTypeA, row->AbilityA, ability);
    ApplyAbility(row->AbilityTypeB, row->AbilityB, ability);
    ApplySkins(level);
    // These two come from the member's own fields and not from the table, and must be in place
    // before the abilities are passed to HpInfo below.
    ability.attackDelayTime = attackDelayTime;
    ability.hpRecovery = hpRecovery;

    if (chiefdom::HpInfo* hp = hpInfo.get()) {
        hp->playerAi = this;
        hp->Init_PlayerAi(ability, nullptr);
    }

    switch (crewType) {
    case CrewType::Spear:
        // Until the save holds the spear weapon, spear crew throw stones.
        weaponType = save && save->IsGetWeapon(WeaponType::Spear) ? WeaponType::Spear : WeaponType::Stone;
        break;
    case CrewType::Axe: weaponType = WeaponType::Axe; break;
    default: return; // ride crew keep the weapon they hold
    }
    if (chiefdom::Weapon* held = weapon.get()) held->Init(weaponType);
}

// Skins add up with the level: with entries at levels 1, 3 and 5, level 3 shows the first two and
// hides the last. Every entry is set both ways, so the method can be run again after a level
// change.
void PlayerAi::ApplySkins(int level) {
    for (const CharacterSkinLevel& entry : characterSkinLevels) {
        GameObject* skin = entry.skin.get();
        if (!skin) continue;
        const bool shown = level >= entry.level;
        skin->SetActive(shown);
        if (shown)
            for (SkinnedMeshRenderer* mesh : skin->GetComponentsInChildren<SkinnedMeshRenderer>(true))
                mesh->material = chMaterial;
    }
}

// A walking state always frees the agent and reopens the arrival check in Update. Other states
// leave both alone, so a caller that wants the member to stand must stop the agent itself, as
// Engage and OnStun do.
void PlayerAi::SetState(chiefdom::CharacterState state) {
    if (state == CharacterState::MoveWalk || state == CharacterState::RideMoveWalk) {
        SetCanMove(true);
        isStop = false;
    }
    CharacterBase::SetState(state);
}

// ---------------------------------------------------------------------------------------------
// Each frame

std::pair<int, int> PlayerAi::ChooseNearest(const Vector3& from, const std::vector<std::vector<Candidate>>& lists) {
    // The order of the lists outranks distance. With an axe warrior at 9 and a spear warrior at 2,
    // both nearer than kFarAway, the axe warrior is chosen, because the search ends after the
    // first list that yields anyone. Within a list the nearest wins and a tie keeps the earlier
    // entry. The pair stays -1, -1 when nobody alive is found.
    std::pair<int, int> chosen{-1, -1};
    float best = kFarAway;
    for (size_t l = 0; l < lists.size() && chosen.first < 0; ++l) {
        for (size_t i = 0; i < lists[l].size(); ++i) {
            const Candidate& c = lists[l][i];
            if (!c.alive || !c.transform) continue;
            const float distance = Vec3::DistanceXZ(from, c.transform->position());
            if (distance < best) {
                best = distance;
                chosen = {static_cast<int>(l), static_cast<int>(i)};
            }
        }
    }
    return chosen;
}

void PlayerAi::CheckEnemy() {
    nearEnemy.reset();
    // This order is the order of preference: axe, spear, ride, then head warriors.
    const std::vector<Ref<Enemy>>* lists[] = {&nearAxeEnemyList, &nearSpearEnemyList, &nearRideEnemyList,
                                              &nearHeadEnemyList};
    std::vector<std::vector<Candidate>> candidates;
    candidates.reserve(4);
    for (const std::vector<Ref<Enemy>>* list : lists) {
        std::vector<Candidate>& out = candidates.emplace_back();
        out.reserve(list->size());
        // Dead and empty entries are copied too, so that an index into the candidates is also an
        // index into the original list.
        for (const Ref<Enemy>& e : *list) out.push_back({EnemyTransform(e), EnemyLiving(e)});
    }
    const auto [l, i] = ChooseNearest(transform().position(), candidates);
    if (l < 0) return;
    nearEnemy = (*lists[l])[static_cast<size_t>(i)];
    // Locks the choice, and only once someone was found; after a failed search the next frame
    // tries again.
    isTarget = true;
}

void PlayerAi::TribeBattleChoice() {
    recoveryStartTime = 0.0f;
    // The lists are the battle's warriors by kind. An empty list only passes the turn to the next kind: a
    // locked choice stays until a warrior's death or the battle's end unlocks it.
    const bool anyone = !nearAxeEnemyList.empty() || !nearSpearEnemyList.empty() || !nearRideEnemyList.empty() ||
                        !nearHeadEnemyList.empty();
    if (!anyone) nearEnemy.reset();
    else if (!isTarget) CheckEnemy();

    // With nobody to fight, the lock and both targets are dropped together and the member heads
    // for its slot; a leftover target would be set as the destination again below.
    if (!nearEnemy) {
        isTarget = false;
        attackTarget.reset();
        prevAttackTarget.reset();
        SetDestination(moveTarget.get());
    } else if (EnemyLiving(nearEnemy)) {
        attackTarget = EnemyTransform(nearEnemy);
    }
    if (Transform* target = attackTarget.get()) SetDestination(target);
}

void PlayerAi::Update() {
    // A fallen member neither heals nor stands up again while it lies there.
    if (!Chief() || !isInit || IsDie || CharacterState() == CharacterState::Stun) return;
    Stage* stage = LiveStage();
    const bool tribeBattle = stage && stage->IsTribeBattle;
    // Runs before the attack branch, which depends on the target chosen here.
    if (tribeBattle) TribeBattleChoice();

    if (isAttack) {
        recoveryStartTime = 0.0f;
        Transform* target = attackTarget.get();
        if (!target) {
            // The target died or left while this member was still on its way: it gives the attack up as
            // the next-attack wait does, instead of walking on to where the target was.
            const chiefdom::CharacterState state = CharacterState();
            // A running wait or an attack clip is left to finish, as OnAttackStart deals with a
            // missing target itself. In a tribe battle the choice above has already set the way.
            if (!tribeBattle && !aiAttackCo && state != AttackState()) {
                isFirstAttack = false;
                isAttack = false;
                SetDestination(moveTarget.get());
            }
            return;
        }
        SetDestination(target);
        FaceTarget(*target);
        const chiefdom::CharacterState state = CharacterState();
        // Only a standing or walking member may engage; in any other state, such as an attack
        // clip, engaging would restart the clip before its blow lands.
        if (state != CharacterState::Idle && state != CharacterState::MoveWalk && state != CharacterState::RideIdle &&
            state != CharacterState::RideMoveWalk)
            return;
        Engage(*target);
        return;
    }

    // Reached only outside attack mode. Fighting, a tribe battle and a newly given target each set
    // recoveryStartTime back to zero, so the wait for healing begins anew after them.
    if (RecoveryClockStep(recoveryStartTime, recoveryTime, Time::deltaTime, recoveryStartWaitTime,
                          recoveryWaitTime)) {
        if (chiefdom::HpInfo* hp = hpInfo.get()) hp->RecoveryHp(crewInfo ? crewInfo->abilityInfo.hpRecovery : 0.0f);
    }
    GamePlayManager* play = GamePlayManager::IsInstance() ? GamePlayManager::instance() : nullptr;
    // Once isStop is set, the arrival step is not repeated each frame; the next walking state
    // clears it.
    if ((play && play->IsVictoryBattle) || isStop) return;
    // While the chief walks, the slot marker keeps this member walking; a member that keeps up is within
    // reach of its moving slot, and standing it still here would switch its clip every frame.
    if (Player* chief = Chief(); chief && chief->IsTouchDown()) return;
    if (ArrivedAtDestination()) {
        isStop = true;
        SetMoveSpeed(0.0f);
        SetState(StandState());
    }
}

// ---------------------------------------------------------------------------------------------
// Orders from the chief

void PlayerAi::SetAttackTarget(Transform* target) {
    // Giving null does not end attack mode here; Update notices the missing target and gives up
    // the attack.
    attackTarget = target;
    if (target) recoveryStartTime = 0.0f;
}

void PlayerAi::StartAttack() {
    Transform* target = attackTarget.get();
    if ((crewType == CrewType::Axe || crewType == CrewType::Ride) && target) {
        attackCheckRange = kOrderedReach;
        // The waypoint and its offset are made once and reused, so this member keeps its own place
        // around whichever target it is sent to and the crew does not head for one point. With an
        // attackCheckRange of 2 the offset is at most 3 units long, and less once its height is
        // removed.
        if (!attackTargetObj) {
            GameObject& waypoint = world().CreateGameObject(fmt::format("PlayerAI_{}", index), transform().parent());
            attackTargetObj = &waypoint;
            randomDistancePos = Random::InsideUnitSphere() * 1.5f * attackCheckRange;
        }
        randomDistancePos.y = 0.0f;
        if (GameObject* waypoint = attackTargetObj.get()) {
            waypoint->transform().SetPosition(target->position() + randomDistancePos);
            // A first approach only: while attack mode is on, Update aims the agent at the target
            // itself.
            SetDestination(&waypoint->transform());
        }
    }
    // Only the first order after a stop puts the member into attack mode.
    if (!isFirstAttack) isAttack = true;
    // Repeated orders must not set isAttack, or a member in its clip or in the wait between blows
    // would strike again too early. StopAttack and the paths that find no target clear this flag,
    // which makes the next order a first one again.
    isFirstAttack = true;
}

// A wait between attacks may still be running; it will find no target and also end by heading for
// the slot.
void PlayerAi::StopAttack() {
    isFirstAttack = false;
    attackTarget.reset();
    prevAttackTarget.reset();
    WalkBackToSlot();
}

void PlayerAi::WalkBackToSlot() {
    isAttack = false;
    SetDestination(moveTarget.get());
    SetCanMove(true);
    SetState(WalkState());
    // Ride crew are left out, since their weapon is not chosen by SetCrewInfo either.
    if (crewType != CrewType::Ride)
        if (chiefdom::Weapon* held = weapon.get()) held->Init();
}

// ---------------------------------------------------------------------------------------------
// Tribe battles

void PlayerAi::StartTribeBattle() {
    // Attack mode is set directly, without the first-order flag. No target is chosen here: the
    // lists are filled below and the next Update picks from them.
    isAttack = true;
    // A battle is an order to fight: without the reach the chief's first order gives, an axe member could
    // never stand close enough to a warrior (the crowd keeps them a body apart) and would swing at nothing.
    if (crewType == CrewType::Axe || crewType == CrewType::Ride) attackCheckRange = kOrderedReach;
    if (Stage* stage = LiveStage())
        stage->AppendBattleEnemies(nearAxeEnemyList, nearSpearEnemyList, nearRideEnemyList, nearHeadEnemyList);
    SetCanMove(true);
    SetState(WalkState());
    if (crewType != CrewType::Ride)
        if (chiefdom::Weapon* held = weapon.get()) held->Init();
    isStop = false;
    Ref<PlayerAi> self = this;
    Later(kBattleStopClear, [self] {
        if (PlayerAi* ai = self.get()) ai->isStop = false;
    });
}

// Clearing the lists and the lock together matters, since a choice left over would hold the member
// to a warrior of the finished battle. After a victory the member stays in its victory pose and is
// not sent back to its slot.
void PlayerAi::StopTribeBattle(bool isVictoryBattle) {
    nearAxeEnemyList.clear();
    nearSpearEnemyList.clear();
    nearRideEnemyList.clear();
    nearHeadEnemyList.clear();
    nearEnemy.reset();
    isAttack = false;
    isTarget = false;
    attackTarget.reset();
    prevAttackTarget.reset();
    if (isVictoryBattle) {
        SetState(crewType == CrewType::Ride ? CharacterState::RideVictory : CharacterState::Victory);
        return;
    }
    SetDestination(moveTarget.get());
    SetCanMove(true);
    isStop = false;
    SetState(WalkState());
}

// ---------------------------------------------------------------------------------------------
// Attacks

void PlayerAi::AnimatorReceive(const std::string& receiveEvent) {
    // The clips time the fight: a strike event lands or throws the blow, an end event returns to a
    // standing state and starts the wait for the next one. A dead member's remaining events are
    // ignored.
    if (IsDie) return;
    if (receiveEvent == "AttackThrow") {
        // Empty when the attack was called off during the clip, in which case the blow comes to
        // nothing.
        Transform* target = prevAttackTarget.get();
        if (!target) return;
        Weapon::FillThrow(damageInfo, transform(), *target, Damage(), weaponType);
        if (chiefdom::Weapon* held = weapon.get()) held->OnAttackThrow(&damageInfo);
        return;
    }
    if (receiveEvent == "AttackMelee" || receiveEvent == "RideAttack") {
        Transform* target = prevAttackTarget.get();
        if (!target) return;
        damageInfo.target = target;
        damageInfo.damage = Damage();
        damageInfo.player = false;
        // A blow lands at once on whatever the target is.
        if (Animal* animal = target->GetComponent<Animal>()) animal->TakeDamage(damageInfo.damage, nullptr);
        // Each call does nothing when the target lacks that component, so no test of the target's
        // kind is needed and the results can be ignored.
        StrikeDino(*target, damageInfo.damage);
        StrikeEnemy(*target, damageInfo.damage);
        return;
    }
    if (receiveEvent == "AttackThrowEnd" || receiveEvent == "AttackMeleeEnd") {
        if (chiefdom::Weapon* held = weapon.get()) held->Init();
        // The standing state comes first, because Update engages only from a standing or walking
        // state.
        SetState(CharacterState::Idle);
        OnAttack();
        return;
    }
    if (receiveEvent == "RideAttackEnd") {
        SetState(CharacterState::RideIdle);
        OnAttack();
    }
}

void PlayerAi::OnAttack() {
    Player* chief = Chief();
    if ((chief && chief->IsDie) || IsDie) return;
    // Any earlier wait is dropped, so a second end event cannot leave two waits each starting an
    // attack.
    StopRoutine(aiAttackCo);
    aiAttackCo = StartRoutine(OnAttackStart());
}

Routine PlayerAi::OnAttackStart() {
    co_await Seconds{attackDelayTime};
    // The target is read after the delay, so one that was changed during the wait is the one
    // attacked.
    if (Transform* target = attackTarget.get()) {
        isAttack = true;
        SetDestination(target);
        if (WithinReach(*target)) FaceTarget(*target);
        Engage(*target);
    } else {
        // Lets the next StartAttack count as a first order and switch attack mode on again.
        isFirstAttack = false;
        isAttack = false;
        SetDestination(moveTarget.get());
    }
    // Update takes a set handle to mean that a wait is still pending, so it has to be emptied at
    // the end.
    aiAttackCo = {};
}

// An axe member that touches an enemy stops and swings at once, without waiting for Update to find
// it within reach. Triggers and solid collisions both lead here.
void PlayerAi::Bump(GameObject& other) {
    if (IsDie || crewType != CrewType::Axe || !other.CompareTag("Enemy")) return;
    SetCanMove(false);
    SetState(CharacterState::AttackMelee);
}

void PlayerAi::OnTriggerEnter(Collider& other) { Bump(other.gameObject()); }

void PlayerAi::OnCollisionEnter(Collision& collision) {
    if (collision.gameObject) Bump(*collision.gameObject);
}

// ---------------------------------------------------------------------------------------------
// Injury, seizure and death

void PlayerAi::TakeDamage(float damage) {
    // Damage after death is ignored, and without an HpInfo none is taken.
    if (IsDie) return;
    CharacterBase::TakeDamage();
    if (chiefdom::HpInfo* hp = hpInfo.get()) hp->TakeDamage(damage);
}

void PlayerAi::OnStun() {
    if (IsStun) return;
    IsStun = true;
    // A kinematic body is no longer pushed by forces or collisions, so the member stays where it
    // was seized.
    if (Rigidbody* body = GetComponent<Rigidbody>()) body->isKinematic = true;
    SetCanMove(false);
    isStop = false;
    // With both targets gone, a blow event still to come from the interrupted clip hits nobody.
    attackTarget.reset();
    prevAttackTarget.reset();
    SetState(crewType == CrewType::Ride ? CharacterState::RideStun : CharacterState::Stun);
}

void PlayerAi::OnStunRelease() {
    // A member that died while stunned must not be stood up and sent walking.
    if (!IsStun || IsDie) return;
    IsStun = false;
    isStop = false;
    WalkBackToSlot();
}

// The effect is optional: without a manager or a free effect, death goes on without it.
void PlayerAi::PlayDeathEffect(const Vector3& at) {
    EffectManager* effects = EffectManager::IsInstance() ? EffectManager::instance() : nullptr;
    GameObject* effect = effects ? effects->GetEffect(EffectType::Death) : nullptr;
    if (!effect) return;
    effect->transform().SetPosition(at);
    if (Effect* e = effect->GetComponent<Effect>()) e->StartPlay(true);
}

void PlayerAi::OnDie() {
    if (IsDie) return;
    // Set before anything else, so that a second call returns at once and clip events, damage and
    // Update are shut out during the rest of the death.
    IsDie = true;
    StopRoutine(aiAttackCo);

    Stage* stage = LiveStage();
    // The camp's warriors stop aiming at the fallen member and choose again.
    if (stage && (stage->IsEnterTribe || stage->IsDetectionEnemy))
        if (chiefdom::StageTribe* camp = stage->StageTribe()) camp->SetTargetOff();
    if (stage) {
        if (std::vector<Ref<PlayerAi>>* crews = stage->CrewList(crewType)) {
            // Erased before the count is saved: of four members, three are written to the save.
            std::erase(*crews, Ref<PlayerAi>(this));
            if (UserDataManager::IsInstance())
                UserDataManager::instance()->SetCrewData(crewType, static_cast<int>(crews->size()));
        }
        if (std::vector<Ref<CrewPosInfo>>* slots = stage->CrewPosInfos(crewType))
            std::erase(*slots, crewPosInfo);
    }
    // The slot has already left the stage's list, so SortCrewPos below arranges only the slots
    // that remain.
    if (CrewPosInfo* marker = crewPosInfo.get()) Destroy(&marker->gameObject());
    if (stage) stage->SortCrewPos();

    SetCanMove(false);
    isStop = false;

    GameObject* body = Animator() ? &Animator()->gameObject() : nullptr;
    // Read before the state changes below, since it decides between the two ways of dying.
    const chiefdom::CharacterState state = CharacterState();
    Ref<PlayerAi> self = this;
    // A seized or stunned member does not fall: the effect plays at its animated body, the body
    // vanishes at once and the member follows 0.02 seconds later.
    if (state == CharacterState::Stun || state == CharacterState::RideStun || IsStun) {
        PlayDeathEffect((body ? body->transform().position() : transform().position()) +
                        Vector3(0.0f, kEffectHeight, 0.0f));
        // The animator may sit on the member's own object, which is destroyed with its delay just
        // below.
        if (body && body != &gameObject()) Destroy(body);
        Destroy(&gameObject(), kSeizedRemoveDelay);
        return;
    }
    PlayDeathEffect(transform().position() + Vector3(0.0f, kEffectHeight, 0.0f));
    // The member stands for 0.02 seconds before the fall starts. Removal is counted from now as
    // well, so the fall and the lying have about 2.18 of the 2.2 seconds.
    SetState(StandState());
    const chiefdom::CharacterState fall = crewType == CrewType::Ride ? CharacterState::RideDie : CharacterState::Die;
    Later(kDieDelay, [self, fall] {
        if (PlayerAi* ai = self.get()) ai->SetState(fall);
    });
    Destroy(&gameObject(), kRemoveDelay);
}

void PlayerAi::OnPlayerDie() {
    isStop = false;
    WalkBackToSlot();
}

// Puts the member straight onto its slot; without a slot it stays where it is. An agent is moved
// through its own Teleport, and the transform is set directly only when there is none.
void PlayerAi::OnStonePortal() {
    CrewPosInfo* marker = crewPosInfo.get();
    if (!marker) return;
    const Vector3 at = marker->transform().position();
    if (NavAgent* a = agent.get()) a->Teleport(at);
    else transform().SetPosition(at);
}

void PlayerAi::OnDestroy() {
    if (AnimatorReceiver* receiver = animatorReceiver.get()) receiver->RemoveReceiver(receiverRegistration_);
    // The waypoint is a sibling, not a child: it would outlive the member.
    if (GameObject* waypoint = attackTargetObj.get()) Destroy(waypoint);
}

} // namespace chiefdom
