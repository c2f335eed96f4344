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

#include <algorithm>
#include <atomic>
#include <string>
#include <system_error>
#include <cmath>
#include <iterator>
#include <memory>
#include <thread>
#include <tuple>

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

namespace {

// Tiles are baked several at once; a later bake rebuilds only the tiles whose obstacles changed (a fence
// that falls or rises), so that agents far from it walk the very same polygons as before.
constexpr int kBakeThreads = 4;

// An obstacle as the bake cuts it out: its box across the ground.
struct ObstacleBox {
    float minX, minZ, maxX, maxZ;
    bool operator==(const ObstacleBox&) const = default;
    bool operator<(const ObstacleBox& o) const {
        return std::tie(minX, minZ, maxX, maxZ) < std::tie(o.minX, o.minZ, o.maxX, o.maxZ);
    }
};

// What one tile's bake made: navmesh data (owned until the navmesh takes it), or nothing walkable.
struct TileResult {
    unsigned char* data = nullptr;
    int size = 0;
    int polygons = 0;
    bool ok = true;
    std::vector<std::string> problems;
};

} // namespace

// The settings a tiling depends on; a change of any of them bakes every tile again.
struct NavGraph::Tiling {
    float originX = 0, originZ = 0, groundY = 0;
    float cellSize = 0, cellHeight = 0, agentRadius = 0, agentHeight = 0;
    int width = 0, depth = 0; // cells
    int tileCells = 0;        // cells along a tile's side
    int tilesX = 0, tilesZ = 0;
    bool operator==(const Tiling&) const = default;
};

struct NavGraph::Mesh {
    dtNavMesh* nav = nullptr;
    dtNavMeshQuery* query = nullptr;
    dtQueryFilter filter;
    int polygons = 0;
    float groundY = 0.0f;
    Tiling tiling;
    std::vector<ObstacleBox> boxes; // as last baked, sorted
    std::vector<int> tilePolygons;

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
    lookAgain_ = false; // its routine ends with the object's
    if (auto* system = world().FindSystem<NavSystem>()) system->RemoveGraph(*this);
}

