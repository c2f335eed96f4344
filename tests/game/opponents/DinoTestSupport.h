#pragma once
// The crew world (see CrewTestSupport.h) with dinosaurs made from the shipped templates as their spawner
// makes them, the warning marker in the catalogue, and, on demand, a walking graph over the ground.
#include "engine/anim/Animation.h"
#include "engine/nav/NavAgent.h"
#include "engine/nav/NavGraph.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Layers.h"
#include "game/characters/CrewTestSupport.h"
#include "game/opponents/Dino.h"
#include "game/opponents/DinoAi.h"
#include "game/opponents/DinoAttack.h"
#include "game/opponents/DinoAttackRange.h"
#include "game/stage/StageDino.h"
#include "game/ui/TargetWarning.h"

#include <string>
#include <vector>

namespace chiefdom::test {

inline constexpr DinoType kDinoTypes[] = {DinoType::Triceratops, DinoType::Trex, DinoType::Comp,
                                          DinoType::Brachio,     DinoType::Raptor, DinoType::Stego};

// The attack type each kind's template is made for.
inline AttackType AttackOf(DinoType type) {
    switch (type) {
    case DinoType::Trex: return AttackType::Eat;
    case DinoType::Comp: return AttackType::Target;
    case DinoType::Raptor: return AttackType::Dash;
    case DinoType::Stego: return AttackType::Skill;
    default: return AttackType::Range;
    }
}

// The state its attack plays.
inline DinoState AttackStateOf(DinoType type) {
    switch (AttackOf(type)) {
    case AttackType::Eat: return DinoState::Eat;
    case AttackType::Dash: return DinoState::Dash;
    default: return DinoState::Attack;
    }
}

// A record for the shipped template of a kind, with round numbers the tests can count on.
inline DinoInfo DinoRecord(DinoType type, float damage = 5.0f, float speed = 2.0f) {
    DinoInfo info;
    info.id = 1;
    info.dinoType = type;
    info.dino = Resources::Load("Prefab/Dino/" + std::string(EnumName(type)));
    info.level = 3;
    info.attackType = AttackOf(type);
    info.attackMoveSpeed = 12.0f;
    info.eatCount = 2;
    info.abilityInfo.maxHp = 100.0f;
    info.abilityInfo.damage = damage;
    info.abilityInfo.speed = speed;
    info.abilityInfo.respawnTime = 5.0f;
    info.abilityInfo.attackDelayTime = 1.0f;
    info.abilityInfo.hpRecovery = 4.0f;
    info.dropItemInfos = {{ItemType::Meat, 3}, {ItemType::Teeth, 2}};
    return info;
}

class DinoWorld : public CrewWorld {
public:
    DinoWorld() { catalogue->dinoTargetWarning = Resources::Load("Prefab/UI/TargetWarning"); }

    // A dinosaur made by its spawner at `position`, facing `yaw` degrees (0: +z).
    Dino* Spawn(const DinoInfo& info, const Vector3& position, float yaw = 0.0f) {
        GameObject& marker = world.CreateGameObject("DinoMarker");
        marker.transform().SetPosition(position);
        marker.transform().SetEulerAngles({0, yaw, 0});
        StageDino& spawner = marker.AddComponent<StageDino>();
        spawner.dinoInfo = info;
        spawner.Init();
        std::vector<Dino*> all = world.FindObjectsOfType<Dino>();
        return all.empty() ? nullptr : all.back();
    }
    Dino* Spawn(DinoType type, const Vector3& position, float yaw = 0.0f) {
        return Spawn(DinoRecord(type), position, yaw);
    }

    // A walking graph over the ground; solid boxes on the Obstacle layer placed before are cut out.
    void Graph() {
        NavGraph& graph = world.CreateGameObject("NavGraph").AddComponent<NavGraph>();
        graph.size = {80, 80};
        graph.scanOnStart = false;
        graph.Scan();
    }
    // A wall across the way at `z`, from x -20 to 20.
    void Wall(float z) {
        GameObject& wall = world.CreateGameObject("Wall");
        wall.layer = Layers::Obstacle;
        wall.transform().SetPosition({0, 1, z});
        wall.AddComponent<BoxCollider>().size = {40, 2, 0.6f};
    }

    // A crew member that stays where it is put: its agent is off, so neither its slot nor the crowd moves it.
    PlayerAi* StandingCrew(CrewType type, const Vector3& at) {
        PlayerAi* crew = Crew(type, at);
        if (crew && crew->agent) crew->agent->SetEnabled(false);
        if (crew) crew->transform().SetPosition(at);
        return crew;
    }

    // The live warning markers.
    std::vector<TargetWarning*> Warnings() { return world.FindObjectsOfType<TargetWarning>(true); }
    // Bursts alive now.
    std::vector<DinoBullet*> Bursts() {
        std::vector<DinoBullet*> out;
        for (DinoBullet* b : world.FindObjectsOfType<DinoBullet>(true))
            if (!b->transform().parent() || !b->transform().parent()->GetComponent<Dino>()) out.push_back(b);
        return out;
    }
};

inline float Hp(const CharacterBase& c) {
    if (auto* crew = dynamic_cast<const PlayerAi*>(&c)) return crew->HpInfo()->currentHp;
    return static_cast<const Player&>(c).HpInfo()->currentHp;
}

} // namespace chiefdom::test
