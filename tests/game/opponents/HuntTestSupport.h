#pragma once
// The shipped chief in a small world (see ChiefTestSupport.h) with what hunting needs around him: the
// catalogue of loot and projectile templates, the tuning of throws, flat ground tagged "Ground", the
// chief's attack range and weapon, and pigs made from the shipped template.
#include "engine/physics/Collider.h"
#include "engine/nav/NavAgent.h"
#include "engine/physics/Layers.h"
#include "game/characters/Bullet.h"
#include "game/characters/ChiefTestSupport.h"
#include "game/characters/PlayerAttackRange.h"
#include "game/characters/Weapon.h"
#include "game/data/ResourcesManager.h"
#include "game/opponents/Animal.h"
#include "game/opponents/AnimalAi.h"
#include "game/opponents/AnimalAttackRange.h"
#include "game/stage/StageAnimal.h"

#include <vector>

namespace chiefdom::test {

// A pig's record; harmless unless `damage` is set.
inline AnimalInfo PigInfo(float maxHp = 20.0f, float damage = 0.0f, float speed = 1.5f) {
    AnimalInfo info;
    info.id = 1;
    info.animalType = AnimalType::Pig;
    info.animal = Resources::Load("Prefab/Animal/Pig");
    info.level = 1;
    info.abilityInfo.maxHp = maxHp;
    info.abilityInfo.damage = damage;
    info.abilityInfo.speed = speed;
    info.abilityInfo.respawnTime = 5.0f;
    info.abilityInfo.attackDelayTime = 1.0f;
    info.abilityInfo.hpRecovery = 4.0f;
    info.dropItemInfos = {{ItemType::Meat, 3}, {ItemType::Teeth, 10}};
    return info;
}

class HuntWorld : public ChiefWorld {
public:
    HuntWorld() {
        catalogue = &world.CreateGameObject("ResourcesManager").AddComponent<ResourcesManager>();
        catalogue->itemDropResList = {
            {ItemType::Meat, Resources::Load("Prefab/Item/Item_Meat"), "meat"},
            {ItemType::Teeth, Resources::Load("Prefab/Item/Item_Teeth"), "teeth"},
        };
        catalogue->weaponResList = {
            {WeaponType::Stone, "stone", Resources::Load("Prefab/Bullet/Stone")},
            {WeaponType::Spear, "spear", Resources::Load("Prefab/Bullet/Spear")},
        };
        config->BulletSpeed = 1.0f;
        config->MinHeight = 4.0f;
        config->MaxHeight = 4.0f;
        config->RecoveryStartWaitTime = 3.0f;
        config->RecoveryWaitTime = 1.0f;

        GameObject& ground = world.CreateGameObject("Ground");
        ground.tag = "Ground";
        ground.layer = Layers::Ground;
        ground.transform().SetPosition({0, -0.5f, 0});
        ground.AddComponent<BoxCollider>().size = {200, 1, 200};

        if (chief) {
            Transform* rangeObject = chief->transform().Find("AttackRange");
            range = rangeObject ? rangeObject->gameObject().GetComponent<PlayerAttackRange>() : nullptr;
            if (rangeObject && !range) range = &rangeObject->gameObject().AddComponent<PlayerAttackRange>();
            if (range) {
                range->InitPlayer(chief);
                chief->playerAttackRange = range;
            }
            weapon = chief->GetComponent<Weapon>();
            if (!weapon) {
                weapon = &chief->gameObject().AddComponent<Weapon>();
                Transform* hold = chief->transform().Find("Body/Model/ArmR/Hand/WeaponHold");
                weapon->weapon = hold ? &hold->gameObject() : nullptr;
            }
        }
    }

    // The chief stands by without throwing (tests of what the creatures and ranges do on their own).
    void NoThrows() {
        if (chief) chief->weapon.reset();
    }

    // A pig made as its spawner makes it, at `position`.
    Animal* Pig(const Vector3& position, const AnimalInfo& info = PigInfo()) {
        GameObject& marker = world.CreateGameObject("PigMarker");
        marker.transform().SetPosition(position);
        StageAnimal& spawner = marker.AddComponent<StageAnimal>();
        spawner.animalInfo = info;
        spawner.Init();
        std::vector<Animal*> all = world.FindObjectsOfType<Animal>();
        return all.empty() ? nullptr : all.back();
    }

    // Projectiles alive now.
    std::vector<Bullet*> Projectiles() { return world.FindObjectsOfType<Bullet>(); }

    ResourcesManager* catalogue = nullptr;
    PlayerAttackRange* range = nullptr;
    Weapon* weapon = nullptr;
};

} // namespace chiefdom::test
