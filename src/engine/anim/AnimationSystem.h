#pragma once
// Advances animators, clip players and particle systems once a frame, after Update and the
// routines and before LateUpdate, in scaled time (a time scale of 0 holds them).
#include "engine/core/World.h"

#include <cstdint>
#include <string>
#include <vector>

namespace chiefdom {

// Base of the components the animation step advances. They join the step while active and
// enabled, in the order they were enabled.
class AnimatedBehaviour : public Component {
public:
    void OnEnable() override;
    void OnDisable() override;

protected:
    friend class AnimationSystem;
    // One frame of scaled time (Time::deltaTime).
    virtual void Advance(float deltaTime) = 0;

    // Hands the names to the event listeners on this object, in order. Delivery ends early when
    // this component goes away, inactive or disabled, or starts other playback (a new
    // `playGeneration_`) from inside a listener.
    void SendEvents(const std::vector<std::string>& names);
    std::uint32_t playGeneration_ = 0;

private:
    long slot_ = -1;
};

class AnimationSystem final : public WorldSystem {
public:
    explicit AnimationSystem(World&) {}
    void Update(World& world) override;

    void Add(AnimatedBehaviour& b);
    void Remove(AnimatedBehaviour& b);
    size_t size() const { return live_; }
    const char* StatisticsName() const override { return "anim"; }
    // Behaviours advanced in the last frame.
    void Statistics(std::vector<std::pair<std::string, double>>& out) const override {
        out.emplace_back("advanced", static_cast<double>(advanced_));
    }

private:
    std::vector<Ref<AnimatedBehaviour>> entries_;
    size_t live_ = 0;
    size_t advanced_ = 0;
    bool holes_ = false;
};

} // namespace chiefdom
