/*
 * Builds a play world in the constructor and takes it down in the destructor, so one object's
 * lifetime covers the whole set-up. The settings store, the random generator and the main joystick
 * are shared by the process, so two fields must not be alive at once: the second would replace the
 * first one's store. No frame is stepped during construction; that is left to the user of world().
 */
#pragma once
// The small world the play benchmarks stand on: an in-memory save store, the tables, the tuning of throws
// and healing, the catalogue of loot and projectiles, the play manager, the game clock, and flat ground
// tagged "Ground" under a walking graph of `size` units square.
#include "engine/assets/Resources.h"
#include "engine/core/World.h"
#include "engine/nav/NavGraph.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Layers.h"
#include "engine/platform/Joystick.h"
#include "engine/platform/Random.h"
#include "engine/platform/SettingsStore.h"
#include "game/data/GameConfigManager.h"
#include "game/data/ResourcesManager.h"
#include "game/data/TableDataManager.h"
#include "game/data/TimeManager.h"
#include "game/data/UserDataManager.h"
#include "game/flow/GamePlayManager.h"

#include <cstdint>
#include <memory>

namespace chiefdom::bench {

class BenchField {
public:
    BenchField(float size, std::uint32_t seed) {
        // Set before the managers below load, and held in memory, so each field starts from a new
        // store and leaves no file behind.
        SetSettingsStore(std::make_unique<MemorySettingsStore>());
        Random::InitState(seed);
        MainJoystick().Release();
        world_ = std::make_unique<World>();
        World& w = *world_;
        w.CreateGameObject("UserDataManager").AddComponent<UserDataManager>().Load(nullptr);
        w.CreateGameObject("TableDataManager").AddComponent<TableDataManager>().Load(nullptr);
        config = &w.CreateGameObject("GameConfigManager").AddComponent<GameConfigManager>();
        config->BulletSpeed = 1.6f;
        config->MinHeight = 3.0f;
        config->MaxHeight = 5.0f;
        config->RecoveryStartWaitTime = 3.0f;
        config->RecoveryWaitTime = 0.5f;
        config->HPRecovery = 5.0f;
        catalogue = &w.CreateGameObject("ResourcesManager").AddComponent<ResourcesManager>();
        catalogue->itemDropResList = {{ItemType::Meat, Resources::Load("Prefab/Item/Item_Meat"), "meat"},
                                      {ItemType::Teeth, Resources::Load("Prefab/Item/Item_Teeth"), "teeth"}};
        catalogue->weaponResList = {{WeaponType::Stone, "stone", Resources::Load("Prefab/Bullet/Stone")}};
        play = &w.CreateGameObject("GamePlayManager").AddComponent<GamePlayManager>();
        w.CreateGameObject("TimeManager").AddComponent<TimeManager>();

        GameObject& ground = w.CreateGameObject("Ground");
        ground.tag = "Ground";
        ground.layer = Layers::Ground;
        // The box is 1 unit high and centred at -0.5, which puts its top face at y = 0.
        ground.transform().SetPosition({0, -0.5f, 0});
        ground.AddComponent<BoxCollider>().size = {size, 1, size};
        NavGraph& graph = w.CreateGameObject("NavGraph").AddComponent<NavGraph>();
        graph.size = {size, size};
        // The scan is run by hand once the ground and the size are set, so the graph is built
        // before the constructor returns.
        graph.scanOnStart = false;
        graph.Scan();
    }
    // The world goes while the store is still set, so components that reach for settings during
    // destruction find one.
    ~BenchField() {
        MainJoystick().Release();
        world_.reset();
        SetSettingsStore(nullptr);
    }
    BenchField(const BenchField&) = delete;
    BenchField& operator=(const BenchField&) = delete;

    World& world() { return *world_; }

    // Borrowed from components that world_ owns, so they dangle once the field is destroyed.
    GameConfigManager* config = nullptr;
    ResourcesManager* catalogue = nullptr;
    GamePlayManager* play = nullptr;

private:
    std::unique_ptr<World> world_;
};

} // namespace chiefdom::bench
