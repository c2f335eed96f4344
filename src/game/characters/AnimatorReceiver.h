#pragma once
// Sits on the object of a character's animation controller and relays the named clip events (a spear
// leaving the hand, the end of a swing) to whoever registered for them.
#include "engine/anim/AnimationEventListener.h"
#include "engine/core/Component.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace chiefdom {

class AnimatorReceiver : public Component, public AnimationEventListener {
public:
    using AnimatorEventReceiver = std::function<void(const std::string&)>;

    // Registrations in order; the number names one for removal.
    std::vector<std::pair<int, AnimatorEventReceiver>> Receiver;

    // Adds a callback; returns its registration number (never 0).
    int AddReceiver(AnimatorEventReceiver receiver);
    void RemoveReceiver(int registration);
    // Calls every registered callback with the event name, in registration order. A callback may add or
    // remove registrations; the change counts from the next event.
    void Receive(const std::string& receiveEvent);
    void Clear();

    void OnAnimationEvent(const std::string& name) override { Receive(name); }

    template <class V>
    void Reflect(V&) {}

private:
    int nextRegistration_ = 1;
};

// A marker some clips' objects carry; nothing reads it.
class AniEvent : public Component {
public:
    template <class V>
    void Reflect(V&) {}
};

} // namespace chiefdom
