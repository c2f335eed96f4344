#pragma once
// Steps the path-finding agents of a world as one DetourCrowd on the current NavGraph, so that crews
// and warriors steer around each other instead of stacking. Runs in the frame's system update with the
// scaled frame time: a time scale of 0 freezes every agent.
#include "engine/core/Ref.h"
#include "engine/core/World.h"

#include <memory>
#include <vector>

namespace chiefdom {

class NavAgent;
class NavGraph;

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
