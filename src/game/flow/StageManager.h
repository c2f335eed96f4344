#pragma once
// Holds the stage templates, turns the selected one into the live stage and keeps it (CurrentStage).
#include "engine/assets/Resources.h"
#include "engine/core/Ref.h"
#include "engine/time/Routine.h"
#include "game/foundation/Singleton.h"

#include <vector>

namespace chiefdom {

class Stage;

class StageManager : public ComponentSingleton<StageManager> {
public:
    std::vector<PrefabRef> stageList; // by stage number: number 1 is the first entry
    int currentStageNo = 0;
    Ref<chiefdom::Stage> currentStage;
    bool stageClear = false; // while true nobody takes damage; nothing in the game sets it

    int StageCount() const { return static_cast<int>(stageList.size()); }
    int CurrentStageNo() const { return currentStageNo; }
    chiefdom::Stage* CurrentStage() const { return currentStage.get(); }
    bool StageClear() const { return stageClear; }
    void SetStageClear(bool value) { stageClear = value; }

    // Destroys the live stage and builds number `stageNo` (clamped into the list) 0.2 s later.
    void LoadStage(int stageNo);
    // The template with that 1-based number, or an empty one outside 1..StageCount.
    PrefabRef GetStage(int stageNo, int& actNo, int& stageIndex) const;

    template <class V>
    void Reflect(V& v) {
        v("stageList", stageList);
    }

private:
    Routine CreateStage(PrefabRef stage);
    RoutineHandle createStageCo_;
};

} // namespace chiefdom
