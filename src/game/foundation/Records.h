#pragma once
// Small plain records authored on scene components and handed between the stage, the characters and
// the interface. Field names are also the names the templates use, so they must not be renamed.
//
// Each record lists its fields once in Reflect (declaration order); the template loader, the save
// records and the content validator all walk that list. Scene objects and transforms are Refs (paths
// inside the template), object templates are PrefabRefs (resource paths).
#include "engine/assets/Resources.h"
#include "engine/core/Ref.h"
#include "game/foundation/Enums.h"

#include <cstdint>
#include <string>
#include <vector>

namespace chiefdom {

// The combat and movement numbers of one character kind.
struct AbilityInfo {
    float maxHp = 0.0f;
    float damage = 0.0f;
    float speed = 0.0f;
    float respawnTime = 0.0f;
    std::int32_t carry = 0;
    std::int32_t fireCount = 1;
    float fireSpeed = 0.0f;
    float attackDelayTime = 0.0f;
    float hpRecovery = 0.0f;
    float skillDamage = 0.0f;
    float skillDelayTime = 0.0f;

    template <class V>
    void Reflect(V& v) {
        v("maxHp", maxHp);
        v("damage", damage);
        v("speed", speed);
        v("respawnTime", respawnTime);
        v("carry", carry);
        v("fireCount", fireCount);
        v("fireSpeed", fireSpeed);
        v("attackDelayTime", attackDelayTime);
        v("hpRecovery", hpRecovery);
        v("skillDamage", skillDamage);
        v("skillDelayTime", skillDelayTime);
    }
};

struct PlayerInfo {
    AbilityInfo abilityInfo;

    template <class V>
    void Reflect(V& v) {
        v("abilityInfo", abilityInfo);
    }
};

struct CrewInfo {
    CrewType crewType = CrewType::None;
    AbilityInfo abilityInfo;

    template <class V>
    void Reflect(V& v) {
        v("crewType", crewType);
        v("abilityInfo", abilityInfo);
    }
};

// A visual part shown from a character level on.
struct CharacterSkinLevel {
    std::int32_t level = 0;
    Ref<GameObject> skin;

    template <class V>
    void Reflect(V& v) {
        v("level", level);
        v("skin", skin);
    }
};

// The loot kind and amount; the capitalised names are the authored ones.
struct DropItemInfo {
    ::chiefdom::ItemType ItemType = ::chiefdom::ItemType::None;
    std::int32_t DropAmount = 0;

    template <class V>
    void Reflect(V& v) {
        v("ItemType", ItemType);
        v("DropAmount", DropAmount);
    }
};

// One throw in flight; created with the attacker and reused for each of its throws.
struct DamageInfo {
    Ref<Transform> target; // the creature aimed at
    float damage = 0.0f;
    float distance = 0.0f;
    std::string tag;
    std::string targetTag;
    bool player = false;
    WeaponType weaponType = WeaponType::None;

    template <class V>
    void Reflect(V& v) {
        v("target", target);
        v("damage", damage);
        v("distance", distance);
        v("tag", tag);
        v("targetTag", targetTag);
        v("player", player);
        v("weaponType", weaponType);
    }
};

struct EnemyInfo {
    std::int32_t id = 0;
    EnemyType enemyType = EnemyType::None;
    WeaponType weaponType = WeaponType::None;
    PrefabRef enemy;
    std::int32_t level = 0;
    AbilityInfo abilityInfo;
    std::vector<DropItemInfo> dropItemInfos;
    std::int32_t dropItemHoldTime = 0;

    template <class V>
    void Reflect(V& v) {
        v("id", id);
        v("enemyType", enemyType);
        v("weaponType", weaponType);
        v("enemy", enemy);
        v("level", level);
        v("abilityInfo", abilityInfo);
        v("dropItemInfos", dropItemInfos);
        v("dropItemHoldTime", dropItemHoldTime);
    }
};

struct AnimalInfo {
    std::int32_t id = 0;
    AnimalType animalType = AnimalType::None;
    PrefabRef animal;
    std::int32_t level = 0;
    AbilityInfo abilityInfo;
    std::vector<DropItemInfo> dropItemInfos;
    std::int32_t dropItemHoldTime = 0;

