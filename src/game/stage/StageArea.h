#pragma once
// An area of the stage: its creature spawners, its tribe camps and the barriers that block the way on
// while the camps stand. Wiping out the camps opens it in a short celebration.
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"
#include "engine/time/Routine.h"
#include "game/foundation/Enums.h"
#include "game/foundation/Records.h"

#include <vector>

namespace chiefdom {

class StageTribe;
class UserDataManager;

class StageArea : public Component {
public:
    int areaLevel = 0; // the area's number
    TribeDestroyType destroyType = TribeDestroyType::All;
    std::vector<AreaLockInfo> areaLockInfos;     // barriers, in the order the camera visits them
    std::vector<AreaUnLockInfo> areaUnLockInfos; // what opening the area unlocks
    Ref<GameObject> areaLine;                    // shown while the area is open
    WeaponType getWeaponType = WeaponType::None; // the crew the conquest popup announces
    std::vector<Ref<StageTribe>> stageTribeList;
    bool isOpenArea = false;
    bool isTribeArea = false;
    // The stretch of the valley the area's ground covers, from z to z (world units); the stage looks at it
    // to let the area sleep while nobody can reach it or see it. Unset (x >= y), the area never sleeps.
    Vector2 groundZ{0.0f};

    int AreaNo() const { return areaLevel; }
    TribeDestroyType DestroyType() const { return destroyType; }
    bool IsOpenArea() const { return isOpenArea; }
    void SetIsOpenArea(bool open) { isOpenArea = open; }

    void Init();
    void SetLockArea();
    void CheckOpenArea(int areaNo);
    Routine AreaUnLock();
    void OnBattleTribe(int areaNo, int id, bool battle);

    // The celebration is running (from the opening test to the hand-over of its unlocks).
    bool IsAreaUnLockRunning() const;

    template <class V>
    void Reflect(V& v) {
        v("areaLevel", areaLevel);
        v("destroyType", destroyType);
        v("areaLockInfos", areaLockInfos);
        v("areaUnLockInfos", areaUnLockInfos);
        v("areaLine", areaLine);
        v("getWeaponType", getWeaponType);
        v("groundZ", groundZ);
    }

private:
    // Barriers, tribes and props of an open area go away (restore and celebration end alike).
    void RemoveBarriers();
    void DestroyTribes();
    // The opening rule on the stored wiped-out camps: All needs every camp of the list, Main one main camp.
    bool OpensByRecords() const;
    // What an opening stores before anything is shown: the tutorial's end and the rewarded sites.
    void StoreUnlocks(UserDataManager& save) const;
    RoutineHandle areaUnLockCo_;
};

} // namespace chiefdom
