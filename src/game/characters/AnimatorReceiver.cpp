#include "game/characters/AnimatorReceiver.h"

#include "engine/assets/Serialize.h"

#include <algorithm>

namespace chiefdom {

CHIEFDOM_COMPONENT(AnimatorReceiver);
CHIEFDOM_COMPONENT(AniEvent);

int AnimatorReceiver::AddReceiver(AnimatorEventReceiver receiver) {
    if (!receiver) return 0;
    const int registration = nextRegistration_++;
    Receiver.emplace_back(registration, std::move(receiver));
    return registration;
}

void AnimatorReceiver::RemoveReceiver(int registration) {
    std::erase_if(Receiver, [&](const auto& entry) { return entry.first == registration; });
}

void AnimatorReceiver::Receive(const std::string& receiveEvent) {
    if (Receiver.empty()) return;
    // A callback may register, unregister or clear; this event goes to the list as it stood.
    const auto callbacks = Receiver;
    for (const auto& [registration, callback] : callbacks) callback(receiveEvent);
}

void AnimatorReceiver::Clear() { Receiver.clear(); }

} // namespace chiefdom
