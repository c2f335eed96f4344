/*
 * Carries out a dinosaur's attacks: it shows and hides markers, opens trigger volumes, and turns
 * contacts with objects tagged Crew or Player into damage. DinoAttack takes the calls for each
 * stage and hands the damage record to a DinoBullet or a DinoEat. A bullet hurts on contact, while
 * the mouth only stuns and holds on contact and hurts its listed victims later, in OnEat. The
 * projectile and the mouth close through a routine that waits for a physics step; the dash volume
 * stays open until it is hidden. DinoEat::Init has to run between bites, because it zeroes the
 * count and lets survivors go.
 */
#include "game/opponents/DinoAttack.h"

#include "engine/anim/Animator.h"
#include "engine/assets/Serialize.h"
#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/platform/Audio.h"
#include "engine/platform/Random.h"
#include "engine/time/Time.h"
#include "game/characters/Player.h"
#include "game/characters/PlayerAi.h"

#include <algorithm>

namespace chiefdom {

CHIEFDOM_COMPONENT(DinoBullet);
CHIEFDOM_COMPONENT(DinoEat);
CHIEFDOM_COMPONENT(DinoAttack);

namespace {

// A missing object is passed over, which is what lets any authored marker be left unset.
void Show(const Ref<GameObject>& object, bool shown) {
    if (GameObject* g = object.get()) g->SetActive(shown);
}

template <class T>
bool Listed(const std::vector<Ref<T>>& list, const Ref<T>& entry) {
    return std::find(list.begin(), list.end(), entry) != list.end();
}

// The physics clock after which a volume armed now has been through a contact pass (one that runs while it
// is armed inside a physics step may have been made before it).
double ArmedAt() { return Time::fixedTime + (Time::inFixedStep ? Time::fixedDeltaTime : 0.0f); }

// A volume is armed for at least `seconds` and until a physics step has looked at it: a frame can pass
// without one, and a volume switched off before any would touch nobody.
Routine WaitArmed(float seconds, double armedAt) {
    // With fixedTime at 1.00 and steps of 0.02, arming outside a step gives armedAt 1.00 and the
    // loop ends at 1.02; arming inside a step gives 1.02 and it ends at 1.04. The small tolerance
    // keeps rounding from making an equal clock look later.
    co_await Seconds{seconds};
    while (Time::fixedTime <= armedAt + 1e-9) co_await NextFrame{};
}

} // namespace

// ---------------------------------------------------------------------------------------------
// DinoBullet

void DinoBullet::Awake() {
    collider = GetComponent<Collider>();
    // Keeps a fresh volume from touching anyone before Arm has given it damage and empty hit
    // lists.
    SetColliderOn(false);
}

void DinoBullet::SetColliderOn(bool on) {
    if (Collider* c = collider.get()) c->SetEnabled(on);
}

void DinoBullet::Arm(const DamageInfo& _damageInfo) {
    // A disarm still pending from an earlier arming would otherwise switch the collider off too
    // early. Emptying both hit records is what lets the same victims be hurt again by the next
    // arming.
    StopRoutine(disarmCo_);
    playerAiList.clear();
    player.reset();
    damageInfo = _damageInfo;
    isInit = true;
    armedAt_ = ArmedAt();
    SetColliderOn(true);
}

void DinoBullet::Init(const DamageInfo& _damageInfo) {
    Arm(_damageInfo);
    disarmCo_ = StartRoutine(DisarmBurst());
}

// No disarm routine starts here, so the collider stays enabled until DinoAttack::OnDashAttackEnd
// hides the object.
void DinoBullet::InitDash(const DamageInfo& _damageInfo) { Arm(_damageInfo); }

Routine DinoBullet::DisarmBurst() {
    co_await WaitArmed(kBurstTime, armedAt_);
    SetColliderOn(false);
    disarmCo_ = {};
}

void DinoBullet::OnTriggerEnter(Collider& other) {
    if (!isInit) return;
    GameObject& object = other.gameObject();
    if (object.CompareTag("Crew")) {
        Ref<PlayerAi> crew = object.GetComponent<PlayerAi>();
        // The list holds one entry per crew member, so a member who touches the volume again
        // during one arming is not hurt twice.
        if (!crew || Listed(playerAiList, crew)) return;
        playerAiList.push_back(crew);
        crew->TakeDamage(damageInfo.damage);
    } else if (object.CompareTag("Player")) {
        if (player) return;
        player = object.GetComponent<Player>();
        if (Player* chief = player.get()) chief->TakeDamage(damageInfo.damage);
    }
}

// ---------------------------------------------------------------------------------------------
// DinoEat

void DinoEat::Init() {
    // Has to come before the clearing below, as it needs held_ to find the bodies. Since the
    // disarm routine is stopped as well, isInit is reset here by hand.
    ReleaseVictims();
    StopRoutine(disarmCo_);
    player.reset();
    currentEatCount = 0;
    playerAiList.clear();
    held_.clear();
    isInit = false;
}

// Does not reset currentEatCount, which starts at 1 in the header: without an earlier Init, an
// eatCount of 1 would already count as full.
void DinoEat::OnEatAttack(int _eatCount, Transform* _eatPos) {
    eatCount = _eatCount;
    eatPos = _eatPos;
    isInit = true;
    armedAt_ = ArmedAt();
    StopRoutine(disarmCo_);
    disarmCo_ = StartRoutine(Disarm());
}

Routine DinoEat::Disarm() {
    co_await WaitArmed(kArmedTime, armedAt_);
    isInit = false;
    disarmCo_ = {};
}

void DinoEat::OnTriggerEnter(Collider& other) {
    if (!isInit) return;
    GameObject& object = other.gameObject();
    if (object.CompareTag("Crew")) {
        Ref<PlayerAi> crew = object.GetComponent<PlayerAi>();
        // Someone already stunned is refused, so the release later undoes only a stun this mouth
        // gave. The chief and the crew share one count: with eatCount 2, a crew member and the
        // chief fill it and a third contact is ignored.
        if (!crew || crew->IsDie || crew->IsStun || Listed(playerAiList, crew) || currentEatCount >= eatCount) return;
        playerAiList.push_back(crew);
        ++currentEatCount;
        crew->OnStun();
        // Hold appends an entry even for a null body, so held_.back() on the next line is this
        // victim's own entry.
        Hold(crew->Animator() ? &crew->Animator()->transform() : nullptr);
        held_.back().crew = crew;
    } else if (object.CompareTag("Player")) {
        if (currentEatCount >= eatCount || player) return;
        Player* chief = object.GetComponent<Player>();
        if (!chief || chief->IsDie || chief->IsStun) return;
        player = chief;
        ++currentEatCount;
        chief->OnStun();
        Hold(chief->Animator() ? &chief->Animator()->transform() : nullptr);
        held_.back().chief = chief;
    }
}

void DinoEat::Hold(Transform* body) {
    PlayCue("chomp");
    Held held;
    Transform* mouth = eatPos.get();
    if (body && mouth) {
        // The local pose is read before SetParent, while it is still relative to the old parent;
        // read afterwards it would be relative to the mouth and useless for putting the body back.
        held.body = body;
        held.home = body->parent();
        held.localPosition = body->localPosition();
        held.localRotation = body->localRotation();
        held.localScale = body->localScale();
        body->SetParent(mouth, true);
        body->SetLocalPosition(Vector3(Random::Range(-kHoldJitter, kHoldJitter), Random::Range(-kHoldJitter, kHoldJitter),
                                       Random::Range(-kHoldJitter, kHoldJitter)));
    }
    held_.push_back(held);
}

void DinoEat::OnEat(const DamageInfo& _damageInfo) {
    // A record damage of 12 becomes 1200 for each victim, not shared among them.
    const float damage = kSwallowFactor * _damageInfo.damage;
    // The list may change under the hits (a member dies out of the stage's lists), so it is copied.
    for (const Ref<PlayerAi>& crew : std::vector<Ref<PlayerAi>>(playerAiList))
        if (PlayerAi* member = crew.get()) member->TakeDamage(damage);
    if (Player* chief = player.get()) chief->TakeDamage(damage);
}

// A victim that outlived the grab (the dinosaur fell, or the swallow did not kill) gets its body back and
// stands up; one that died keeps what its death did with the body.
void DinoEat::ReleaseVictims() {
    for (Held& held : held_) {
        CharacterBase* victim = held.crew ? static_cast<CharacterBase*>(held.crew.get()) : held.chief.get();
        if (!victim || victim->IsDie || !victim->IsStun) continue;
        // A victim seized without a body or mouth point has none recorded here, but its stun is
        // still lifted below.
        if (Transform* body = held.body.get()) {
            body->SetParent(held.home.get(), false);
            body->SetLocalPosition(held.localPosition);
            body->SetLocalRotation(held.localRotation);
            body->SetLocalScale(held.localScale);
        }
        if (PlayerAi* crew = held.crew.get()) crew->OnStunRelease();
        else if (Player* chief = held.chief.get()) chief->OnStunRelease();
    }
    held_.clear();
}

// ---------------------------------------------------------------------------------------------
// DinoAttack

void DinoAttack::Init() {
    Show(targeting, false);
    Show(dash, false);
    if (GameObject* arrow = dashAttackArrow.get()) {
        Transform& t = arrow->transform();
        // OnDashAttackStart moves the arrow out to the dinosaur's parent, so it is brought back
        // under the dinosaur and centred before the next dash.
        t.SetParent(&transform(), false);
        t.SetLocalPosition(Vec3::zero);
        t.SetLocalRotation(Quat::identity);
        arrow->SetActive(false);
    }
    Show(eatAttackArrow, false);
    if (DinoEat* mouth = dinoEat.get()) {
        mouth->Init();
        mouth->gameObject().SetActive(false);
    }
}

void DinoAttack::OnAttackStart() {
    Show(targeting, true);
    Show(dash, false);
    Show(dashAttackArrow, false);
    Show(eatAttackArrow, false);
    if (DinoEat* mouth = dinoEat.get()) mouth->gameObject().SetActive(false);
}

void DinoAttack::OnDashAttackStart() {
    Show(targeting, false);
    Show(dash, false);
    if (GameObject* arrow = dashAttackArrow.get()) {
        // It stays on the ground where the dash began.
        arrow->transform().SetParent(transform().parent(), true);
        arrow->SetActive(true);
    }
    Show(eatAttackArrow, false);
    if (DinoEat* mouth = dinoEat.get()) mouth->gameObject().SetActive(false);
}

void DinoAttack::OnEatAttackStart() {
    Show(targeting, false);
    Show(dash, false);
    Show(dashAttackArrow, false);
    Show(eatAttackArrow, true);
}

void DinoAttack::OnAttack(const DamageInfo& _damageInfo) {
    Show(targeting, false);
    Transform* muzzle = trBullet.get();
    if (!bullet || !muzzle) return;
    // Spawned under the dinosaur's parent, so the shot does not move along with the dinosaur. It
    // outlasts its brief armed moment and is removed after kBulletLifeTime.
    GameObject* shot = Instantiate(bullet, muzzle->position(), muzzle->rotation(), transform().parent());
    if (!shot) return;
    if (DinoBullet* burst = shot->GetComponent<DinoBullet>()) burst->Init(_damageInfo);
    Destroy(shot, kBulletLifeTime);
}

void DinoAttack::OnDashAttack(const DamageInfo& _damageInfo) {
    GameObject* volume = dash.get();
    if (!volume) return;
    // Activation comes before arming because DinoBullet::Awake switches the collider off; an Awake
    // running after InitDash would undo the arming.
    volume->SetActive(true);
    if (DinoBullet* hit = volume->GetComponent<DinoBullet>()) hit->InitDash(_damageInfo);
}

void DinoAttack::OnDashAttackEnd() { Show(dash, false); }

void DinoAttack::OnEatAttack(int _eatCount) {
    Show(eatAttackArrow, false);
    DinoEat* mouth = dinoEat.get();
    if (!mouth) return;
    mouth->gameObject().SetActive(true);
    mouth->OnEatAttack(_eatCount, skillAttackEat.get());
}

void DinoAttack::OnEat(const DamageInfo& _damageInfo) {
    if (DinoEat* mouth = dinoEat.get()) mouth->OnEat(_damageInfo);
}

void DinoAttack::OnEatAttackEnd() {
    Show(eatAttackArrow, false);
    // The mouth object stays active here, but with isInit false it ignores contacts until the next
    // bite.
    if (DinoEat* mouth = dinoEat.get()) mouth->Init();
}

} // namespace chiefdom
