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
#include "game/characters/PlayerCrewPos.h"
#include "game/data/GameConfigManager.h"
#include "game/data/ResourcesManager.h"
#include "game/data/TableDataManager.h"
#include "game/data/TimeManager.h"
#include "game/data/UserDataManager.h"
#include "game/flow/GamePlayManager.h"
#include "game/flow/StageManager.h"
#include "game/stage/Stage.h"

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

// The crew templates, the slot marker and the crews' walking speeds of play.
inline void AddCrewCatalogue(Managers& m) {
    m.config->MoveSpeed_AxeCrew = 6.0f;
    m.config->MoveSpeed_SpearCrew = 6.0f;
    m.config->MoveSpeed_RideCrew = 7.5f;
    m.catalogue->crewResList = {{CrewType::Axe, "axe", Resources::Load("Prefab/Character/Crew_Axe")},
                                {CrewType::Spear, "spear", Resources::Load("Prefab/Character/Crew_Spear")},
                                {CrewType::Ride, "ride", Resources::Load("Prefab/Character/Crew_Ride")}};
    m.catalogue->crewPosInfo = Resources::Load("Prefab/Character/CrewPosInfo");
}

// The shipped chief has 8 slots a type; a measurement that wants `perType` of each adds rows behind.
inline void WidenFormation(World& w, Player& chief, int perType) {
    PlayerCrewPos* slots = chief.PlayerCrewPos();
    if (!slots) return;
    auto extend = [&](std::vector<Ref<Transform>>& list, float x0) {
        Transform* parent = list.empty() ? &chief.transform() : list.back()->parent();
        for (int i = static_cast<int>(list.size()); i < perType; ++i) {
            GameObject& slot = w.CreateGameObject("Slot", parent);
            slot.transform().SetLocalPosition({x0 + 1.4f * static_cast<float>(i % 2), 0, -15.0f - 1.5f * static_cast<float>(i)});
            list.emplace_back(&slot.transform());
        }
    };
    extend(slots->axeCrewPosList, -3.0f);
    extend(slots->sepearCrewPosList, -0.7f);
    extend(slots->rideCrewPosList, 2.0f);
}

// A live stage holding the shipped chief with `perType` crew members of each type loaded at his side (the
// formation widened for them); the chief is null when his template is missing.
struct CrewStage {
    Stage* stage = nullptr;
    Player* chief = nullptr;
    GameObject* root = nullptr;
};
inline CrewStage AddStageWithCrews(World& w, Managers& m, int perType) {
    CrewStage out;
    out.root = &w.CreateGameObject("Stage");
    out.stage = &out.root->AddComponent<Stage>();
    w.CreateGameObject("StageManager").AddComponent<StageManager>().currentStage = out.stage;
    out.chief = AddChief(*m.play, &out.root->transform());
    if (!out.chief) return out;
    out.stage->player = out.chief;
    WidenFormation(w, *out.chief, perType);
    for (CrewType type : {CrewType::Axe, CrewType::Spear, CrewType::Ride})
        for (int i = 0; i < perType; ++i) out.stage->LoadCrew(type);
    return out;
}

} // namespace chiefdom::bench
