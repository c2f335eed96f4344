#include "engine/nav/NavGraph.h"

#include "engine/assets/Serialize.h"
#include "engine/core/World.h"
#include "engine/nav/NavAgent.h"
#include "engine/nav/NavSystem.h"
#include "engine/physics/Collider.h"
#include "engine/platform/Log.h"

#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <Recast.h>

#include <fmt/format.h>

#include <cmath>
#include <memory>

namespace chiefdom {

CHIEFDOM_COMPONENT(NavGraph);

namespace {

constexpr unsigned short kWalkFlag = 1;
constexpr int kMaxCells = 2048 * 2048;
constexpr int kMaxPathPolys = 512;
constexpr int kQueryNodes = 4096;
// Nearest-walkable-point searches look this far around a point, then once more much wider.
constexpr float kNearSearch = 2.0f;
constexpr float kWideSearch = 16.0f;

// Recast reports its failures through the context; they go to our log.
class BakeContext final : public rcContext {
public:
    explicit BakeContext(std::string graph) : rcContext(true), graph_(std::move(graph)) { enableTimer(false); }

protected:
    void doLog(const rcLogCategory category, const char* msg, const int len) override {
        if (category == RC_LOG_PROGRESS) return;
        std::string text = fmt::format("NavGraph \"{}\": {}", graph_, std::string_view(msg, static_cast<size_t>(len)));
        if (category == RC_LOG_ERROR) LogError(text);
        else LogWarning(text);
    }

private:
    std::string graph_;
};

template <class T, void (*Free)(T*)>
struct RecastDeleter {
    void operator()(T* p) const { Free(p); }
};
using HeightfieldPtr = std::unique_ptr<rcHeightfield, RecastDeleter<rcHeightfield, rcFreeHeightField>>;
using CompactPtr = std::unique_ptr<rcCompactHeightfield, RecastDeleter<rcCompactHeightfield, rcFreeCompactHeightfield>>;
using ContoursPtr = std::unique_ptr<rcContourSet, RecastDeleter<rcContourSet, rcFreeContourSet>>;
using PolyMeshPtr = std::unique_ptr<rcPolyMesh, RecastDeleter<rcPolyMesh, rcFreePolyMesh>>;

bool Finite(float v) { return std::isfinite(v); }

} // namespace

struct NavGraph::Mesh {
    dtNavMesh* nav = nullptr;
    dtNavMeshQuery* query = nullptr;
    dtQueryFilter filter;
    int polygons = 0;
    float groundY = 0.0f;

    Mesh() {
        filter.setIncludeFlags(kWalkFlag);
        filter.setExcludeFlags(0);
    }
    ~Mesh() {
        dtFreeNavMeshQuery(query);
        dtFreeNavMesh(nav);
    }
    Mesh(const Mesh&) = delete;
    Mesh& operator=(const Mesh&) = delete;

