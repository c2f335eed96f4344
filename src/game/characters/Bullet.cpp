#include "game/characters/Bullet.h"

#include "engine/assets/Serialize.h"
#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/platform/Random.h"
#include "engine/time/Time.h"
#include "game/characters/AttackBoneInfo.h"
#include "game/characters/Player.h"
#include "game/characters/PlayerAi.h"
#include "game/data/GameConfigManager.h"
#include "game/foundation/CommonFunc.h"
#include "game/opponents/Animal.h"
#include "game/opponents/Dino.h"
#include "game/opponents/Enemy.h"

namespace chiefdom {

CHIEFDOM_COMPONENT(Bullet);

namespace {

GameConfigManager* Config() { return GameConfigManager::IsInstance() ? GameConfigManager::instance() : nullptr; }

// The hit zone a throw at a dinosaur aims at (null: the dinosaur itself); false when it is no dinosaur.
bool DinoBone(Transform& creature, Transform*& bone) {
    Dino* dino = creature.GetComponent<Dino>();
    if (!dino) return false;
    bone = dino->TargetBone();
    return true;
}

// A living warrior on the object takes the hit; false when there is none (the projectile flies on).
bool HurtEnemy(GameObject& object, float damage) {
    Enemy* warrior = object.GetComponent<Enemy>();
    if (!warrior || warrior->IsDie) return false;
    warrior->TakeDamage(damage);
    return true;
}

// A living crew member on the object takes the hit; false when there is none (the projectile flies on).
bool HurtCrew(GameObject& object, float damage) {
    PlayerAi* crew = object.GetComponent<PlayerAi>();
    if (!crew || crew->IsDie) return false;
    crew->TakeDamage(damage);
    return true;
}

} // namespace

const DamageInfo* Bullet::damageInfo() const {
    if (!hasInfo_) return nullptr;
    // The thrower refills its record for every throw; once it is gone the copy taken at the throw stands.
    if (shared_ && thrower_) return shared_;
    return &copy_;
}

Vector3 Bullet::LandingPoint(const Vector3& start, const Vector3& aimed) {
    const Vector3 toward(aimed.x - start.x, aimed.y, aimed.z - start.z);
    const float length = glm::length(toward);
    if (length <= kMaxRange) return aimed;
    const Vector3 n = toward / length;
    return Vector3(start.x + kMaxRange * n.x, 0.0f, start.z + kMaxRange * n.z);
}

Vector3 Bullet::Apex(const Vector3& start, const Vector3& landing, float height) {
    return Vector3(start.x + (landing.x - start.x) * 0.5f, height + 2.0f * landing.y,
                   start.z + (landing.z - start.z) * 0.5f);
}

void Bullet::Shot(DamageInfo* info, GameObject* thrower) {
    if (!info) return;
    shared_ = info;
    thrower_ = thrower;
    copy_ = *info;
    hasInfo_ = true;

    Transform* aimed = info->target.get();
    if (aimed) {
        Transform* bone = nullptr;
        if (DinoBone(*aimed, bone)) {
            if (bone) aimed = bone;
        } else if (Animal* animal = aimed->GetComponent<Animal>()) {
            if (Transform* b = animal->TargetBone()) aimed = b;
        }
    }
    target = aimed;

    const Vector3 start = transform().position();
    targetPosition = LandingPoint(start, aimed ? aimed->position() : Vector3(start.x, 0.0f, start.z));
    const GameConfigManager* config = Config();
    const float minHeight = config ? config->MinHeight : 4.0f;
    const float maxHeight = config ? config->MaxHeight : 4.0f;
    const Vector3 apex = Apex(start, targetPosition, Random::Range(minHeight, maxHeight));
    curSpeed = CommonFunc::CalculatePerfectSpeed(start, apex, targetPosition);
    curPos = Vector3(start.x, 0.0f, start.z);

    SetEnabled(true);
    isInit = true;
    Destroy(&gameObject(), kLifeTime);
}

void Bullet::Update() {
    if (!isInit || isTrigger) return;
    const GameConfigManager* config = Config();
    const float speed = config ? config->BulletSpeed : 1.0f;
    Vector3 nextPos, nextSpeed;
    CommonFunc::Heuns(Time::deltaTime * speed, curPos, curSpeed, Physics::gravity(), nextPos, nextSpeed);
    transform().SetPosition(nextPos);
    // Facing back along the path; a straight-up or straight-down step has no heading to take.
    const Vector3 back = curPos - nextPos;
    if (glm::length(Vector2(back.x, back.z)) > 1e-5f) transform().LookAt(curPos);
    curPos = nextPos;
    curSpeed = nextSpeed;
}

void Bullet::Hit(const Vector3& at) {
    isTrigger = true;
    triggerPosition = at;
}

void Bullet::OnTriggerEnter(Collider& other) {
    if (isTrigger) return;
    const DamageInfo* info = damageInfo();
    if (!info) return; // not thrown (yet)
    GameObject& object = other.gameObject();
    const Vector3 here = transform().position();

    if (object.CompareTag("Ground")) {
        Hit(here);
        isTriggerGround = true;
        transform().SetParent(&object.transform());
        return;
    }
    if (object.CompareTag("AttackBone")) {
        const bool spear = info->weaponType == WeaponType::Spear;
        const float damage = info->damage;
        Hit(here);
        if (spear) {
            // A spear sticks in the zone; the creature keeps it until it hides or the spear's time is up.
            transform().SetParent(&object.transform());
            Destroy(&gameObject(), kStuckTime);
        } else {
            Destroy(&gameObject());
        }
        if (AttackBoneInfo* zone = object.GetComponent<AttackBoneInfo>())
            zone->TakeDamage(damage, spear ? &gameObject() : nullptr);
        return;
    }
    if (object.CompareTag("Enemy")) {
        if (info->player) return; // one warrior's throw does not hurt another
        if (!HurtEnemy(object, info->damage)) return;
        Hit(here);
        Destroy(&gameObject());
        return;
    }
    if (object.CompareTag("Player")) {
        if (!info->player) return;
        if (Player* chief = object.GetComponent<Player>()) chief->TakeDamage(info->damage);
        Hit(here);
        Destroy(&gameObject());
        return;
    }
    if (object.CompareTag("Crew")) {
        if (!info->player) return;
        if (!HurtCrew(object, info->damage)) return;
        Hit(here);
        Destroy(&gameObject());
    }
}

} // namespace chiefdom
