#pragma once
// The trigger in front of a closed area's fence: when the chief walks into it, a notice says why the way
// is shut (the tutorial's instruction until the tutorial is finished, then the call to defeat every enemy),
// at most once every few seconds. The fence's own collider keeps him out.
#include "engine/core/Component.h"
#include "engine/time/Routine.h"

namespace chiefdom {

class TribeWall : public Component {
public:
    static constexpr float kCoolDown = 3.0f;

    bool isShowNoti = true; // a notice may be shown
    RoutineHandle checkTimeCo; // the cool-down

    void OnTriggerEnter(Collider& other) override;

    template <class V>
    void Reflect(V& v) {
        v("isShowNoti", isShowNoti);
    }

private:
    Routine CheckTime();
};

} // namespace chiefdom