    // The nearest walkable point to `p`, searched near first and then wide.
    bool Nearest(const Vector3& p, float reach, dtPolyRef& ref, float out[3]) const {
        const float c[3] = {p.x, groundY, p.z};
        const float near = std::min(reach, kNearSearch);
        const float ext[3] = {near, 1.0f, near};
        ref = 0;
        if (dtStatusSucceed(query->findNearestPoly(c, ext, &filter, &ref, out)) && ref) return true;
        if (reach <= near) return false;
        const float wide[3] = {reach, 1.0f, reach};
        ref = 0;
        return dtStatusSucceed(query->findNearestPoly(c, wide, &filter, &ref, out)) && ref;
    }
};

NavGraph::NavGraph() = default;
NavGraph::~NavGraph() = default;

bool NavGraph::baked() const { return mesh_ && mesh_->nav; }
int NavGraph::polygonCount() const { return mesh_ ? mesh_->polygons : 0; }
dtNavMesh* NavGraph::navMesh() const { return mesh_ ? mesh_->nav : nullptr; }
dtNavMeshQuery* NavGraph::query() const { return mesh_ ? mesh_->query : nullptr; }

void NavGraph::OnEnable() { world().GetSystem<NavSystem>().AddGraph(*this); }

void NavGraph::Start() {
    if (scanOnStart) Scan();
}

void NavGraph::OnDisable() {
    if (auto* system = world().FindSystem<NavSystem>()) system->RemoveGraph(*this);
}

bool NavGraph::Scan() {
    const std::string& who = gameObject().name;
    if (!(size.x > 0.0f && size.y > 0.0f && cellSize > 0.0f && cellHeight > 0.0f && agentHeight > 0.0f &&
          agentRadius >= 0.0f) ||
        !Finite(center.x) || !Finite(center.y) || !Finite(center.z) || !Finite(size.x) || !Finite(size.y)) {
        LogError(fmt::format("NavGraph \"{}\": unusable settings (size {} x {}, cellSize {}, cellHeight {}, "
                             "agentRadius {}, agentHeight {}); the graph is not baked",
                             who, size.x, size.y, cellSize, cellHeight, agentRadius, agentHeight));
        return false;
    }
    const int width = static_cast<int>(std::ceil(size.x / cellSize));
    const int depth = static_cast<int>(std::ceil(size.y / cellSize));
    if (static_cast<long long>(width) * depth > kMaxCells) {
        LogError(fmt::format("NavGraph \"{}\": {} x {} ground at cell size {} needs {} x {} cells, more than {}; "
                             "raise cellSize",
                             who, size.x, size.y, cellSize, width, depth, kMaxCells));
        return false;
    }

    const float gy = center.y;
    const float bmin[3] = {center.x - size.x * 0.5f, gy - cellHeight, center.z - size.y * 0.5f};
    const float bmax[3] = {bmin[0] + width * cellSize, gy + agentHeight + cellHeight, bmin[2] + depth * cellSize};
    const int walkableHeight = static_cast<int>(std::ceil(agentHeight / cellHeight));
    const int walkableRadius = static_cast<int>(std::ceil(agentRadius / cellSize));

    BakeContext ctx(who);
    HeightfieldPtr hf(rcAllocHeightfield());
    if (!hf || !rcCreateHeightfield(&ctx, *hf, width, depth, bmin, bmax, cellSize, cellHeight)) {
        LogError(fmt::format("NavGraph \"{}\": out of memory for the height field", who));
        return false;
    }
    // The ground: one voxel-thick slab whose top lies exactly at the ground height.
    for (int z = 0; z < depth; ++z)
        for (int x = 0; x < width; ++x)
            if (!rcAddSpan(&ctx, *hf, x, z, 0, 1, RC_WALKABLE_AREA, 1)) return false;

    CompactPtr chf(rcAllocCompactHeightfield());
    if (!chf || !rcBuildCompactHeightfield(&ctx, walkableHeight, 1, *hf, *chf)) return false;
    hf.reset();

    // Obstacles: solid colliders on the obstacle layers. A box blocks the ground under it when it
    // reaches down to within an agent's height of it; the agents' own bodies never count.
    int obstacles = 0;
    for (Collider* c : world().FindObjectsOfType<Collider>()) {
        if (!c->isActiveAndEnabled() || c->isTrigger) continue;
        const int layer = c->gameObject().layer;
        if (layer < 0 || layer >= 32 || !((static_cast<unsigned>(obstacleMask) >> layer) & 1u)) continue;
        if (c->GetComponentInParent<NavAgent>()) continue;
        const Bounds b = c->WorldBounds();
        if (b.max.y < gy - cellHeight || b.min.y >= gy + agentHeight) continue;
        const float obmin[3] = {b.min.x, bmin[1] - 1.0f, b.min.z};
        const float obmax[3] = {b.max.x, bmax[1] + 1.0f, b.max.z};
        if (obmax[0] < bmin[0] || obmin[0] > bmax[0] || obmax[2] < bmin[2] || obmin[2] > bmax[2]) continue;
        rcMarkBoxArea(&ctx, obmin, obmax, RC_NULL_AREA, *chf);
        ++obstacles;
    }

    if (!rcErodeWalkableArea(&ctx, walkableRadius, *chf)) return false;
    if (!rcBuildDistanceField(&ctx, *chf)) return false;
    if (!rcBuildRegions(&ctx, *chf, 0, 8 * 8, 20 * 20)) return false;
    ContoursPtr cset(rcAllocContourSet());
    if (!cset || !rcBuildContours(&ctx, *chf, 1.3f, static_cast<int>(12.0f / cellSize), *cset)) return false;
    PolyMeshPtr pmesh(rcAllocPolyMesh());
    if (!pmesh || !rcBuildPolyMesh(&ctx, *cset, 6, *pmesh)) return false;
    chf.reset();
    cset.reset();

    auto fresh = std::make_unique<Mesh>();
    fresh->groundY = gy;
    if (pmesh->npolys > 0) {
        for (int i = 0; i < pmesh->npolys; ++i) pmesh->flags[i] = pmesh->areas[i] == RC_WALKABLE_AREA ? kWalkFlag : 0;
        dtNavMeshCreateParams params{};
        params.verts = pmesh->verts;
        params.vertCount = pmesh->nverts;
        params.polys = pmesh->polys;
        params.polyAreas = pmesh->areas;
        params.polyFlags = pmesh->flags;
        params.polyCount = pmesh->npolys;
        params.nvp = pmesh->nvp;
        params.walkableHeight = agentHeight;
        params.walkableRadius = agentRadius;
        params.walkableClimb = cellHeight;
        rcVcopy(params.bmin, pmesh->bmin);
        rcVcopy(params.bmax, pmesh->bmax);
        params.cs = cellSize;
        params.ch = cellHeight;
        params.buildBvTree = true;
        unsigned char* data = nullptr;
        int dataSize = 0;
        if (!dtCreateNavMeshData(&params, &data, &dataSize)) {
            LogError(fmt::format("NavGraph \"{}\": the navmesh is too large for one tile ({} vertices); raise "
                                 "cellSize",
                                 who, pmesh->nverts));
            return false;
        }
        fresh->nav = dtAllocNavMesh();
        if (!fresh->nav || dtStatusFailed(fresh->nav->init(data, dataSize, DT_TILE_FREE_DATA))) {
            dtFree(data); // the navmesh owns the data only once the tile is in
            LogError(fmt::format("NavGraph \"{}\": could not set up the navmesh", who));
            return false;
        }
        fresh->query = dtAllocNavMeshQuery();
        if (!fresh->query || dtStatusFailed(fresh->query->init(fresh->nav, kQueryNodes))) {
            LogError(fmt::format("NavGraph \"{}\": could not set up the navmesh query", who));
            return false;
        }
        fresh->polygons = pmesh->npolys;
    }

    if (auto* system = world().FindSystem<NavSystem>()) system->ReleaseGraph(*this);
    ++version_;
    obstacleCount_ = obstacles;
    if (fresh->nav) {
        mesh_ = std::move(fresh);
        Log(fmt::format("NavGraph \"{}\": {} polygons over {} x {}, {} obstacles", who, mesh_->polygons, size.x,
                        size.y, obstacles));
        return true;
    }
    mesh_.reset();
    LogWarning(fmt::format("NavGraph \"{}\": nothing walkable is left ({} obstacles over {} x {}); agents stay put",
                           who, obstacles, size.x, size.y));
    return false;
}

bool NavGraph::SamplePosition(const Vector3& point, float maxDistance, Vector3& out) const {
    if (!baked()) return false;
    const float reach = std::max(maxDistance, 1e-3f);
    dtPolyRef ref = 0;
    float p[3];
    if (!mesh_->Nearest(point, reach, ref, p)) return false;
    if (Vec3::DistanceXZ(Vector3(p[0], 0, p[2]), point) > reach) return false;
    out = Vector3(p[0], center.y, p[2]);
    return true;
}

bool NavGraph::FindPath(const Vector3& from, const Vector3& to, std::vector<Vector3>& corners) const {
    corners.clear();
    if (!baked()) return false;
    dtPolyRef startRef = 0, endRef = 0;
    float start[3], end[3];
    if (!mesh_->Nearest(from, kWideSearch, startRef, start) || !mesh_->Nearest(to, kWideSearch, endRef, end))
        return false;
    dtPolyRef path[kMaxPathPolys];
    int count = 0;
    dtNavMeshQuery& q = *mesh_->query;
    if (dtStatusFailed(q.findPath(startRef, endRef, start, end, &mesh_->filter, path, &count, kMaxPathPolys)) ||
        count == 0)
        return false;
    const bool complete = path[count - 1] == endRef;
    if (!complete) q.closestPointOnPoly(path[count - 1], end, end, nullptr);
    float straight[kMaxPathPolys * 3];
    int corner = 0;
    if (dtStatusFailed(q.findStraightPath(start, end, path, count, straight, nullptr, nullptr, &corner, kMaxPathPolys)))
        return false;
    corners.reserve(static_cast<size_t>(corner));
    for (int i = 0; i < corner; ++i) corners.emplace_back(straight[i * 3], center.y, straight[i * 3 + 2]);
    return complete;
}

} // namespace chiefdom
