#pragma once
// Receives the named events of the clips played on its own object (an animator or a clip player).
// A component derives from it beside Component:
//   class AnimatorReceiver : public Component, public AnimationEventListener { ... };
// Every such component on the playing object gets every event, in component order, whether or
// not it is enabled. A listener may deactivate or destroy the object, or start another clip;
// the remaining events of that frame are then dropped.
#include <string>

namespace chiefdom {

class AnimationEventListener {
public:
    virtual ~AnimationEventListener() = default;
    virtual void OnAnimationEvent(const std::string& name) = 0;
};

} // namespace chiefdom
