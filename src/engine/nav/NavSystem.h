#pragma once
// Steps the path-finding agents of a world as one DetourCrowd on the current NavGraph, so that crews
// and warriors steer around each other instead of stacking. Runs in the frame's system update with the
// scaled frame time: a time scale of 0 freezes every agent.
//
// What the crowd does for each agent follows what the agent is doing:
// - Velocity sampling around the others and the walls is for agents on their way, at the agent's
//   `obstacleAvoidanceType`; the patterns are data (ObstacleAvoidancePatterns). An agent below the top
//   quality (the fighters') whose last step found nobody within its query range and no wall segment near
//   does not sample: it walks its desired velocity until someone or a wall comes near.
// - The shortcut along the corridor towards the corner after next runs only for corridors of three
//   polygons or more (a shorter one has no polygon to skip), or when the step may bring a new path.
#include "engine/core/Ref.h"
#include "engine/core/World.h"

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace chiefdom {

class NavAgent;
class NavGraph;

// How an agent samples velocities at one avoidance quality (the crowd's obstacle-avoidance parameters).
struct AvoidancePattern {
    float velBias = 0.0f, weightDesVel = 0.0f, weightCurVel = 0.0f, weightSide = 0.0f, weightToi = 0.0f;
    float horizTime = 0.0f;
    int gridSize = 0, adaptiveDivs = 0, adaptiveRings = 0, adaptiveDepth = 0;
};

// The patterns of the four qualities that sample (low, medium, good, high), read from the asset folder.
struct ObstacleAvoidancePatterns {
    static constexpr const char* kFile = "Nav/ObstacleAvoidance.json";
    std::array<AvoidancePattern, 4> levels{};
    std::array<bool, 4> read{}; // the level was in the file and valid
    // A level with a problem is not read. `where` is a key path in the file ("" for the whole file).
    struct Problem {
        std::string where, what;
    };
    std::vector<Problem> problems;

    static ObstacleAvoidancePatterns Parse(std::string_view text);
    // kFile under the asset folder; a missing file is a problem.
    static ObstacleAvoidancePatterns Load();
};

class NavSystem final : public WorldSystem {
public:
    explicit NavSystem(World& world);
    ~NavSystem() override;

    void Update(World& world) override;
    const char* StatisticsName() const override { return "nav"; }
    // Agents seated in the crowd, walking, sampling velocities around the others, counted as in a crowd, path
    // requests made.
    void Statistics(std::vector<std::pair<std::string, double>>& out) const override;

    // The graph agents walk on: of the enabled graphs the most recently enabled baked one (or, when
    // none is baked, the most recently enabled), or null.
    NavGraph* graph() const;
    // Agents now seated in the crowd.
    int crowdAgentCount() const;
    // Standing agents out of reach of everyone who moves sit out the crowd's steps, which would leave them
    // exactly as they are. On by default; off only to compare against in tests and benchmarks.
    void SetParking(bool on);
    // Seated agents now sitting out the crowd's steps.
    int parkedAgentCount() const;
    // Agents that sampled velocities in the last crowd step.
    int samplingAgentCount() const;

    // Called by the components.
    void AddGraph(NavGraph& graph);
    void RemoveGraph(NavGraph& graph);
    // The graph is about to replace its navmesh: the crowd lets go of it and re-seats everyone later.
    void ReleaseGraph(NavGraph& graph);
    void AddAgent(NavAgent& agent);
    void RemoveAgent(NavAgent& agent);
    void Teleport(NavAgent& agent, const Vector3& position);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace chiefdom
