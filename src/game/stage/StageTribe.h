#pragma once
// An enemy tribe camp: spawns its warriors at fixed points from its record, starts a battle when the chief
// comes near and stops it when he leaves or dies, counts its dead, and is stored as wiped out when the last
// warrior falls (the area is then asked whether it opens). A camp left unfinished brings its dead back
// after its respawn time, unless it is a camp of area 1 or a camp with id 1.
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"
#include "engine/time/Routine.h"
#include "game/foundation/Records.h"

#include <vector>

namespace chiefdom {

class Collider;
class Enemy;
class TribeRange;

class StageTribe : public Component {
public:
    static constexpr float kClearBattleCampDelay = 0.2f;

    ::chiefdom::TribeInfo tribeInfo; // authored
    // Spawn points per kind (authored); warrior k of a kind stands at point k.
    std::vector<Ref<Transform>> axeEnemyTrs, spearEnemyTrs, rideEnemyTrs, headEnemyTrs;
    Ref<chiefdom::TribeRange> tribeRange; // found among the children at Init when not set
    std::vector<Ref<Enemy>> nearAxeEnemyList, nearSpearEnemyList, nearRideEnemyList, nearHeadEnemyList;
    bool isAllKill = false;
    RoutineHandle checkTimeCo; // the respawn countdown

    const ::chiefdom::TribeInfo& TribeInfo() const { return tribeInfo; }

    // Spawns the camp, unless it is stored as wiped out (called by the area while it is closed).
    void Init();
    // Up to `count` warriors of one record, one per spawn point of its kind.
    void LoadEnemy(int count, const EnemyInfo& enemyInfo);
    void TriggerEnter(Collider& other);
    void TriggerExit(Collider& other);
    void StartBattle();
    void ResetTribe(bool isVictoryBattle);
    void StopBattle(bool isVictoryBattle);
    // The chief died in the battle or gave up revival.
    void OnStopBattle() { ResetTribe(false); }
    // The wiped-out test, run by every dying warrior on the stage's battle camp.
    void Check_AllKill();
    Routine CheckRespawnTime();
    void OnRespawn();
    void SetTargetOff();
    // The area opened: the warriors lose their bars and are removed.
    void OpenArea();

    // Every warrior of the camp, by kind (axe, spear, ride, head).
    std::vector<Enemy*> Warriors() const;
    int AliveCount() const;
    int TotalCount() const;
    // This camp's battle is running.
    bool IsBattle() const;
    // Seconds until the dead come back, or a negative number while no countdown runs.
    float RespawnIn() const;
    // Where the camp's range volume stands (the camp itself without one).
    Vector3 Centre() const;

    void Awake() override;

    template <class V>
    void Reflect(V& v) {
        v("tribeInfo", tribeInfo);
        v("axeEnemyTrs", axeEnemyTrs);
        v("spearEnemyTrs", spearEnemyTrs);
        v("rideEnemyTrs", rideEnemyTrs);
        v("headEnemyTrs", headEnemyTrs);
        v("tribeRange", tribeRange);
    }

private:
    std::vector<Ref<Transform>>* SpawnPoints(EnemyType type);
    std::vector<Ref<Enemy>>* ListOf(EnemyType type);
    void RestartCountdown();
    float respawnElapsed_ = 0.0f;
};

} // namespace chiefdom
