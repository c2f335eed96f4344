/*
 * Spawns a camp's warriors and runs its battle from the chief's entry to victory or retreat. Init
 * fills one list per warrior type, unless the save marks the camp as beaten. StartBattle merges
 * those lists into the stage's, records the camp there and alerts both sides. ResetTribe undoes
 * this, restarts the respawn countdown unless the camp is beaten, and drops the stage's link to
 * the camp after a delay. Check_AllKill makes a win lasting: it ends the battle, saves the result
 * and then has the stage test whether the area opens.
 */
#include "game/stage/StageTribe.h"

#include "engine/assets/Serialize.h"
#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/platform/Log.h"
#include "engine/time/Time.h"
#include "engine/ui/Renderers.h"
#include "game/characters/CameraController.h"
#include "game/characters/Player.h"
#include "game/characters/PlayerAi.h"
#include "game/data/UserDataManager.h"
#include "game/flow/GamePlayManager.h"
#include "game/opponents/Enemy.h"
#include "game/opponents/OpponentSupport.h"
#include "game/stage/Stage.h"
#include "game/stage/TribeRange.h"

#include <fmt/format.h>

#include <algorithm>

namespace chiefdom {

CHIEFDOM_COMPONENT(StageTribe);

namespace {

Stage* StageOf(const Component& c) {
    if (Stage* s = c.GetComponentInParent<Stage>()) return s;
    return opponents::LiveStage();
}

CameraController* CameraRig() { return CameraController::IsInstance() ? CameraController::instance() : nullptr; }

bool Living(const Ref<Enemy>& e) { return e && !e->IsDie; }

template <class T>
void AppendNew(std::vector<Ref<T>>& to, const std::vector<Ref<T>>& from) {
    // Entries already present are skipped, so starting a battle twice lists no warrior twice: {A,
    // B} plus {B, C} gives {A, B, C}.
    for (const Ref<T>& r : from)
        if (std::find(to.begin(), to.end(), r) == to.end()) to.push_back(r);
}

// Every living crew member, axe list, then spear, then ride, fights the battle's warriors.
void CrewStartTribeBattle(Stage& stage) {
    stage.ForEachLivingCrew([](PlayerAi& crew) { crew.StartTribeBattle(); });
}

// Every living crew member, axe list, then ride, then spear, leaves the battle (victory: the crew's half of
// the victory pose).
void CrewStopTribeBattle(Stage& stage, bool isVictoryBattle) {
    // Each list is copied before the walk, so a member that changes the stage's lists while
    // leaving can't break the loop.
    for (std::vector<Ref<PlayerAi>>* crews : {&stage.axeCrewList, &stage.rideCrewList, &stage.spearCrewList})
        for (const Ref<PlayerAi>& crew : std::vector<Ref<PlayerAi>>(*crews))
            if (PlayerAi* member = crew.get(); member && !member->IsDie) member->StopTribeBattle(isVictoryBattle);
}

} // namespace

void StageTribe::Awake() {
    // The camp's own shape is an editing aid.
    if (MeshRenderer* mesh = GetComponent<MeshRenderer>()) mesh->SetEnabled(false);
}

std::vector<Ref<Transform>>* StageTribe::SpawnPoints(EnemyType type) {
    switch (type) {
    case EnemyType::Axe: return &axeEnemyTrs;
    case EnemyType::Spear: return &spearEnemyTrs;
    case EnemyType::Ride: return &rideEnemyTrs;
    case EnemyType::Head: return &headEnemyTrs;
    default: return nullptr;
    }
}

// Must cover the same types as SpawnPoints: LoadEnemy needs both a point list and a warrior list
// and places nothing if either is null.
std::vector<Ref<Enemy>>* StageTribe::ListOf(EnemyType type) {
    switch (type) {
    case EnemyType::Axe: return &nearAxeEnemyList;
    case EnemyType::Spear: return &nearSpearEnemyList;
    case EnemyType::Ride: return &nearRideEnemyList;
    case EnemyType::Head: return &nearHeadEnemyList;
    default: return nullptr;
    }
}

// Fallen warriors are included, since they stay listed for the respawn; callers test IsDie
// themselves. The result is a separate vector of plain pointers, so the lists may change during a
// walk, but it shouldn't be kept across frames.
std::vector<Enemy*> StageTribe::Warriors() const {
    std::vector<Enemy*> out;
    for (const std::vector<Ref<Enemy>>* list :
         {&nearAxeEnemyList, &nearSpearEnemyList, &nearRideEnemyList, &nearHeadEnemyList})
        for (const Ref<Enemy>& e : *list)
            if (Enemy* warrior = e.get()) out.push_back(warrior);
    return out;
}

int StageTribe::AliveCount() const {
    int n = 0;
    for (const Enemy* e : Warriors()) n += !e->IsDie;
    return n;
}

int StageTribe::TotalCount() const { return static_cast<int>(Warriors().size()); }

bool StageTribe::IsBattle() const {
    const Stage* stage = StageOf(*this);
    // Both tests are needed: the stage keeps its camp link for a while after a battle ends, and a
    // running battle may belong to another camp.
    return stage && stage->IsTribeBattle && stage->StageTribe() == this;
}

float StageTribe::RespawnIn() const {
    // -1 means that no countdown is running, so it can't be confused with 0, a countdown at its
    // end. With respawnTime 30 and 12.5 seconds elapsed the result is 17.5.
    if (!IsRoutineRunning(checkTimeCo)) return -1.0f;
    return std::max(tribeInfo.respawnTime - respawnElapsed_, 0.0f);
}

Vector3 StageTribe::Centre() const {
    if (const chiefdom::TribeRange* range = tribeRange.get()) return range->transform().position();
    return transform().position();
}

// ---- set-up ----

void StageTribe::Init() {
    if (!tribeRange) {
        tribeRange = GetComponentInChildren<chiefdom::TribeRange>(true);
        if (chiefdom::TribeRange* range = tribeRange.get()) range->Init(this);
        else LogWarning(fmt::format("StageTribe '{}' ({}-{}): no TribeRange; only the chief's own range can start "
                                    "its battle",
                                    gameObject().name, tribeInfo.areaNo, tribeInfo.id));
    }
    UserDataManager* save = UserDataManager::instance();
    // A beaten camp spawns nothing, and its range is switched off. The range is looked up before
    // this test so that it can be disabled here.
    if (save && save->IsAllKillTribe(tribeInfo.areaNo, tribeInfo.id)) {
        if (chiefdom::TribeRange* range = tribeRange.get()) range->gameObject().SetActive(false);
        isAllKill = true;
        return;
    }
    // The count belongs to the type, not to the record: two Axe records with axeEnemyCount 3 would
    // each place up to 3 warriors, both starting from the first spawn point.
    for (const EnemyInfo& entry : tribeInfo.enemyInfos) {
        int count = 0;
        switch (entry.enemyType) {
        case EnemyType::Axe: count = tribeInfo.axeEnemyCount; break;
        case EnemyType::Spear: count = tribeInfo.spearEnemyCount; break;
        case EnemyType::Ride: count = tribeInfo.rideEnemyCount; break;
        case EnemyType::Head: count = tribeInfo.headEnemyCount; break;
        default: continue;
        }
        LoadEnemy(count, entry);
    }
}

void StageTribe::LoadEnemy(int count, const EnemyInfo& enemyInfo) {
    if (count <= 0) return;
    std::vector<Ref<Transform>>* points = SpawnPoints(enemyInfo.enemyType);
    std::vector<Ref<Enemy>>* list = ListOf(enemyInfo.enemyType);
    if (!points || !list) return;
    if (!enemyInfo.enemy) {
        LogWarning(fmt::format("StageTribe '{}' ({}-{}): the {} record has no warrior template", gameObject().name,
                               tribeInfo.areaNo, tribeInfo.id, EnumName(enemyInfo.enemyType)));
        return;
    }
    for (int k = 0; k < count; ++k) {
        // Spawn points cap the count: 5 warriors with 3 points gives 3. An empty point still uses
        // up its turn, so it costs one warrior instead of moving on to a spare point.
        if (static_cast<size_t>(k) >= points->size()) break;
        Transform* point = (*points)[static_cast<size_t>(k)].get();
        if (!point) continue;
        // The copy becomes a sibling of the camp, not a child, so searches below the camp don't
        // find it; the lists are the link to it.
        GameObject* copy = Instantiate(enemyInfo.enemy, point->position(), point->rotation(), transform().parent());
        if (!copy) continue;
        Enemy* warrior = copy->GetComponent<Enemy>();
        if (!warrior) {
            LogWarning(fmt::format("StageTribe '{}': the warrior template '{}' has no Enemy", gameObject().name,
                                   enemyInfo.enemy.path()));
            Destroy(copy);
            continue;
        }
        warrior->Init(enemyInfo, tribeInfo.areaNo, tribeInfo.id);
        if (std::find(list->begin(), list->end(), Ref<Enemy>(warrior)) == list->end()) list->emplace_back(warrior);
    }
}

// ---- the range ----

void StageTribe::TriggerEnter(Collider& other) {
    if (!other.CompareTag("Player")) return;
    Stage* stage = StageOf(*this);
    if (!stage) return;
    stage->IsEnterTribe = true;
    // If another battle is already running, only the entry flag is set; the running battle keeps
    // its camp.
    if (!stage->IsTribeBattle) StartBattle();
}

void StageTribe::TriggerExit(Collider& other) {
    if (!other.CompareTag("Player")) return;
    Player* chief = opponents::Chief();
    // An exit reported while the chief is dead changes nothing here: the battle isn't reset and no
    // countdown starts.
    if (chief && chief->IsDie) return;
    if (Stage* stage = StageOf(*this)) stage->IsEnterTribe = false;
    if (GamePlayManager* play = opponents::PlayManager()) play->IsVictoryBattle = false;
    ResetTribe(false);
}

// ---- battles ----

void StageTribe::StartBattle() {
    // The countdown is stopped for the fight, so it can't revive the fallen in the middle of it.
    // It isn't resumed later: ResetTribe starts a new one from zero.
    StopRoutine(checkTimeCo);
    Stage* stage = StageOf(*this);
    if (!stage) return;
    AppendNew(stage->axeEnemyList, nearAxeEnemyList);
    AppendNew(stage->spearEnemyList, nearSpearEnemyList);
    AppendNew(stage->rideEnemyList, nearRideEnemyList);
    AppendNew(stage->headEnemyList, nearHeadEnemyList);
    if (CameraController* camera = CameraRig()) camera->OnBattle(true);
    // Camp and flag are set before anyone is alerted, so IsBattle already answers true for code
    // that runs inside the StartTribeBattle calls.
    stage->stageTribe = this;
    stage->IsTribeBattle = true;
    if (Player* chief = opponents::Chief()) chief->StartTribeBattle();
    CrewStartTribeBattle(*stage);
    // Covers the stage's whole lists, so warriors that were there before this camp's were merged
    // in join the fight too. The fallen are listed as well but skipped here.
    for (std::vector<Ref<Enemy>>* list :
         {&stage->axeEnemyList, &stage->spearEnemyList, &stage->rideEnemyList, &stage->headEnemyList})
        for (const Ref<Enemy>& e : std::vector<Ref<Enemy>>(*list))
            if (Living(e)) e->StartTribeBattle();
    // A camp whose last warrior fell while no battle camp was recorded (a throw still in the air as the chief
    // left) would never be counted; it is counted as soon as its battle starts again.
    if (!isAllKill && TotalCount() > 0 && AliveCount() == 0) Check_AllKill();
}

void StageTribe::ResetTribe(bool isVictoryBattle) {
    // On a win Check_AllKill has already set isAllKill, so a beaten camp gets no countdown.
    if (!isAllKill) RestartCountdown();
    if (CameraController* camera = CameraRig()) camera->OnBattle(false);
    Stage* stage = StageOf(*this);
    if (stage) {
        stage->IsTribeBattle = false;
        // While IsTribeBattleDie is set, the entry and detection flags stay as they are, and the
        // delayed step below keeps the camp link for the same reason.
        if (!stage->IsTribeBattleDie) {
            stage->IsEnterTribe = false;
            stage->IsDetectionEnemy = false;
        }
    }
    SetTargetOff();
    StopBattle(isVictoryBattle);

    // The delayed step holds Refs instead of plain pointers because the camp or the stage may be
    // gone by the time it runs.
    Ref<StageTribe> self = this;
    Ref<Stage> stageRef = stage;
    opponents::Later(*this, kClearBattleCampDelay, [self, stageRef] {
        Stage* s = stageRef.get();
        if (!s || s->IsTribeBattleDie) return;
        // A battle that started again meanwhile (this camp's or another's) keeps its camp.
        if (s->IsTribeBattle) return;
        // A link that now names another camp is left alone; if this camp itself is gone, the link
        // is dropped whatever it names.
        if (!self || s->StageTribe() == self.get()) s->stageTribe.reset();
    });
}

void StageTribe::RestartCountdown() {
    // Stopping first keeps at most one countdown per camp, and the emptied handle makes RespawnIn
    // report -1 for camps that return below.
    StopRoutine(checkTimeCo);
    checkTimeCo = {};
    // Camps of area 1 and every camp with id 1 never bring their dead back.
    if (tribeInfo.areaNo == 1 || tribeInfo.id == 1) return;
    checkTimeCo = StartRoutine(CheckRespawnTime());
}

void StageTribe::StopBattle(bool isVictoryBattle) {
    if (Player* chief = opponents::Chief()) chief->StopTribeBattle();
    Stage* stage = StageOf(*this);
    if (!stage) return;
    CrewStopTribeBattle(*stage, isVictoryBattle);
    for (std::vector<Ref<Enemy>>* list :
         {&stage->axeEnemyList, &stage->spearEnemyList, &stage->rideEnemyList, &stage->headEnemyList})
        for (const Ref<Enemy>& e : std::vector<Ref<Enemy>>(*list))
            if (Enemy* warrior = e.get()) warrior->StopTribeBattle();
    // Cleared only after every listed warrior has been told to stop. The camp's own lists keep
    // their entries, and the next StartBattle merges them in again.
    stage->axeEnemyList.clear();
    stage->spearEnemyList.clear();
    stage->rideEnemyList.clear();
    stage->headEnemyList.clear();
}

void StageTribe::Check_AllKill() {
    if (isAllKill) return;
    // A single living warrior ends the check. A camp with no warriors would pass it as beaten,
    // which the TotalCount test in StartBattle prevents on that path.
    for (const Enemy* e : Warriors())
        if (!e->IsDie) return;
    // Set before ResetTribe, which reads it to skip the countdown; it also turns later calls away
    // at the top, so the win is saved and reported once.
    isAllKill = true;
    if (chiefdom::TribeRange* range = tribeRange.get()) range->gameObject().SetActive(false);
    Stage* stage = StageOf(*this);
    if (stage) {
        stage->IsEnterTribe = false;
        stage->IsDetectionEnemy = false;
    }
    ResetTribe(true);
    // Stored before the area's opening test reads it.
    if (UserDataManager* save = UserDataManager::instance()) save->SetTribeData(tribeInfo.areaNo, tribeInfo.id);
    if (stage) stage->OnCheckOpenArea(tribeInfo.areaNo);
}

// ---- the respawn ----

Routine StageTribe::CheckRespawnTime() {
    respawnElapsed_ = 0.0f;
    // The wait ends on the first frame whose total exceeds respawnTime, not when it equals it:
    // with respawnTime 1 and frames of 0.25 seconds that is the fifth frame, at 1.25.
    while (respawnElapsed_ <= tribeInfo.respawnTime) {
        co_await NextFrame{};
        respawnElapsed_ += Time::deltaTime;
    }
    // The handle is emptied before the warriors return, so RespawnIn already reports -1 while they
    // do.
    checkTimeCo = {};
    OnRespawn();
}

void StageTribe::OnRespawn() {
    // Only the fallen are revived; survivors keep the state they are in.
    for (Enemy* e : Warriors())
        if (e->IsDie) e->OnRespawn();
}

void StageTribe::SetTargetOff() {
    for (Enemy* e : Warriors()) e->SetTarget(false);
}

void StageTribe::OpenArea() {
    // Each warrior gets its OpenArea call while it still exists, and only then is its object
    // destroyed. The lists are emptied afterwards, so later counts and battles of this camp find
    // no one.
    for (Enemy* e : Warriors()) {
        e->OpenArea();
        Destroy(&e->gameObject());
    }
    nearAxeEnemyList.clear();
    nearSpearEnemyList.clear();
    nearRideEnemyList.clear();
    nearHeadEnemyList.clear();
}

} // namespace chiefdom