namespace {

// Collects Recast's complaints about one tile; they are logged once the bake is done.
class TileContext final : public rcContext {
public:
    explicit TileContext(std::vector<std::string>& out) : rcContext(true), out_(out) { enableTimer(false); }

protected:
    void doLog(const rcLogCategory category, const char* msg, const int len) override {
        if (category == RC_LOG_PROGRESS) return;
        out_.emplace_back(msg, static_cast<size_t>(len));
    }

private:
    std::vector<std::string>& out_;
};

// The cells a tile bakes around its own, so that walls just beyond its edge still shape it.
int BorderCells(const NavGraph::Tiling& t) { return static_cast<int>(std::ceil(t.agentRadius / t.cellSize)) + 3; }

// What a tile bakes over: its cells and the border around them.
struct TileArea {
    int border, x0, z0, w, d;
    float bmin[3], bmax[3];
    TileArea(const NavGraph::Tiling& t, int tx, int tz) {
        const float cs = t.cellSize, ch = t.cellHeight;
        border = BorderCells(t);
        x0 = tx * t.tileCells;
        z0 = tz * t.tileCells;
        w = std::min(t.tileCells, t.width - x0) + 2 * border;
        d = std::min(t.tileCells, t.depth - z0) + 2 * border;
        bmin[0] = t.originX + (x0 - border) * cs;
        bmin[1] = t.groundY - ch;
        bmin[2] = t.originZ + (z0 - border) * cs;
        bmax[0] = bmin[0] + w * cs;
        bmax[1] = t.groundY + t.agentHeight + ch;
        bmax[2] = bmin[2] + d * cs;
    }
    bool Touches(const ObstacleBox& b) const {
        return !(b.maxX < bmin[0] || b.minX > bmax[0] || b.maxZ < bmin[2] || b.minZ > bmax[2]);
    }
};

// The obstacles one tile's bake sees, in order: the only thing besides the tiling that shapes the tile.
std::vector<ObstacleBox> TileBoxes(const NavGraph::Tiling& t, std::pair<int, int> tile,
                                   const std::vector<ObstacleBox>& boxes) {
    const TileArea area(t, tile.first, tile.second);
    std::vector<ObstacleBox> out;
    for (const ObstacleBox& b : boxes)
        if (area.Touches(b)) out.push_back(b);
    return out;
}

TileResult BakeTile(const NavGraph::Tiling& t, int tx, int tz, const std::vector<ObstacleBox>& boxes) {
    TileResult r;
    TileContext ctx(r.problems);
    const float cs = t.cellSize, ch = t.cellHeight;
    const int walkableHeight = static_cast<int>(std::ceil(t.agentHeight / ch));
    const int walkableRadius = static_cast<int>(std::ceil(t.agentRadius / cs));
    const TileArea area(t, tx, tz);
    const int border = area.border, x0 = area.x0, z0 = area.z0, w = area.w, d = area.d;
    const float* bmin = area.bmin;
    const float* bmax = area.bmax;
    const auto fail = [&r] {
        r.ok = false;
        return r;
    };

    HeightfieldPtr hf(rcAllocHeightfield());
    if (!hf || !rcCreateHeightfield(&ctx, *hf, w, d, bmin, bmax, cs, ch)) {
        r.problems.emplace_back("out of memory for the height field");
        return fail();
    }
    // The ground: one voxel-thick slab whose top lies exactly at the ground height, over the graph's
    // rectangle only (the border of an edge tile stays empty).
    for (int z = 0; z < d; ++z) {
        const int gz = z0 - border + z;
        if (gz < 0 || gz >= t.depth) continue;
        for (int x = 0; x < w; ++x) {
            const int gx = x0 - border + x;
            if (gx < 0 || gx >= t.width) continue;
            if (!rcAddSpan(&ctx, *hf, x, z, 0, 1, RC_WALKABLE_AREA, 1)) return fail();
        }
    }
    CompactPtr chf(rcAllocCompactHeightfield());
    if (!chf || !rcBuildCompactHeightfield(&ctx, walkableHeight, 1, *hf, *chf)) return fail();
    hf.reset();
    for (const ObstacleBox& b : boxes) {
        if (!area.Touches(b)) continue;
        const float obmin[3] = {b.minX, bmin[1] - 1.0f, b.minZ};
        const float obmax[3] = {b.maxX, bmax[1] + 1.0f, b.maxZ};
        rcMarkBoxArea(&ctx, obmin, obmax, RC_NULL_AREA, *chf);
    }
    if (!rcErodeWalkableArea(&ctx, walkableRadius, *chf)) return fail();
    if (!rcBuildDistanceField(&ctx, *chf)) return fail();
    if (!rcBuildRegions(&ctx, *chf, border, 8 * 8, 20 * 20)) return fail();
    ContoursPtr cset(rcAllocContourSet());
    if (!cset || !rcBuildContours(&ctx, *chf, 1.3f, static_cast<int>(12.0f / cs), *cset)) return fail();
    PolyMeshPtr pmesh(rcAllocPolyMesh());
    if (!pmesh || !rcBuildPolyMesh(&ctx, *cset, 6, *pmesh)) return fail();
    if (pmesh->npolys == 0) return r;

    for (int i = 0; i < pmesh->npolys; ++i) pmesh->flags[i] = pmesh->areas[i] == RC_WALKABLE_AREA ? kWalkFlag : 0;
    dtNavMeshCreateParams params{};
    params.verts = pmesh->verts;
    params.vertCount = pmesh->nverts;
    params.polys = pmesh->polys;
    params.polyAreas = pmesh->areas;
    params.polyFlags = pmesh->flags;
    params.polyCount = pmesh->npolys;
    params.nvp = pmesh->nvp;
    params.walkableHeight = t.agentHeight;
    params.walkableRadius = t.agentRadius;
    params.walkableClimb = ch;
    params.tileX = tx;
    params.tileY = tz;
    rcVcopy(params.bmin, pmesh->bmin);
    rcVcopy(params.bmax, pmesh->bmax);
    params.cs = cs;
    params.ch = ch;
    params.buildBvTree = true;
    if (!dtCreateNavMeshData(&params, &r.data, &r.size)) {
        r.problems.emplace_back(fmt::format("tile ({}, {}) is too large for the navmesh ({} vertices); raise cellSize",
                                            tx, tz, pmesh->nverts));
        return fail();
    }
    r.polygons = pmesh->npolys;
    return r;
}

// One flag a tile: set by the thread that bakes it, or by whoever wants it never baked.
using Claims = std::unique_ptr<std::atomic<bool>[]>;
Claims NoClaims(size_t tiles) { return Claims(new std::atomic<bool>[tiles]()); }

// Bakes tiles one by one, each that none of the threads sharing `claimed` has claimed yet.
void BakeTaken(std::atomic<bool>* claimed, const NavGraph::Tiling& t, const std::vector<std::pair<int, int>>& tiles,
               const std::vector<std::vector<ObstacleBox>>& boxes, std::vector<TileResult>& results) {
    for (size_t i = 0; i < tiles.size(); ++i)
        if (!claimed[i].exchange(true)) results[i] = BakeTile(t, tiles[i].first, tiles[i].second, boxes[i]);
}

// Bakes the listed tiles, a few at once.
std::vector<TileResult> BakeTiles(const NavGraph::Tiling& t, const std::vector<std::pair<int, int>>& tiles,
                                  const std::vector<std::vector<ObstacleBox>>& boxes) {
    std::vector<TileResult> results(tiles.size());
    if (tiles.empty()) return results;
    const Claims claimed = NoClaims(tiles.size());
    const auto work = [&] { BakeTaken(claimed.get(), t, tiles, boxes, results); };
    const size_t helpers = std::min<size_t>(kBakeThreads, tiles.size()) - 1;
    std::vector<std::thread> threads;
    threads.reserve(helpers);
    for (size_t i = 0; i < helpers; ++i) threads.emplace_back(work);
    work();
    for (std::thread& th : threads) th.join();
    return results;
}

// Obstacles: solid colliders on the obstacle layers. A box blocks the ground under it when it reaches down
// to within an agent's height of it; the agents' own bodies never count. Sorted, so that two lists of the
// same world compare equal. `dormant`: instead, the colliders that would block if their object were switched
// on (a fence a tutorial raises).
// `ids`, when given, receives the colliders' ids.
std::vector<ObstacleBox> CollectBoxes(World& world, const NavGraph::Tiling& t, int obstacleMask, bool dormant = false,
                                      std::vector<ObjectId>* ids = nullptr) {
    const float gy = t.groundY;
    const float groundMin[2] = {t.originX, t.originZ};
    const float groundMax[2] = {t.originX + t.width * t.cellSize, t.originZ + t.depth * t.cellSize};
    std::vector<ObstacleBox> boxes;
    for (Collider* c : world.FindObjectsOfType<Collider>(dormant)) {
        if (c->isTrigger) continue;
        if (dormant ? !c->enabled() || c->gameObject().activeInHierarchy() : !c->isActiveAndEnabled()) continue;
        const int layer = c->gameObject().layer;
        if (layer < 0 || layer >= 32 || !((static_cast<unsigned>(obstacleMask) >> layer) & 1u)) continue;
        if (c->GetComponentInParent<NavAgent>()) continue;
        const Bounds b = c->WorldBounds();
        if (b.max.y < gy - t.cellHeight || b.min.y >= gy + t.agentHeight) continue;
        if (b.max.x < groundMin[0] || b.min.x > groundMax[0] || b.max.z < groundMin[1] || b.min.z > groundMax[1])
            continue;
        boxes.push_back({b.min.x, b.min.z, b.max.x, b.max.z});
        if (ids) ids->push_back(c->id());
    }
    std::sort(boxes.begin(), boxes.end());
    return boxes;
}

// The tiles to bake: all of them for a new graph or new settings (`previous` null), else those an obstacle
// that came, went or moved since `previous` reaches into (with the margin a tile bakes around itself).
std::vector<std::pair<int, int>> TilesToBake(const NavGraph::Tiling& t, const std::vector<ObstacleBox>& boxes,
                                             const std::vector<ObstacleBox>* previous) {
    std::vector<std::pair<int, int>> tiles;
    if (previous) {
        std::vector<ObstacleBox> changed;
        std::set_symmetric_difference(boxes.begin(), boxes.end(), previous->begin(), previous->end(),
                                      std::back_inserter(changed));
        const float tileSize = t.tileCells * t.cellSize;
        const float margin = static_cast<float>(BorderCells(t)) * t.cellSize;
        std::vector<char> marked(static_cast<size_t>(t.tilesX * t.tilesZ), 0);
        for (const ObstacleBox& b : changed) {
            const int tx0 = std::max(0, static_cast<int>(std::floor((b.minX - margin - t.originX) / tileSize)));
            const int tx1 = std::min(t.tilesX - 1, static_cast<int>(std::floor((b.maxX + margin - t.originX) / tileSize)));
            const int tz0 = std::max(0, static_cast<int>(std::floor((b.minZ - margin - t.originZ) / tileSize)));
            const int tz1 = std::min(t.tilesZ - 1, static_cast<int>(std::floor((b.maxZ + margin - t.originZ) / tileSize)));
            for (int tz = tz0; tz <= tz1; ++tz)
                for (int tx = tx0; tx <= tx1; ++tx) marked[static_cast<size_t>(tz * t.tilesX + tx)] = 1;
        }
        for (int tz = 0; tz < t.tilesZ; ++tz)
            for (int tx = 0; tx < t.tilesX; ++tx)
                if (marked[static_cast<size_t>(tz * t.tilesX + tx)]) tiles.emplace_back(tx, tz);
    } else {
        for (int tz = 0; tz < t.tilesZ; ++tz)
            for (int tx = 0; tx < t.tilesX; ++tx) tiles.emplace_back(tx, tz);
    }
    return tiles;
}

} // namespace