    template <class V>
    void Reflect(V& v) {
        v("id", id);
        v("animalType", animalType);
        v("animal", animal);
        v("level", level);
        v("abilityInfo", abilityInfo);
        v("dropItemInfos", dropItemInfos);
        v("dropItemHoldTime", dropItemHoldTime);
    }
};

struct DinoInfo {
    std::int32_t id = 0;
    DinoType dinoType = DinoType::None;
    PrefabRef dino;
    std::int32_t level = 0;
    AttackType attackType = AttackType::Range;
    float attackMoveSpeed = 0.0f;
    std::int32_t eatCount = 0;
    AbilityInfo abilityInfo;
    std::vector<DropItemInfo> dropItemInfos;
    std::int32_t dropItemHoldTime = 0;

    template <class V>
    void Reflect(V& v) {
        v("id", id);
        v("dinoType", dinoType);
        v("dino", dino);
        v("level", level);
        v("attackType", attackType);
        v("attackMoveSpeed", attackMoveSpeed);
        v("eatCount", eatCount);
        v("abilityInfo", abilityInfo);
        v("dropItemInfos", dropItemInfos);
        v("dropItemHoldTime", dropItemHoldTime);
    }
};

// One barrier of an area.
struct AreaLockInfo {
    Ref<GameObject> areaLock;     // shown while closed; its parent is removed when the area opens
    Ref<GameObject> areaLockProp; // shown while closed, animated when the area opens
    Ref<Transform> unlockTarget;  // the camera's stop when the area opens

    template <class V>
    void Reflect(V& v) {
        v("areaLock", areaLock);
        v("areaLockProp", areaLockProp);
        v("unlockTarget", unlockTarget);
    }
};

// One enemy camp; (areaNo, id) is its key in the save records.
struct TribeInfo {
    std::int32_t areaNo = 0;
    std::int32_t id = 0;
    bool isMain = false;
    float respawnTime = 0.0f;
    std::int32_t axeEnemyCount = 0;
    std::int32_t spearEnemyCount = 0;
    std::int32_t rideEnemyCount = 0;
    std::int32_t headEnemyCount = 0;
    std::vector<EnemyInfo> enemyInfos;
    std::vector<AreaLockInfo> areaLockInfos;

    template <class V>
    void Reflect(V& v) {
        v("areaNo", areaNo);
        v("id", id);
        v("isMain", isMain);
        v("respawnTime", respawnTime);
        v("axeEnemyCount", axeEnemyCount);
        v("spearEnemyCount", spearEnemyCount);
        v("rideEnemyCount", rideEnemyCount);
        v("headEnemyCount", headEnemyCount);
        v("enemyInfos", enemyInfos);
        v("areaLockInfos", areaLockInfos);
    }
};

// One building site; (areaNo, id, buildType) keys every building save record.
struct BuildInfo {
    std::int32_t areaNo = 0;
    std::int32_t id = 0;
    std::int32_t buildIndex = 0;
    BuildType buildType = BuildType::None;
    PriceType buildPriceType = PriceType::None;
    std::int32_t buildRequireCount = 0;

    template <class V>
    void Reflect(V& v) {
        v("areaNo", areaNo);
        v("id", id);
        v("buildIndex", buildIndex);
        v("buildType", buildType);
        v("buildPriceType", buildPriceType);
        v("buildRequireCount", buildRequireCount);
    }
};

struct UnLockBuildInfo {
    std::int32_t areaNo = 0;
    std::int32_t id = 0;
    BuildType buildType = BuildType::None;

    template <class V>
    void Reflect(V& v) {
        v("areaNo", areaNo);
        v("id", id);
        v("buildType", buildType);
    }
};

// A site that finishing a building or opening an area makes available.
struct AreaUnLockInfo {
    Ref<GameObject> destroyProp; // optional
    UnLockBuildInfo unLockBuildInfo;
    bool isTargetCamera = false;

    template <class V>
    void Reflect(V& v) {
        v("destroyProp", destroyProp);
        v("unLockBuildInfo", unLockBuildInfo);
        v("isTargetCamera", isTargetCamera);
    }
};

} // namespace chiefdom
