#include "engine/anim/ParticleSystem.h"

#include "engine/assets/Serialize.h"

#include <algorithm>
#include <cmath>

namespace chiefdom {

CHIEFDOM_COMPONENT(ParticleSystem);

namespace {
// The shortest pass the timeline runs, so a zero duration cannot spin a looping system.
constexpr float kShortestPass = 0.05f;
constexpr Vector3 kGravity{0.0f, -9.81f, 0.0f};
} // namespace

// A generator of the system's own: effects never take numbers from the game's random sequence,
// so whether one plays cannot change what the game draws next.
float ParticleSystem::NextUnit() {
    if (rng_ == 0) {
        std::uint32_t seed = randomSeed != 0 ? randomSeed : id().index * 2654435761u + 0x9E3779B9u;
        rng_ = seed != 0 ? seed : 1u;
    }
    // xorshift32
    rng_ ^= rng_ << 13;
    rng_ ^= rng_ >> 17;
    rng_ ^= rng_ << 5;
    return static_cast<float>(rng_ >> 8) * (1.0f / 16777216.0f);
}

void ParticleSystem::Play() {
    if (playing_) return;
    playing_ = true;
    burstDue_ = true;
    time_ = 0.0f;
    emitDebt_ = 0.0f;
}

void ParticleSystem::Stop(bool clear) {
    playing_ = false;
    burstDue_ = false;
    time_ = 0.0f;
    emitDebt_ = 0.0f;
    if (clear) Clear();
}

void ParticleSystem::Emit(int count) {
    const int room = std::max(maxParticles, 0) - static_cast<int>(particles_.size());
    count = std::min(count, room);
    if (count <= 0) return;
    const Vector3 origin = transform().position();
    const Quaternion rot = transform().rotation();
    const float cosMax = std::cos(Mathf::Clamp(shapeAngle, 0.0f, 180.0f) * Mathf::Deg2Rad);
    for (int n = 0; n < count; ++n) {
        // A direction uniform over the cap of the cone around +y.
        const float cosTheta = 1.0f - NextUnit() * (1.0f - cosMax);
        const float sinTheta = std::sqrt(std::max(0.0f, 1.0f - cosTheta * cosTheta));
        const float phi = NextUnit() * 2.0f * Mathf::PI;
        const Vector3 dir = rot * Vector3(sinTheta * std::cos(phi), cosTheta, sinTheta * std::sin(phi));
        Particle p;
        p.position = origin + dir * (shapeRadius * std::cbrt(NextUnit()));
        p.velocity = dir * startSpeed;
        p.color = startColor;
        p.size = startSize;
        p.lifetime = std::max(startLifetime, 0.0f);
        particles_.push_back(p);
    }
}

void ParticleSystem::Simulate(float dt) {
    const Vector3 g = kGravity * gravityModifier;
    for (Particle& p : particles_) {
        p.age += dt;
        p.velocity += g * dt;
        p.position += p.velocity * dt;
    }
    particles_.erase(std::remove_if(particles_.begin(), particles_.end(),
                                    [](const Particle& p) { return p.age >= p.lifetime; }),
                     particles_.end());
}

void ParticleSystem::Advance(float deltaTime) {
    const float dt = std::max(deltaTime * simulationSpeed, 0.0f);
    if (!particles_.empty() && dt > 0.0f) Simulate(dt);
    if (!playing_) return;

    if (burstDue_) {
        burstDue_ = false;
        Emit(burstCount);
    }
    const float pass = std::max(duration, kShortestPass);
    float remaining = dt;
    while (remaining > 0.0f) {
        const float step = std::min(remaining, pass - time_);
        emitDebt_ += std::max(emissionRate, 0.0f) * step;
        const int due = static_cast<int>(std::floor(emitDebt_));
        if (due > 0) {
            emitDebt_ -= static_cast<float>(due);
            Emit(due);
        }
        time_ += step;
        remaining -= step;
        if (time_ < pass) break;
        if (!loop) {
            playing_ = false;
            time_ = std::max(duration, 0.0f);
            return;
        }
        time_ = 0.0f;
        Emit(burstCount);
        // A frame many passes long (a slowed-down editor, a huge step) needs no more than one burst.
        if (remaining > pass) remaining = std::fmod(remaining, pass);
    }
}

void ParticleSystem::OnEnable() {
    AnimatedBehaviour::OnEnable();
    if (playOnAwake) Play();
}

void ParticleSystem::OnDisable() {
    AnimatedBehaviour::OnDisable();
    // A pooled effect comes back elsewhere: the old particles must not come with it.
    Stop(true);
}

} // namespace chiefdom