// Tiles being baked ahead of a Scan, each with the obstacles it sees. Workers take the tiles one by one; the
// Scan that needs some takes whatever no worker has started of those and bakes it itself rather than wait,
// and the tiles it does not need are not started any more.
struct NavGraph::Pending {
    Tiling tiling;
    std::vector<std::pair<int, int>> tiles;
    std::vector<std::vector<ObstacleBox>> boxes;
    std::vector<TileResult> results; // each filled by the thread that took its tile
    std::vector<char> taken;
    Claims claimed; // one a tile, set before the workers start
    std::vector<std::thread> workers;

    Pending() = default;
    Pending(const Pending&) = delete;
    Pending& operator=(const Pending&) = delete;
    ~Pending() {
        // Tiles nobody started are not baked any more.
        for (size_t i = 0; i < tiles.size(); ++i) Drop(i);
        Join();
        for (TileResult& r : results) dtFree(r.data);
    }
    void Drop(size_t i) {
        if (claimed) claimed[i].store(true);
    }
    void Work() { BakeTaken(claimed.get(), tiling, tiles, boxes, results); }
    void Join() {
        for (std::thread& worker : workers)
            if (worker.joinable()) worker.join();
        workers.clear();
    }
    // Every tile not dropped baked, by this thread as well.
    void Finish() {
        Work();
        Join();
    }
    // The index of this tile baked from these obstacles and not taken yet, or -1.
    int Find(const Tiling& t, std::pair<int, int> tile, const std::vector<ObstacleBox>& seen) const {
        if (!(tiling == t)) return -1;
        for (size_t i = 0; i < tiles.size(); ++i)
            if (!taken[i] && tiles[i] == tile && boxes[i] == seen) return static_cast<int>(i);
        return -1;
    }
};

