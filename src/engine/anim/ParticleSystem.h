#pragma once
// A small CPU particle system: a timeline of `duration` seconds (repeated when `loop`), a burst at
// the start of each pass and a steady emission rate, particles that fly, fall and expire in world
// space. The renderer draws `particles()` in `sortingOrder`.
#include "engine/anim/AnimationSystem.h"
#include "engine/core/Color.h"
#include "engine/core/Math.h"

#include <cstdint>
#include <vector>

namespace chiefdom {

struct Particle {
    Vector3 position{0.0f}; // world space
    Vector3 velocity{0.0f};
    Color color;
    float size = 1.0f;
    float age = 0.0f;
    float lifetime = 1.0f;
};

class ParticleSystem final : public AnimatedBehaviour {
public:
    float duration = 5.0f; // seconds of one pass of emission
    bool loop = true;
    bool playOnAwake = true; // plays each time the object becomes active
    float startLifetime = 5.0f;
    float startSpeed = 5.0f;
    float startSize = 1.0f;
    Color startColor;
    float emissionRate = 10.0f; // particles per second while playing
    int burstCount = 0;         // particles at the start of each pass
    int maxParticles = 1000;
    float gravityModifier = 0.0f; // times the world's gravity
    float shapeRadius = 0.0f;     // particles start inside a sphere of this radius
    float shapeAngle = 25.0f;     // and fly within this many degrees of the object's up axis (180: all ways)
    float simulationSpeed = 1.0f;
    int sortingOrder = 0; // the renderer's draw order among transparent things
    std::uint32_t randomSeed = 0; // 0: a seed of this object's own

    template <class V>
    void Reflect(V& v) {
        v("duration", duration);
        v("loop", loop);
        v("playOnAwake", playOnAwake);
        v("startLifetime", startLifetime);
        v("startSpeed", startSpeed);
        v("startSize", startSize);
        v("startColor", startColor);
        v("emissionRate", emissionRate);
        v("burstCount", burstCount);
        v("maxParticles", maxParticles);
        v("gravityModifier", gravityModifier);
        v("shapeRadius", shapeRadius);
        v("shapeAngle", shapeAngle);
        v("simulationSpeed", simulationSpeed);
        v("sortingOrder", sortingOrder);
        v("randomSeed", randomSeed);
    }

    // Starts the timeline from 0 (does nothing while already playing).
    void Play();
    // Ends emission; the particles alive live out their lifetime unless `clear`.
    void Stop(bool clear = false);
    void Clear() { particles_.clear(); }
    // Adds particles at once, playing or not.
    void Emit(int count);

    // The timeline runs: after Play, until Stop or the end of a non-looping pass.
    bool isPlaying() const { return playing_; }
    // Seconds into the current pass.
    float time() const { return time_; }
    // Playing, or particles still alive.
    bool IsAlive() const { return playing_ || !particles_.empty(); }
    const std::vector<Particle>& particles() const { return particles_; }
    int particleCount() const { return static_cast<int>(particles_.size()); }

    void OnEnable() override;
    void OnDisable() override;

protected:
    void Advance(float deltaTime) override;

private:
    float NextUnit(); // uniform in [0, 1)
    void Simulate(float dt);

    std::vector<Particle> particles_;
    bool playing_ = false;
    bool burstDue_ = false;
    float time_ = 0.0f;
    float emitDebt_ = 0.0f;
    std::uint32_t rng_ = 0;
};

} // namespace chiefdom
