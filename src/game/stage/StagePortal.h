#pragma once
// A stone portal: standing on it fills a round progress icon; when it is full the chief is taken home
// to the house of the first area and his crews follow.
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"
#include "engine/time/Routine.h"

namespace chiefdom {

class UI_PortalInfo;

class StagePortal : public Component {
public:
    int areaNo = 0;
    int moveAreaNo = 0;   // the jump always targets area 1; kept as authored
    Vector2 addPos{0.0f}; // screen offset of the progress icon
    Ref<chiefdom::UI_PortalInfo> uiPortalInfo;
    bool isEnter = false;
    RoutineHandle portalCo;

    void Start() override;
    void OnTriggerEnter(Collider& other) override;
    void OnTriggerExit(Collider& other) override;
    void LateUpdate() override;

    // The jump; called by the icon when it is full.
    void OnStagePortal();
    static bool IsTargetVisible(const Vector3& screenPosition);

    template <class V>
    void Reflect(V& v) {
        v("areaNo", areaNo);
        v("moveAreaNo", moveAreaNo);
        v("addPos", addPos);
    }
};

} // namespace chiefdom
