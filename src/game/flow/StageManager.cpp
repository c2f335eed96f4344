/*
 * Replaces the live stage. LoadStage destroys the old one, clamps the number and starts
 * CreateStage, which waits a little, instantiates the template and calls Init on its Stage. Until
 * then, and after a failed build, CurrentStage is null, so callers must check it.
 */
#include "game/flow/StageManager.h"

#include "engine/assets/Serialize.h"
#include "engine/platform/Log.h"
#include "engine/time/Time.h"
#include "game/characters/EffectManager.h"
#include "game/stage/Stage.h"

#include <fmt/format.h>

namespace chiefdom {

CHIEFDOM_COMPONENT(StageManager);

void StageManager::LoadStage(int stageNo) {
    if (EffectManager* effects = EffectManager::instance()) effects->InitEffect();

    if (Stage* live = currentStage.get()) Destroy(&live->gameObject());
    currentStage.reset();
    // A second load before the first stage was built replaces it rather than building both.
    StopRoutine(createStageCo_);

    // With three templates, 0 becomes 1 and 7 becomes 3. An empty list clamps to 0, which is why
    // it is tested before GetStage.
    int number = stageNo < 2 ? 1 : stageNo;
    if (number > StageCount()) number = StageCount();
    currentStageNo = number;
    if (stageList.empty()) {
        currentStageNo = 0;
        Log("stage null !!!");
        return;
    }
    int actNo = 0, stageIndex = 0;
    PrefabRef stage = GetStage(number, actNo, stageIndex);
    createStageCo_ = StartRoutine(CreateStage(stage));
}

PrefabRef StageManager::GetStage(int stageNo, int& actNo, int& stageIndex) const {
    actNo = 0;
    if (stageNo < 1 || stageNo > StageCount()) {
        stageIndex = 0;
        return {};
    }
    stageIndex = stageNo;
    return stageList[static_cast<size_t>(stageNo - 1)];
}

Routine StageManager::CreateStage(PrefabRef stage) {
    // Counted in scaled frame time, so a paused game builds nothing.
    float waited = 0.0f;
    while (waited <= 0.2f) {
        co_await NextFrame{};
        waited += Time::deltaTime;
    }
    // The wait is over, so the handle is dropped and a later LoadStage has no finished routine to
    // stop.
    createStageCo_ = {};
    if (!stage) {
        LogError(fmt::format("StageManager: stage {} has no template", currentStageNo));
        co_return;
    }
    GameObject* object = Instantiate(stage, Vec3::zero, Quat::identity, nullptr);
    Stage* live = object ? object->GetComponent<Stage>() : nullptr;
    if (!live) {
        LogError(fmt::format("StageManager: the template '{}' has no Stage component at its root", stage.path()));
        co_return;
    }
    // Set before Init, so that code reached from Init already finds the stage through
    // CurrentStage.
    currentStage = live;
    live->Init();
}

} // namespace chiefdom
