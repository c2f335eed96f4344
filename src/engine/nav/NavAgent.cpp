/*
 * Answers where the agent walks and whether it has arrived, with a live target overriding the set
 * point, and joins or leaves the world's NavSystem as the component is enabled or disabled.
 */
#include "engine/nav/NavAgent.h"

#include "engine/assets/Serialize.h"
#include "engine/core/World.h"
#include "engine/nav/NavSystem.h"

#include <cmath>

namespace chiefdom {

CHIEFDOM_COMPONENT(NavAgent);

Vector3 NavAgent::currentDestination() const {
    if (const Transform* t = target.get()) return t->position();
    return destination;
}

bool NavAgent::hasDestination() const {
    return target || destinationSet();
}

bool NavAgent::reachedDestination() const {
    // Height is ignored, so a point 3 units straight overhead already counts as reached.
    return hasDestination() && Vec3::DistanceXZ(transform().position(), currentDestination()) <= endReachedDistance;
}

void NavAgent::Teleport(const Vector3& position) {
    if (registered_) {
        world().GetSystem<NavSystem>().Teleport(*this, position);
    } else {
        transform().SetPosition(position);
    }
}

void NavAgent::OnEnable() { world().GetSystem<NavSystem>().AddAgent(*this); }

void NavAgent::OnDisable() {
    // FindSystem returns null where GetSystem would create a system merely to leave it.
    if (auto* system = world().FindSystem<NavSystem>()) system->RemoveAgent(*this);
    velocity_ = Vector3(0.0f);
}

} // namespace chiefdom
