#pragma once
// The round progress icon over a portal: fills while the chief stands on it, then fires the jump.
#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/time/Routine.h"

namespace chiefdom {

class Image;
class StagePortal;

class UI_PortalInfo : public Component {
public:
    Ref<Image> icon_PortalBg;
    Ref<Image> icon_Portal; // radial fill 0..1
    bool isEnter = false;
    RoutineHandle checkTimeCo;
    Ref<chiefdom::StagePortal> stagePortal;

    void StartPortal(chiefdom::StagePortal* portal);
    void StopPortal(chiefdom::StagePortal* portal);
    Routine CheckTime();
    void OnStagePortal();

    // The fill shown now (0 when there is no fill image).
    float FillAmount() const;

    static float GetMovedValue(float start, float end, float distance);
    static float Abs(float value) { return value < 0.0f ? -value : value; }

    template <class V>
    void Reflect(V& v) {
        v("icon_PortalBg", icon_PortalBg);
        v("icon_Portal", icon_Portal);
    }

private:
    void SetFill(float value);
};

} // namespace chiefdom