bool NavGraph::MakeTiling(Tiling& tiling, bool log) const {
    const std::string& who = gameObject().name;
    if (!(size.x > 0.0f && size.y > 0.0f && cellSize > 0.0f && cellHeight > 0.0f && agentHeight > 0.0f &&
          agentRadius >= 0.0f) ||
        !Finite(center.x) || !Finite(center.y) || !Finite(center.z) || !Finite(size.x) || !Finite(size.y)) {
        if (log)
            LogError(fmt::format("NavGraph \"{}\": unusable settings (size {} x {}, cellSize {}, cellHeight {}, "
                                 "agentRadius {}, agentHeight {}); the graph is not baked",
                                 who, size.x, size.y, cellSize, cellHeight, agentRadius, agentHeight));
        return false;
    }
    const int width = static_cast<int>(std::ceil(size.x / cellSize));
    const int depth = static_cast<int>(std::ceil(size.y / cellSize));
    if (static_cast<long long>(width) * depth > kMaxCells) {
        if (log)
            LogError(fmt::format("NavGraph \"{}\": {} x {} ground at cell size {} needs {} x {} cells, more than {}; "
                                 "raise cellSize",
                                 who, size.x, size.y, cellSize, width, depth, kMaxCells));
        return false;
    }
    tiling.originX = center.x - size.x * 0.5f;
    tiling.originZ = center.z - size.y * 0.5f;
    tiling.groundY = center.y;
    tiling.cellSize = cellSize;
    tiling.cellHeight = cellHeight;
    tiling.agentRadius = agentRadius;
    tiling.agentHeight = agentHeight;
    tiling.width = width;
    tiling.depth = depth;
    tiling.tileCells = tileCells > 0 ? tileCells : std::max(width, depth);
    tiling.tilesX = (width + tiling.tileCells - 1) / tiling.tileCells;
    tiling.tilesZ = (depth + tiling.tileCells - 1) / tiling.tileCells;
    return true;
}

