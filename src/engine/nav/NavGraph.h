#pragma once
// The stage's walkable graph: a navmesh baked with Recast from a flat ground rectangle and the solid
// colliders on the obstacle layers. NavAgents walk it through the NavSystem's crowd. The walkable
// surface is always the ground plane, so every point the graph hands out lies at the ground height.
// The graph is made of square tiles baked side by side; scanning again rebuilds only the tiles an
// obstacle that came, went or moved reaches into.
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/physics/Layers.h"

#include <memory>
#include <vector>

class dtNavMesh;
class dtNavMeshQuery;

namespace chiefdom {

class NavGraph final : public Component {
public:
    static constexpr int kDefaultObstacleMask = 1 << Layers::Obstacle;

    NavGraph();
    ~NavGraph() override;

    Vector3 center{0.0f};        // middle of the ground rectangle; its y is the ground height
    Vector2 size{60.0f, 200.0f}; // extent of the ground along x and z
    float cellSize = 0.3f;       // voxel size in the ground plane
    float cellHeight = 0.2f;
    float agentRadius = 0.5f;    // walls are kept this far from the walkable area
    float agentHeight = 2.0f;    // obstacles floating lower than this above the ground block too
    int obstacleMask = kDefaultObstacleMask; // bit n set: colliders on layer n are obstacles
    bool scanOnStart = true;
    // Cells along the side of a tile; 0 bakes the whole ground as one tile (a rescan then bakes it all).
    int tileCells = 128;

    template <class V>
    void Reflect(V& v) {
        v("center", center);
        v("size", size);
        v("cellSize", cellSize);
        v("cellHeight", cellHeight);
        v("agentRadius", agentRadius);
        v("agentHeight", agentHeight);
        v("obstacleMask", obstacleMask);
        v("scanOnStart", scanOnStart);
        v("tileCells", tileCells);
    }

    // Bakes the graph from the ground and the solid colliders on the obstacle layers among the active
    // objects. Call again after the walkable world changed; agents are re-seated on the new graph.
    // False when nothing walkable came out (agents then stay put) or the settings are unusable (the
    // previous graph is kept).
    bool Scan();
    // Starts baking, on worker threads, the tiles Scan would bake from the world as it stands now. The next
    // Scan takes each tile whose tiling and obstacles are still the same and bakes the others as usual; either
    // way it makes the very same graph. Preparing again adds only the tiles not on their way already. For
    // callers that know a Scan is coming a little later. The next frame looks again, once the objects
    // destroyed in this one are gone (a caller often prepares, then takes walls down).
    void PrepareScan();
    // True while prepared work waits for its Scan.
    bool scanPrepared() const { return !pending_.empty(); }
    // Of the tiles the last Scan baked, those it found prepared (baked ahead, or left for it to bake).
    int tilesFoundPrepared() const { return tilesFoundPrepared_; }

    bool baked() const;
    // Counts the successful bakes; the crowd rebuilds when it changes.
    int version() const { return version_; }
    int polygonCount() const;
    int obstacleCount() const { return obstacleCount_; }
    float groundHeight() const { return center.y; }

    // The walkable point nearest to `point` within `maxDistance` in the ground plane.
    bool SamplePosition(const Vector3& point, float maxDistance, Vector3& out) const;
    // The corners of the shortest walk from the walkable point nearest `from` towards `to`, both ends
    // included. True when the walk reaches `to` (or the walkable point nearest it); when something is in
    // the way for good, `corners` ends where the walk comes closest and the result is false.
    bool FindPath(const Vector3& from, const Vector3& to, std::vector<Vector3>& corners) const;

    // For the navigation system; null until baked.
    dtNavMesh* navMesh() const;
    dtNavMeshQuery* query() const;

    // How the graph is cut into tiles (the bake's own business).
    struct Tiling;

    void OnEnable() override;
    void Start() override;
    void OnDisable() override;

private:
    struct Mesh;
    struct Pending;
    bool MakeTiling(Tiling& out, bool log) const;
    void PrepareTiles();
    static Routine LookAgainNextFrame(NavGraph& graph);
    std::unique_ptr<Mesh> mesh_;
    std::vector<std::unique_ptr<Pending>> pending_;
    int version_ = 0;
    int obstacleCount_ = 0;
    int tilesFoundPrepared_ = 0;
    bool lookAgain_ = false;         // a look at the next frame is on its way
    bool preparedSinceScan_ = false;
    std::vector<ObjectId> preparedObstacles_; // the colliders the last prepare saw
};

} // namespace chiefdom
