#pragma once
// The sheet of global tuning numbers, authored on the component in the game scene.
#include "game/foundation/Enums.h"
#include "game/foundation/Singleton.h"

namespace chiefdom {

class GameConfigManager : public ComponentSingleton<GameConfigManager> {
public:
    int ChangeMeatToGoldCount = 0;     // gold paid out per piece of meat thrown into a finished house
    float HouseEnterStopTime = 0.0f;   // s at a house site before delivering starts
    float BuildEnterStopTime = 0.0f;   // s standing still at another unfinished site before paying starts
    float CrewLoadTime = 0.0f;         // s of one crew's loading gauge
    float CrewLoadWaitTime = 0.0f;     // s standing still at a finished crew house before loading starts
    float CrewNextLoadWaitTime = 0.0f; // s between two crews loaded in a row
    int MaxCount_AxeCrew = 0;          // base capacities per crew type
    int MaxCount_SpearCrew = 0;
    int MaxCount_RideCrew = 0;
    float MoveSpeed_SpearCrew = 0.0f;  // path-finding speeds per crew type
    float MoveSpeed_AxeCrew = 0.0f;
    float MoveSpeed_RideCrew = 0.0f;
    float ShowForgeUIWaitTime = 0.0f;  // s standing still at the forge before its panel opens
    float RecoveryStartWaitTime = 0.0f; // s before the chief's health recovery starts
    float RecoveryWaitTime = 0.0f;     // s between two recovery steps
    float HPRecovery = 0.0f;           // health per recovery step
    float PortalWaitTime = 0.0f;       // s in a portal before it triggers
    float BulletSpeed = 0.0f;          // frame-time multiplier of thrown weapons
    float MinHeight = 4.0f;            // bounds of a thrown weapon's random apex height
    float MaxHeight = 4.0f;
    float ShowMoveUIWaitTime = 0.0f;   // s without steering before the movement hint shows

    // How many crew members of the type the chief may have: the base capacity plus what the type's upgrades
    // add up to its stored level. 0 for types that are not crews.
    int GetMaxCrewCount(CrewType crewType) const;

    template <class V>
    void Reflect(V& v) {
        v("ChangeMeatToGoldCount", ChangeMeatToGoldCount);
        v("HouseEnterStopTime", HouseEnterStopTime);
        v("BuildEnterStopTime", BuildEnterStopTime);
        v("CrewLoadTime", CrewLoadTime);
        v("CrewLoadWaitTime", CrewLoadWaitTime);
        v("CrewNextLoadWaitTime", CrewNextLoadWaitTime);
        v("MaxCount_AxeCrew", MaxCount_AxeCrew);
        v("MaxCount_SpearCrew", MaxCount_SpearCrew);
        v("MaxCount_RideCrew", MaxCount_RideCrew);
        v("MoveSpeed_SpearCrew", MoveSpeed_SpearCrew);
        v("MoveSpeed_AxeCrew", MoveSpeed_AxeCrew);
        v("MoveSpeed_RideCrew", MoveSpeed_RideCrew);
        v("ShowForgeUIWaitTime", ShowForgeUIWaitTime);
        v("RecoveryStartWaitTime", RecoveryStartWaitTime);
        v("RecoveryWaitTime", RecoveryWaitTime);
        v("HPRecovery", HPRecovery);
        v("PortalWaitTime", PortalWaitTime);
        v("BulletSpeed", BulletSpeed);
        v("MinHeight", MinHeight);
        v("MaxHeight", MaxHeight);
        v("ShowMoveUIWaitTime", ShowMoveUIWaitTime);
    }
};

} // namespace chiefdom
