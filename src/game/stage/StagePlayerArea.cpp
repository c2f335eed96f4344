/*
 * Gathers the building sites below an area, enters each in both the area's list and the stage's,
 * and starts it. The later unlock calls walk the area's list alone, so they do nothing until Init
 * has filled it.
 */
#include "game/stage/StagePlayerArea.h"

#include "engine/assets/Serialize.h"
#include "game/flow/StageManager.h"
#include "game/stage/Stage.h"
#include "game/stage/StageBuild.h"

namespace chiefdom {

CHIEFDOM_COMPONENT(StagePlayerArea);

void StagePlayerArea::Init() {
    Stage* stage = GetComponentInParent<Stage>();
    if (!stage && StageManager::IsInstance()) stage = StageManager::instance()->CurrentStage();
    for (chiefdom::StageBuild* site : GetComponentsInChildren<chiefdom::StageBuild>()) {
        if (site->BuildType() == BuildType::None) continue;
        if (stage) stage->stageBuildList.emplace_back(site);
        stageBuildList.emplace_back(site);
        site->Init(false);
    }
}

void StagePlayerArea::UnLockBuild(const std::vector<AreaUnLockInfo>& areaUnLockInfos) {
    // Walks a copy, so a site that changes stageBuildList while it unlocks can't invalidate the
    // loop.
    for (const Ref<chiefdom::StageBuild>& r : std::vector<Ref<chiefdom::StageBuild>>(stageBuildList))
        if (chiefdom::StageBuild* site = r.get()) site->UnLockBuild(areaUnLockInfos);
}

void StagePlayerArea::UnLockStageBuild() {
    for (const Ref<chiefdom::StageBuild>& r : std::vector<Ref<chiefdom::StageBuild>>(stageBuildList))
        if (chiefdom::StageBuild* site = r.get()) site->Init(false);
}

} // namespace chiefdom
