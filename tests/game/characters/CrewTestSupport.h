#pragma once
// The hunting world (see HuntTestSupport.h) with a live stage around the chief and the catalogue's crew
// templates and slot marker, so crew members are made as the stage makes them. There is no navigation
// graph: members stand where they are put unless a test moves them.
#include "engine/assets/Resources.h"
#include "game/characters/CrewPosInfo.h"
#include "game/characters/PlayerAi.h"
#include "game/characters/PlayerCrewPos.h"
#include "game/flow/StageManager.h"
#include "game/opponents/HuntTestSupport.h"
#include "game/stage/Stage.h"

namespace chiefdom::test {

class CrewWorld : public HuntWorld {
public:
    CrewWorld() {
        GameObject& stageObject = world.CreateGameObject("Stage");
        stage = &stageObject.AddComponent<Stage>();
        stage->player = chief;
        stages = &world.CreateGameObject("StageManager").AddComponent<StageManager>();
        stages->currentStage = stage;
        catalogue->crewResList = {
            {CrewType::Axe, "axe", Resources::Load("Prefab/Character/Crew_Axe")},
            {CrewType::Spear, "spear", Resources::Load("Prefab/Character/Crew_Spear")},
            {CrewType::Ride, "ride", Resources::Load("Prefab/Character/Crew_Ride")},
        };
        catalogue->crewPosInfo = Resources::Load("Prefab/Character/CrewPosInfo");
        config->MoveSpeed_AxeCrew = 6.0f;
        config->MoveSpeed_SpearCrew = 6.0f;
        config->MoveSpeed_RideCrew = 7.5f;
    }

    // A crew member made as the stage makes one, standing at `at`.
    PlayerAi* Crew(CrewType type, const Vector3& at) { return stage->CreateCrew(type, at); }

    Stage* stage = nullptr;
    StageManager* stages = nullptr;
};

} // namespace chiefdom::test
