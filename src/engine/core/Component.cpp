/*
 * Forwards a component's requests to its game object and world, and turns changes of the enabled
 * flag into callbacks. The accessors dereference gameObject_ directly, so they need a component
 * that is already attached.
 */
#include "engine/core/Component.h"

#include "engine/assets/Reflect.h"
#include "engine/core/World.h"

namespace chiefdom {

Component::~Component() = default;

Transform& Component::transform() const { return gameObject_->transform(); }
World& Component::world() const { return gameObject_->world(); }
const std::string& Component::name() const { return gameObject_->name; }

const std::string& Component::TypeName() const { return ComponentRegistry::NameOf(*this); }

void Component::SetEnabled(bool value) {
    if (enabled_ == value) return;
    enabled_ = value;
    // Unattached, inactive or being destroyed: only the flag changes and no callback runs.
    if (!gameObject_ || !gameObject_->activeInHierarchy() || destroying_) return;
    if (value) {
        if (!awoken_) {
            // Set before the call, so toggling the flag inside Awake cannot run Awake again.
            awoken_ = true;
            Awake();
        }
        // Awake may have disabled the component or deactivated its object, so both are checked
        // again.
        if (enabled_ && gameObject_->activeInHierarchy()) world().DeliverEnable(*this);
    } else {
        world().DeliverDisable(*this);
    }
}

bool Component::CompareTag(const std::string& tag) const { return gameObject_->tag == tag; }

RoutineHandle Component::StartRoutine(Routine routine) { return world().routines().Start(*this, std::move(routine)); }

void Component::StopRoutine(RoutineHandle& handle) {
    world().routines().Stop(handle);
    handle = {};
}

void Component::StopAllRoutines() { world().routines().StopAll(*this); }

bool Component::IsRoutineRunning(RoutineHandle handle) const { return world().routines().IsRunning(handle); }

} // namespace chiefdom
