/*
 * Keeps a thrower's hand picture and his projectile prefab matched to the weapon type, and
 * launches the projectile. Init with a new type removes the old picture and, after a short delay,
 * ReArm loads the prefab that serves both as the picture and as the source of each throw.
 * OnAttackThrow hides the hand object and Init shows it again, so the two alternate around an
 * attack.
 */
#include "game/characters/Weapon.h"
#include "engine/platform/Audio.h"

#include "engine/assets/Serialize.h"
#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "game/characters/Bullet.h"
#include "game/data/ResourcesManager.h"

namespace chiefdom {

CHIEFDOM_COMPONENT(Weapon);

namespace {
constexpr float kReArmDelay = 0.1f;
} // namespace

void Weapon::Init() {
    if (GameObject* hand = weapon.get()) hand->SetActive(true);
}

void Weapon::Init(chiefdom::WeaponType type) {
    // The same type again skips the reload and only shows the hand object, which makes this
    // overload cheap to call after each throw.
    if (type != weaponType) {
        weaponType = type;
        if (GameObject* picture = weaponBullet.get()) Destroy(picture);
        weaponBullet.reset();
        // A second change within the delay cancels the pending wait, so only the latest type is
        // loaded.
        StopRoutine(reArmCo_);
        reArmCo_ = StartRoutine(ReArmLater());
        // An inactive thrower cannot wait; it is armed at once instead of never.
        if (!reArmCo_) ReArm();
    }
    Init();
}

void Weapon::Off() {
    if (GameObject* hand = weapon.get()) hand->SetActive(false);
}

Routine Weapon::ReArmLater() {
    co_await Seconds{kReArmDelay};
    // Cleared first, so a later Init does not try to stop a routine that has already finished its
    // wait.
    reArmCo_ = {};
    ReArm();
}

void Weapon::ReArm() {
    ResourcesManager* catalogue = ResourcesManager::instance();
    loadBullet = catalogue ? catalogue->GetWeapon(weaponType) : PrefabRef{};
    if (!loadBullet) return;
    GameObject* hand = weapon.get();
    if (!hand) return;
    if (GameObject* old = weaponBullet.get()) Destroy(old);
    GameObject* picture = Instantiate(loadBullet, &hand->transform());
    if (!picture) return;
    picture->transform().SetLocalPosition(Vec3::zero);
    picture->transform().SetLocalRotation(Quat::identity);
    // Only a picture of the weapon: nothing of it may fly or touch anything.
    World& w = world();
    // Removed immediately, so no collider or script on the picture gets to act first. Inactive
    // children are included, since they could be switched on later.
    for (Collider* collider : picture->GetComponentsInChildren<Collider>(true)) w.DestroyImmediate(*collider);
    for (Bullet* bullet : picture->GetComponentsInChildren<Bullet>(true)) w.DestroyImmediate(*bullet);
    for (Rigidbody* body : picture->GetComponentsInChildren<Rigidbody>(true)) w.DestroyImmediate(*body);
    weaponBullet = picture;
}

void Weapon::FillThrow(DamageInfo& info, const Transform& thrower, Transform& target, float damage,
                       chiefdom::WeaponType type) {
    info.target = &target;
    info.damage = damage;
    // Height is left out: from (0, 0, 0) to (3, 5, 4) the distance is 5.
    info.distance = Vec3::DistanceXZ(thrower.position(), target.position());
    info.tag = "Player";
    info.targetTag = "Enemy";
    info.player = false;
    info.weaponType = type;
}

void Weapon::OnAttackThrow(DamageInfo* info) {
    if (!info) return;
    GameObject* hand = weapon.get();
    // Hidden even when no prefab is loaded; only a null info leaves the hand as it was.
    if (hand) hand->SetActive(false); // until Init shows it at the end of the attack
    if (!loadBullet) return;
    // The throw starts at the hand's position and rotation, or at this component's own transform
    // if no hand is assigned.
    const Transform& from = hand ? hand->transform() : transform();
    GameObject* projectile = Instantiate(loadBullet, from.position(), from.rotation());
    if (!projectile) return;
    if (Bullet* bullet = projectile->GetComponent<Bullet>()) bullet->Shot(info, &gameObject());
    PlayCue("throw");
}

} // namespace chiefdom
