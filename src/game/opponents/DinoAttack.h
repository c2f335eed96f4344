#pragma once
// The objects through which a dinosaur hurts the chief and his crews: the wind-up markers, the projectile
// burst, the dash damage volume and the mouth that seizes victims and swallows them. DinoAi decides when an
// attack starts and answers the clip's events; these carry the attacks out.
#include "engine/assets/Resources.h"
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"
#include "engine/time/Routine.h"
#include "game/foundation/Records.h"

#include <vector>

namespace chiefdom {

class Collider;
class DinoEat;
class Player;
class PlayerAi;

// A projectile burst (on the projectile template) or the dash volume (a child of the dinosaur): hits each
// crew member and the chief it touches once per arming.
class DinoBullet : public Component {
public:
    // A burst's collider is on this long, and for at least one contact pass.
    static constexpr float kBurstTime = 0.01f;

    DamageInfo damageInfo;
    bool isInit = false;
    Ref<chiefdom::Player> player; // the chief already hit, or none
    std::vector<Ref<PlayerAi>> playerAiList; // crew members already hit
    Ref<Collider> collider;
    bool isTrigger = false; // kept for the template; plays no part

    // A projectile: armed for its first moment only.
    void Init(const DamageInfo& _damageInfo);
    // The dash volume: armed until the dinosaur hides it.
    void InitDash(const DamageInfo& _damageInfo);

    void Awake() override;
    void OnTriggerEnter(Collider& other) override;

    template <class V>
    void Reflect(V&) {}

private:
    void Arm(const DamageInfo& _damageInfo);
    void SetColliderOn(bool on);
    Routine DisarmBurst();

    RoutineHandle disarmCo_;
    double armedAt_ = 0.0; // the physics clock when it was armed
};

// The mouth volume: armed for a moment after the bite, it seizes up to `eatCount` victims (stunned, their
// bodies held at the mouth point) and the swallow hurts them all.
class DinoEat : public Component {
public:
    static constexpr float kArmedTime = 0.02f;
    static constexpr float kSwallowFactor = 100.0f; // the swallow hurts for this many times the record damage
    static constexpr float kHoldJitter = 0.3f;      // bodies are held up to this far off the mouth point

    Ref<chiefdom::Player> player;            // the seized chief, or none
    std::vector<Ref<PlayerAi>> playerAiList; // the seized crew members
    int eatCount = 1;
    int currentEatCount = 1;
    bool isInit = false; // armed
    Ref<Transform> eatPos;

    // Forgets every victim (a victim still alive is let go first) and disarms.
    void Init();
    void OnEatAttack(int _eatCount, Transform* _eatPos);
    // The swallow.
    void OnEat(const DamageInfo& _damageInfo);

    void OnTriggerEnter(Collider& other) override;

    template <class V>
    void Reflect(V&) {}

private:
    // Where a seized body came from, to put it back if its owner is let go alive.
    struct Held {
        Ref<PlayerAi> crew;
        Ref<chiefdom::Player> chief;
        Ref<Transform> body;
        Ref<Transform> home;
        Vector3 localPosition{0.0f};
        Quaternion localRotation{1.0f, 0.0f, 0.0f, 0.0f};
        Vector3 localScale{1.0f};
    };
    void Hold(Transform* body);
    void ReleaseVictims();
    Routine Disarm();

    std::vector<Held> held_;
    RoutineHandle disarmCo_;
    double armedAt_ = 0.0;
};

class DinoAttack : public Component {
public:
    static constexpr float kBulletLifeTime = 2.5f;

    // Authored; each may be missing, and what uses a missing one is skipped.
    Ref<GameObject> targeting;       // shown while a strike or skill winds up
    Ref<Transform> trBullet;         // where projectiles start, and their facing
    PrefabRef bullet;                // the projectile (carrying a DinoBullet)
    Ref<GameObject> dash;            // the dash damage volume (carrying a DinoBullet)
    Ref<GameObject> dashAttackArrow; // the dash's direction on the ground
    Ref<Transform> skillAttackEat;   // the mouth point where seized victims are held
    Ref<GameObject> eatAttackArrow;  // shown while a bite winds up
    Ref<chiefdom::DinoEat> dinoEat;  // the mouth volume

    // Every marker and volume hidden, the dash arrow back in place, the mouth emptied.
    void Init();
    void OnAttackStart();
    void OnDashAttackStart();
    void OnEatAttackStart();
    // The projectile burst.
    void OnAttack(const DamageInfo& _damageInfo);
    void OnDashAttack(const DamageInfo& _damageInfo);
    void OnDashAttackEnd();
    void OnEatAttack(int _eatCount);
    void OnEat(const DamageInfo& _damageInfo);
    void OnEatAttackEnd();

    template <class V>
    void Reflect(V& v) {
        v("targeting", targeting);
        v("trBullet", trBullet);
        v("bullet", bullet);
        v("dash", dash);
        v("dashAttackArrow", dashAttackArrow);
        v("skillAttackEat", skillAttackEat);
        v("eatAttackArrow", eatAttackArrow);
        v("dinoEat", dinoEat);
    }
};

} // namespace chiefdom
