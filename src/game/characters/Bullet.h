#pragma once
// A thrown stone, spear or axe: flies a ballistic arc towards its target's hit zone, lands at most six
// units away, and hurts what it strikes by the rules of its collider's tag.
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"
#include "game/foundation/Records.h"

namespace chiefdom {

class Bullet : public Component {
public:
    // How far a throw reaches; a farther target gets a throw that lands on the ground this far away.
    static constexpr float kMaxRange = 6.0f;
    static constexpr float kLifeTime = 8.0f;  // seconds from the throw, whatever happens
    static constexpr float kStuckTime = 5.0f; // seconds a spear stays in a hit zone

    Ref<Transform> target;          // the aimed body part or creature
    Vector3 targetPosition{0.0f};   // the landing point of the arc
    Vector3 curSpeed{0.0f};         // velocity of the flight simulation
    Vector3 curPos{0.0f};           // position of the flight simulation
    Vector3 triggerPosition{0.0f};  // where it struck
    bool isInit = false;            // launched
    bool isTrigger = false;         // struck something: the flight is over
    bool isTriggerGround = false;   // struck the ground

    // The thrower's record as the hit rules read it now: the shared one while its thrower lives, else the
    // copy taken at the throw. Null before Shot.
    const DamageInfo* damageInfo() const;

    // Aims and launches. `info` is the thrower's own record (it stays the thrower's; `thrower` is the
    // object that owns it, so the projectile stops reading it once the thrower is gone).
    void Shot(DamageInfo* info, GameObject* thrower = nullptr);

    // The landing point for a throw from `start` at the aimed point `aimed`: the aimed point itself within
    // reach, else a point on the ground kMaxRange away in its direction.
    static Vector3 LandingPoint(const Vector3& start, const Vector3& aimed);
    // The top of the arc: half-way between the ground below `start` and `landing`, `height` plus twice the
    // landing height up.
    static Vector3 Apex(const Vector3& start, const Vector3& landing, float height);

    void Update() override;
    void OnTriggerEnter(Collider& other) override;

    template <class V>
    void Reflect(V&) {}

private:
    void Hit(const Vector3& at);
    DamageInfo* shared_ = nullptr;
    Ref<GameObject> thrower_;
    DamageInfo copy_;
    bool hasInfo_ = false;
};

} // namespace chiefdom