// Only an obstacle gone since is looked for: that is what a frame's end takes away.
Routine NavGraph::LookAgainNextFrame(NavGraph& graph) {
    co_await NextFrame{};
    graph.lookAgain_ = false;
    if (!graph.preparedSinceScan_) co_return;
    const std::vector<ObjectId>& seen = graph.preparedObstacles_;
    if (std::any_of(seen.begin(), seen.end(), [](ObjectId id) { return !ResolveObject(id); })) graph.PrepareTiles();
}

void NavGraph::PrepareScan() {
    PrepareTiles();
    preparedSinceScan_ = true;
    if (lookAgain_ || !gameObject().activeInHierarchy()) return;
    lookAgain_ = true;
    StartRoutine(LookAgainNextFrame(*this));
}

void NavGraph::PrepareTiles() {
    Tiling tiling;
    if (!MakeTiling(tiling, false)) return; // the Scan says why
    preparedObstacles_.clear();
    const std::vector<ObstacleBox> boxes = CollectBoxes(world(), tiling, obstacleMask, false, &preparedObstacles_);
    const bool partial = mesh_ && mesh_->nav && mesh_->tiling == tiling;
    auto p = std::make_unique<Pending>();
    p->tiling = tiling;
    // Tiles already on their way from the same obstacles are not baked twice.
    const auto add = [&](std::pair<int, int> tile, const std::vector<ObstacleBox>& standing) {
        std::vector<ObstacleBox> seen = TileBoxes(tiling, tile, standing);
        if (std::any_of(pending_.begin(), pending_.end(),
                        [&](const std::unique_ptr<Pending>& q) { return q->Find(tiling, tile, seen) >= 0; }))
            return;
        for (size_t i = 0; i < p->tiles.size(); ++i)
            if (p->tiles[i] == tile && p->boxes[i] == seen) return;
        p->tiles.push_back(tile);
        p->boxes.push_back(std::move(seen));
    };
    for (const std::pair<int, int>& tile : TilesToBake(tiling, boxes, partial ? &mesh_->boxes : nullptr))
        add(tile, boxes);
    // Before the first bake, obstacles built but switched off are often switched on by the time the Scan comes
    // (the tutorial's fence rises just after the stage is set up): the tiles they reach are baked with them
    // standing as well, last, for the Scan to take if that is how it finds them.
    const std::vector<ObstacleBox> dormant =
        baked() ? std::vector<ObstacleBox>() : CollectBoxes(world(), tiling, obstacleMask, true);
    if (!dormant.empty()) {
        std::vector<ObstacleBox> raised = boxes;
        raised.insert(raised.end(), dormant.begin(), dormant.end());
        std::sort(raised.begin(), raised.end());
        for (const std::pair<int, int>& tile : TilesToBake(tiling, raised, &boxes)) add(tile, raised);
    }
    if (p->tiles.empty()) return;
    p->taken.assign(p->tiles.size(), 0);
    p->results.resize(p->tiles.size());
    p->claimed = NoClaims(p->tiles.size());
    // As many workers as a plain bake has, whatever the cores: on two cores, one worker beside the game's
    // thread left most tiles to the Scan and the boot was slower. What no worker gets to, the Scan bakes.
    const size_t workers = std::min<size_t>(kBakeThreads, p->tiles.size());
    Pending* work = p.get();
    for (size_t i = 0; i < workers; ++i) {
        try {
            work->workers.emplace_back([work] { work->Work(); });
        } catch (const std::system_error&) {
            break; // no thread to spare
        }
    }
    pending_.push_back(std::move(p));
}

