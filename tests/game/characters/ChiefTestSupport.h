#pragma once
// A small world around the shipped chief: the save store (in memory), the shipped tables, the tuning
// numbers, the play manager, the game clock and the wallet overlay with the shipped flying icon, so that
// walking, pickups and payments run as they do in play.
#include "engine/assets/Resources.h"
#include "engine/core/World.h"
#include "engine/physics/CharacterController.h"
#include "engine/platform/Joystick.h"
#include "engine/platform/Random.h"
#include "engine/platform/SettingsStore.h"
#include "engine/time/Time.h"
#include "game/characters/CameraController.h"
#include "game/characters/HpInfo.h"
#include "game/characters/Player.h"
#include "game/characters/UIPlay.h"
#include "game/data/GameConfigManager.h"
#include "game/data/TableDataManager.h"
#include "game/data/TimeManager.h"
#include "game/data/UserDataManager.h"
#include "game/flow/GamePlayManager.h"
#include "game/stage/Item_Drop.h"
#include "game/stage/StageBuild.h"
#include "game/ui/UIGlobal.h"
#include "game/ui/UIManager.h"

#include <memory>

namespace chiefdom::test {

inline constexpr float kFrame60 = 1.0f / 60.0f;

class ChiefWorld {
public:
    ChiefWorld() {
        Random::InitState(11);
        MainJoystick().Release();
        save = &world.CreateGameObject("UserDataManager").AddComponent<UserDataManager>();
        save->Load(nullptr);
        tables = &world.CreateGameObject("TableDataManager").AddComponent<TableDataManager>();
        tables->Load(nullptr);
        config = &world.CreateGameObject("GameConfigManager").AddComponent<GameConfigManager>();
        config->HouseEnterStopTime = 0.5f;
        config->BuildEnterStopTime = 0.5f;
        config->ShowForgeUIWaitTime = 0.5f;
        config->CrewLoadWaitTime = 0.5f;
        config->ChangeMeatToGoldCount = 3;
        config->HPRecovery = 2.0f;
        play = &world.CreateGameObject("GamePlayManager").AddComponent<GamePlayManager>();
        clock = &world.CreateGameObject("TimeManager").AddComponent<TimeManager>();
        GameObject& overlayObject = world.CreateGameObject("UIGlobal");
        overlay = &overlayObject.AddComponent<UIGlobal>();
        overlay->dropItem = Resources::Load("Prefab/UI/UI_DropItem");
        ui = &world.CreateGameObject("UIManager").AddComponent<UIManager>();
        ui->globalUI = overlay;
        GameObject& screen = world.CreateGameObject("UIPlay");
        playScreen = &screen.AddComponent<UIPlay>();
        meatMaxMarker = &world.CreateGameObject("MeatMax", &screen.transform(), false);
        playScreen->meatMaxUI = meatMaxMarker;
        ui->playUI = playScreen;

        GameObject* chiefObject = Instantiate(Resources::Load("Prefab/Character/Player"));
        chief = chiefObject ? chiefObject->GetComponent<Player>() : nullptr;
        if (chief) {
            chief->Initialize();
            play->player = chief;
        }
    }
    ~ChiefWorld() {
        MainJoystick().Release();
        UserDataManager::Ui() = {};
        HpInfo::Ui() = {};
    }

    void Frames(int count, float frame = kFrame60) {
        for (int i = 0; i < count; ++i) world.Step(frame);
    }
    void Run(float seconds, float frame = kFrame60) { Frames(static_cast<int>(seconds / frame + 0.5f), frame); }

    void Stick(Vector2 direction) {
        MainJoystick().SetTouched(true);
        MainJoystick().SetDirection(direction);
    }
    void Release() { MainJoystick().Release(); }

    // Loot as a creature's death leaves it: the shipped template, armed for `lifetime` seconds.
    Item_Drop* Loot(const char* path, ItemType type, int amount, Vector3 position, float lifetime = 30.0f) {
        GameObject* g = Instantiate(Resources::Load(path), position, Quat::identity);
        Item_Drop* drop = g ? g->GetComponent<Item_Drop>() : nullptr;
        if (drop) drop->Init(0, DropItemInfo{type, amount}, lifetime);
        return drop;
    }

    // An unlocked, unfinished site, as the stage restores one; no range volume (the tests walk in and out
    // through its entry and exit calls).
    StageBuild* Site(BuildType type, PriceType price, int count, int areaNo = 2, int id = 1) {
        GameObject& g = world.CreateGameObject("Site");
        g.transform().SetPosition({0, 0, 8});
        StageBuild& site = g.AddComponent<StageBuild>();
        site.buildInfo.areaNo = areaNo;
        site.buildInfo.id = id;
        site.buildInfo.buildType = type;
        site.buildInfo.buildPriceType = price;
        site.buildInfo.buildRequireCount = count;
        save->SetUnLockBuildingData(areaNo, id, type);
        site.Init(false);
        return &site;
    }
    void Enter(StageBuild& site) { site.TriggerEnter(*chief->characterController); }
    void Exit(StageBuild& site) { site.TriggerExit(*chief->characterController); }

private:
    // Outlives the world, so that nothing torn down with it writes to a missing store.
    struct MemoryStore {
        MemoryStore() { SetSettingsStore(std::make_unique<MemorySettingsStore>()); }
        ~MemoryStore() { SetSettingsStore(nullptr); }
    } store_;

public:
    World world;
    UserDataManager* save = nullptr;
    TableDataManager* tables = nullptr;
    GameConfigManager* config = nullptr;
    GamePlayManager* play = nullptr;
    TimeManager* clock = nullptr;
    UIGlobal* overlay = nullptr;
    UIManager* ui = nullptr;
    UIPlay* playScreen = nullptr;
    GameObject* meatMaxMarker = nullptr;
    Player* chief = nullptr;
};

} // namespace chiefdom::test
