#pragma once
// What the play benchmarks share: the managers with play-like tuning, flat ground tagged "Ground" with a
// walking graph over it, and the shipped chief with his attack range.
#include "engine/assets/Resources.h"
#include "engine/core/World.h"
#include "engine/nav/NavGraph.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Layers.h"
#include "game/characters/Player.h"
#include "game/characters/PlayerAttackRange.h"
#include "game/data/GameConfigManager.h"
#include "game/data/ResourcesManager.h"
#include "game/data/TableDataManager.h"
#include "game/data/TimeManager.h"
#include "game/data/UserDataManager.h"
#include "game/flow/GamePlayManager.h"

namespace chiefdom::bench {

struct Managers {
    GameConfigManager* config = nullptr;
    ResourcesManager* catalogue = nullptr;
    GamePlayManager* play = nullptr;
};

inline Managers AddManagers(World& w) {
    Managers m;
    w.CreateGameObject("UserDataManager").AddComponent<UserDataManager>().Load(nullptr);
    w.CreateGameObject("TableDataManager").AddComponent<TableDataManager>().Load(nullptr);
    m.config = &w.CreateGameObject("GameConfigManager").AddComponent<GameConfigManager>();
    m.config->BulletSpeed = 1.6f;
    m.config->MinHeight = 3.0f;
    m.config->MaxHeight = 5.0f;
    m.config->RecoveryStartWaitTime = 3.0f;
    m.config->RecoveryWaitTime = 0.5f;
    m.config->HPRecovery = 5.0f;
    m.catalogue = &w.CreateGameObject("ResourcesManager").AddComponent<ResourcesManager>();
    m.catalogue->itemDropResList = {{ItemType::Meat, Resources::Load("Prefab/Item/Item_Meat"), "meat"},
                                    {ItemType::Teeth, Resources::Load("Prefab/Item/Item_Teeth"), "teeth"}};
    m.catalogue->weaponResList = {{WeaponType::Stone, "stone", Resources::Load("Prefab/Bullet/Stone")},
                                  {WeaponType::Spear, "spear", Resources::Load("Prefab/Bullet/Spear")}};
    m.play = &w.CreateGameObject("GamePlayManager").AddComponent<GamePlayManager>();
    w.CreateGameObject("TimeManager").AddComponent<TimeManager>();
    return m;
}

// A square of flat ground `field` units across, centred on the origin, and its baked walking graph.
inline void AddGround(World& w, float field, Transform* parent = nullptr) {
    GameObject& ground = w.CreateGameObject("Ground", parent);
    ground.tag = "Ground";
    ground.layer = Layers::Ground;
    ground.transform().SetPosition({0, -0.5f, 0});
    ground.AddComponent<BoxCollider>().size = {field, 1, field};
    NavGraph& graph = w.CreateGameObject("NavGraph", parent).AddComponent<NavGraph>();
    graph.size = {field, field};
    graph.scanOnStart = false;
    graph.Scan();
}

inline Player* AddChief(GamePlayManager& play, Transform* parent = nullptr) {
    GameObject* chiefObject = Instantiate(Resources::Load("Prefab/Character/Player"), parent);
    Player* chief = chiefObject ? chiefObject->GetComponent<Player>() : nullptr;
    if (!chief) return nullptr;
    if (Transform* range = chiefObject->transform().Find("AttackRange"))
        if (!range->gameObject().GetComponent<PlayerAttackRange>()) range->gameObject().AddComponent<PlayerAttackRange>();
    chief->Initialize();
    play.player = chief;
    return chief;
}

} // namespace chiefdom::bench