bool NavGraph::Scan() {
    const std::string& who = gameObject().name;
    preparedSinceScan_ = false;
    Tiling tiling;
    if (!MakeTiling(tiling, true)) {
        pending_.clear();
        tilesFoundPrepared_ = 0;
        return false;
    }
    const float gy = center.y;
    std::vector<ObstacleBox> boxes = CollectBoxes(world(), tiling, obstacleMask);
    const int obstacles = static_cast<int>(boxes.size());
    const bool partial = mesh_ && mesh_->nav && mesh_->tiling == tiling;
    const std::vector<std::pair<int, int>> tiles = TilesToBake(tiling, boxes, partial ? &mesh_->boxes : nullptr);

    // A tile prepared from this tiling and the very obstacles it sees now is the tile a bake here makes.
    std::vector<TileResult> results(tiles.size());
    std::vector<std::pair<int, int>> missing;
    std::vector<std::vector<ObstacleBox>> missingBoxes;
    std::vector<size_t> missingAt;
    std::vector<std::pair<Pending*, size_t>> found(tiles.size(), {nullptr, 0});
    for (size_t i = 0; i < tiles.size(); ++i) {
        std::vector<ObstacleBox> seen = TileBoxes(tiling, tiles[i], boxes);
        for (const std::unique_ptr<Pending>& p : pending_) {
            const int at = p->Find(tiling, tiles[i], seen);
            if (at < 0) continue;
            p->taken[static_cast<size_t>(at)] = 1;
            found[i] = {p.get(), static_cast<size_t>(at)};
            break;
        }
        if (found[i].first) continue;
        missing.push_back(tiles[i]);
        missingBoxes.push_back(std::move(seen));
        missingAt.push_back(i);
    }
    // Only the tiles taken are waited for: the others are not started any more.
    for (const std::unique_ptr<Pending>& p : pending_) {
        bool any = false;
        for (size_t k = 0; k < p->tiles.size(); ++k) {
            if (p->taken[k]) any = true;
            else p->Drop(k);
        }
        if (any) p->Finish();
    }
    for (size_t i = 0; i < tiles.size(); ++i) {
        if (!found[i].first) continue;
        TileResult& r = found[i].first->results[found[i].second];
        results[i] = std::move(r);
        r = {};
    }
    pending_.clear();
    tilesFoundPrepared_ = static_cast<int>(tiles.size() - missing.size());
    std::vector<TileResult> baked = BakeTiles(tiling, missing, missingBoxes);
    for (size_t k = 0; k < baked.size(); ++k) results[missingAt[k]] = std::move(baked[k]);
    bool failed = false;
    for (TileResult& r : results) {
        for (const std::string& p : r.problems) {
            const std::string text = fmt::format("NavGraph \"{}\": {}", who, p);
            if (r.ok) LogWarning(text);
            else LogError(text);
        }
        failed = failed || !r.ok;
    }
    if (failed) {
        for (TileResult& r : results) dtFree(r.data);
        return false;
    }

    std::unique_ptr<Mesh> fresh;
    if (!partial) {
        fresh = std::make_unique<Mesh>();
        fresh->groundY = gy;
        fresh->tiling = tiling;
        fresh->tilePolygons.assign(static_cast<size_t>(tiling.tilesX * tiling.tilesZ), 0);
        dtNavMeshParams params{};
        params.orig[0] = tiling.originX;
        params.orig[1] = gy;
        params.orig[2] = tiling.originZ;
        params.tileWidth = tiling.tileCells * cellSize;
        params.tileHeight = tiling.tileCells * cellSize;
        params.maxTiles = tiling.tilesX * tiling.tilesZ;
        const int tileBits = std::max(1, static_cast<int>(std::ceil(std::log2(static_cast<double>(params.maxTiles)))));
        params.maxPolys = 1 << std::min(20, 22 - tileBits);
        fresh->nav = dtAllocNavMesh();
        fresh->query = dtAllocNavMeshQuery();
        if (!fresh->nav || dtStatusFailed(fresh->nav->init(&params)) || !fresh->query ||
            dtStatusFailed(fresh->query->init(fresh->nav, kQueryNodes))) {
            for (TileResult& r : results) dtFree(r.data);
            LogError(fmt::format("NavGraph \"{}\": could not set up the navmesh", who));
            return false;
        }
    }

    // From here on the graph changes: the agents let go of it first.
    if (auto* system = world().FindSystem<NavSystem>()) system->ReleaseGraph(*this);
    Mesh& m = partial ? *mesh_ : *fresh;
    for (size_t i = 0; i < tiles.size(); ++i) {
        const auto [tx, tz] = tiles[i];
        if (partial)
            if (const dtTileRef old = m.nav->getTileRefAt(tx, tz, 0)) m.nav->removeTile(old, nullptr, nullptr);
        TileResult& r = results[i];
        int& count = m.tilePolygons[static_cast<size_t>(tz * tiling.tilesX + tx)];
        count = 0;
        if (!r.data) continue;
        if (dtStatusFailed(m.nav->addTile(r.data, r.size, DT_TILE_FREE_DATA, 0, nullptr))) {
            dtFree(r.data); // the navmesh owns the data only once the tile is in
            LogError(fmt::format("NavGraph \"{}\": tile ({}, {}) does not fit the navmesh", who, tx, tz));
            continue;
        }
        count = r.polygons;
    }
    m.boxes = std::move(boxes);
    m.polygons = 0;
    for (int count : m.tilePolygons) m.polygons += count;
    if (fresh) mesh_ = std::move(fresh);

    ++version_;
    obstacleCount_ = obstacles;
    if (mesh_->polygons > 0) {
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
