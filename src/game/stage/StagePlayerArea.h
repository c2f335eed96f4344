#pragma once
// A player area: the building sites of one part of the stage, registered with the stage at start.
#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "game/foundation/Records.h"

#include <vector>

namespace chiefdom {

class StageBuild;

class StagePlayerArea : public Component {
public:
    int areaNo = 0;
    std::vector<Ref<chiefdom::StageBuild>> stageBuildList;

    int AreaNo() const { return areaNo; }
    std::vector<Ref<chiefdom::StageBuild>>& StageBuildList() { return stageBuildList; }

    // Registers and restores every active site below it whose buildType is not None.
    void Init();
    void UnLockBuild(const std::vector<AreaUnLockInfo>& areaUnLockInfos);
    void UnLockStageBuild();

    template <class V>
    void Reflect(V& v) {
        v("areaNo", areaNo);
    }
};

} // namespace chiefdom
