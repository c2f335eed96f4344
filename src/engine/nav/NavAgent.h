#pragma once
// The path-finding agent: walks its object over the stage's NavGraph to a destination point or a
// followed transform, as one member of the NavSystem's crowd.
#include "engine/core/Component.h"
#include "engine/core/Enum.h"
#include "engine/core/Math.h"

#include <cmath>
#include <cstdint>
#include <limits>

struct dtCrowdAgent;

namespace chiefdom {

// How carefully an agent on its way samples velocities around the others and the walls. The sampling
// pattern of each quality is data (assets/Nav/ObstacleAvoidance.json); without avoidance the agent walks
// its desired velocity and is only pushed apart from those it touches.
enum class ObstacleAvoidanceType : std::int32_t {
    NoObstacleAvoidance = 0,
    LowQualityObstacleAvoidance = 1,
    MedQualityObstacleAvoidance = 2,
    GoodQualityObstacleAvoidance = 3,
    HighQualityObstacleAvoidance = 4,
};
template <>
struct EnumTraits<ObstacleAvoidanceType> {
    using E = ObstacleAvoidanceType;
    static constexpr EnumEntry<E> entries[] = {{E::NoObstacleAvoidance, "NoObstacleAvoidance"},
                                               {E::LowQualityObstacleAvoidance, "LowQualityObstacleAvoidance"},
                                               {E::MedQualityObstacleAvoidance, "MedQualityObstacleAvoidance"},
                                               {E::GoodQualityObstacleAvoidance, "GoodQualityObstacleAvoidance"},
                                               {E::HighQualityObstacleAvoidance, "HighQualityObstacleAvoidance"}};
};

class NavAgent final : public Component {
public:
    float maxSpeed = 3.5f;
    float acceleration = 20.0f;  // units per second squared
    float rotationSpeed = 360.0f; // degrees per second, when turning towards the walk
    float radius = 0.5f;          // kept clear of other agents
    float height = 2.0f;
    float endReachedDistance = 0.2f;
    // False holds the agent where it stands: it neither walks nor yields to others.
    bool canMove = true;
    // True brakes to a halt; the agent still yields when others push past.
    bool isStopped = false;
    bool updateRotation = true;
    // May change at any time (a fight starting or ending); it takes effect at the next step.
    ObstacleAvoidanceType obstacleAvoidanceType = ObstacleAvoidanceType::HighQualityObstacleAvoidance;

    // Where to walk; infinite until set. Followed `target`s overwrite it every frame.
    Vector3 destination{std::numeric_limits<float>::infinity()};
    // The destination-target holder: while this transform exists the agent walks to it, repathing as
    // it moves.
    Ref<Transform> target;

    template <class V>
    void Reflect(V& v) {
        v("maxSpeed", maxSpeed);
        v("acceleration", acceleration);
        v("rotationSpeed", rotationSpeed);
        v("radius", radius);
        v("height", height);
        v("endReachedDistance", endReachedDistance);
        v("canMove", canMove);
        v("isStopped", isStopped);
        v("updateRotation", updateRotation);
        v("target", target);
        v("obstacleAvoidanceType", obstacleAvoidanceType);
    }

    // The point walked to now: the target's position while it exists, else `destination`.
    Vector3 currentDestination() const;
    bool hasDestination() const;
    // Within endReachedDistance of the destination in the ground plane.
    bool reachedDestination() const;
    Vector3 velocity() const { return velocity_; }
    // Seated on a graph (false without a graph, off the walkable ground, or inactive).
    bool onGraph() const { return crowdIndex_ >= 0; }

    // Puts the agent at `position` (snapped to the walkable ground) and plans afresh from there.
    void Teleport(const Vector3& position);
    // Plans the path again at the next step, even if the destination did not move.
    void SearchPath() { repathRequested_ = true; }

    void OnEnable() override;
    void OnDisable() override;

private:
    friend class NavSystem;
    bool destinationSet() const {
        return std::isfinite(destination.x) && std::isfinite(destination.y) && std::isfinite(destination.z);
    }
    enum class Mode { None, Walking, Braking, Arrived, Held, NoPath };

    Vector3 velocity_{0.0f};
    int crowdIndex_ = -1;
    dtCrowdAgent* crowdAgent_ = nullptr; // the crowd's slot crowdIndex_, while seated
    bool registered_ = false;
    bool repathRequested_ = false;
    Mode mode_ = Mode::None;
    Vector3 lastWritten_{0.0f};   // where the system last put the transform; other moves are teleports
    Vector3 requested_{0.0f};     // destination of the last request to the crowd
    Vector3 fullRequest_{0.0f};   // destination of the last full path search
    double fullRequestAt_ = -1e9; // system clock of that search
    float heldPos_[3] = {0, 0, 0};
    // Seating failed at this position on this graph bake; retried when either changes.
    bool seatFailed_ = false;
    Vector3 seatFailedAt_{0.0f};
    int seatFailedVersion_ = -1;
    // Crowd parameters last handed over.
    float appliedSpeed_ = -1.0f, appliedAccel_ = -1.0f, appliedRadius_ = -1.0f, appliedHeight_ = -1.0f;
    bool appliedAvoidance_ = false, appliedCrowded_ = false;
    ObstacleAvoidanceType appliedQuality_ = ObstacleAvoidanceType::HighQualityObstacleAvoidance;
    bool crowded_ = false; // among as many others as the crowd tracks, until few are left
    bool paramsChanged_ = false; // crowd parameters handed over this frame
    // Parked: out of the crowd's update while it and everyone who could see or push it stand still (it
    // keeps its crowd slot and state). parkedNeighbours_ is the count the crowd would find around it.
    bool parked_ = false;
    int parkedNeighbours_ = 0;
    int parkGroup_ = 0;
    // The crowd's position step was seen to leave the agent exactly here on this polygon (or not).
    bool stayOk_ = false;
    unsigned int stayRef_ = 0;
    float stayAt_[3] = {0, 0, 0};
};

} // namespace chiefdom
