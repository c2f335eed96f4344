#include "engine/nav/NavSystem.h"

#include "engine/assets/Resources.h"
#include "engine/nav/NavAgent.h"
#include "engine/nav/NavGraph.h"
#include "engine/platform/Log.h"
#include "engine/time/Time.h"

#include <DetourCommon.h>
#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>
#include <DetourObstacleAvoidance.h>
#include <DetourProximityGrid.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <optional>
#include <type_traits>

namespace chiefdom {

namespace {

constexpr int kMinCapacity = 64;
// The transform moved by more than this since the system last wrote it: somebody put it elsewhere.
constexpr float kTeleportTolerance = 1e-3f;
// How far an agent may be shifted to stand on walkable ground, and a destination to lie on it.
constexpr float kSeatSearch = 6.0f;
constexpr float kTargetSearch = 16.0f;
constexpr float kNearSearch = 2.0f;
// Destination moves below this are ignored; moves within kIncrementalRange of the last full search
// slide the end of the current path along the ground, and a full search runs at most every
// kRepathInterval seconds unless the destination jumps.
constexpr float kRetargetTolerance = 0.01f;
constexpr float kIncrementalRange = 2.0f;
constexpr double kRepathInterval = 0.25;
constexpr float kMaxSubstep = 1.0f / 30.0f;
constexpr int kMaxSubsteps = 8;
constexpr float kTurnSpeedSquared = 0.01f;
// How far agents look for others, in radii, in the open and in a crowd (which it leaves when this few
// neighbours are left).
constexpr float kOpenRange = 12.0f;
constexpr float kCrowdedRange = 6.0f;
constexpr int kUncrowdedNeighbours = 2;

// The crowd's neighbour search reads this many agents at most (its buffer); a parked group larger than
// this could fill it, so it stays in the crowd.
constexpr int kMaxParkedGroup = 32;
// Crowd steps between looks for agents that may park.
constexpr int kLookEvery = 8;

// Below three polygons a corridor has no polygon a shortcut could skip.
constexpr int kShortcutPolys = 3;

// The crowd's parameter slot of a quality that samples.
int AvoidanceSlot(ObstacleAvoidanceType type) { return static_cast<int>(type) - 1; }

bool Samples(ObstacleAvoidanceType type) {
    return type >= ObstacleAvoidanceType::LowQualityObstacleAvoidance &&
           type <= ObstacleAvoidanceType::HighQualityObstacleAvoidance;
}

void Halt(dtCrowdAgent& ag) {
    dtVset(ag.vel, 0, 0, 0);
    dtVset(ag.nvel, 0, 0, 0);
    dtVset(ag.dvel, 0, 0, 0);
}

} // namespace

ObstacleAvoidancePatterns ObstacleAvoidancePatterns::Parse(std::string_view text) {
    using nlohmann::json;
    ObstacleAvoidancePatterns out;
    json j;
    try {
        j = json::parse(text);
    } catch (const json::parse_error& e) {
        out.problems.push_back({"", fmt::format("malformed JSON at byte {}", e.byte)});
        return out;
    }
    if (!j.is_object()) {
        out.problems.push_back({"", "the top level must be an object of qualities"});
        return out;
    }
    for (auto it = j.begin(); it != j.end(); ++it) {
        const auto type = EnumFromName<ObstacleAvoidanceType>(it.key());
        if (!type || !Samples(*type))
            out.problems.push_back({it.key(), "not a quality that samples (LowQualityObstacleAvoidance, "
                                              "MedQualityObstacleAvoidance, GoodQualityObstacleAvoidance or "
                                              "HighQualityObstacleAvoidance)"});
    }
    for (int slot = 0; slot < 4; ++slot) {
        const auto type = static_cast<ObstacleAvoidanceType>(slot + 1);
        const std::string name(EnumName(type));
        const auto level = j.find(name);
        if (level == j.end() || !level->is_object()) {
            out.problems.push_back({name, "missing; it needs an object of sampling numbers"});
            continue;
        }
        AvoidancePattern& p = out.levels[slot];
        bool ok = true;
        // `lo`/`hi` bound the value; a bound the value may not take itself is marked open.
        auto read = [&](const char* key, auto& value, double lo, double hi, bool openLo = false) {
            const auto v = level->find(key);
            const bool whole = std::is_integral_v<std::remove_reference_t<decltype(value)>>;
            if (v == level->end() || !v->is_number() || (whole && !v->is_number_integer())) {
                out.problems.push_back(
                    {name + "." + key, fmt::format("missing or not {}", whole ? "a whole number" : "a number")});
                ok = false;
                return;
            }
            const double d = v->get<double>();
            if (!(openLo ? d > lo : d >= lo) || !(d <= hi)) {
                out.problems.push_back(
                    {name + "." + key, fmt::format("{} lies outside {}{}, {}]", d, openLo ? "(" : "[", lo, hi)});
                ok = false;
                return;
            }
            value = static_cast<std::remove_reference_t<decltype(value)>>(d);
        };
        read("velBias", p.velBias, 0.0, 1.0);
        read("weightDesVel", p.weightDesVel, 0.0, 100.0);
        read("weightCurVel", p.weightCurVel, 0.0, 100.0);
        read("weightSide", p.weightSide, 0.0, 100.0);
        read("weightToi", p.weightToi, 0.0, 100.0);
        read("horizTime", p.horizTime, 0.0, 30.0, true);
        read("gridSize", p.gridSize, 1, 255);
        read("adaptiveDivs", p.adaptiveDivs, 1, DT_MAX_PATTERN_DIVS);
        read("adaptiveRings", p.adaptiveRings, 1, DT_MAX_PATTERN_RINGS);
        read("adaptiveDepth", p.adaptiveDepth, 1, 10);
        out.read[slot] = ok;
    }
    return out;
}

ObstacleAvoidancePatterns ObstacleAvoidancePatterns::Load() {
    const std::string file = Assets::PathOf(kFile);
    const std::optional<std::string> text = Assets::ReadFile(file);
    if (!text) {
        ObstacleAvoidancePatterns out;
        out.problems.push_back({"", "the file is missing or cannot be read"});
        return out;
    }
    return Parse(*text);
}

struct NavSystem::Impl {
    explicit Impl(World& w) : world(w) {}
    ~Impl() { dtFreeCrowd(crowd); }
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    World& world;
    std::vector<Ref<NavGraph>> graphs;
    std::vector<Ref<NavAgent>> agents;
    std::vector<Ref<NavAgent>> frameAgents; // the frame's copy of `agents`, kept for its storage
    dtCrowd* crowd = nullptr;
    Ref<NavGraph> crowdGraph;
    int crowdVersion = -1;
    int capacity = 0;
    float maxRadius = 0.0f;
    double clock = 0.0;
    bool warnedNoGraph = false;
    std::optional<ObstacleAvoidancePatterns> patterns;
    int sampling = 0; // agents that sampled in the last step
    struct Counters {
        int agents = 0, walking = 0, avoiding = 0, crowded = 0, requests = 0, substeps = 0, parked = 0;
        int sampling = 0;
    } counters;

    // Parking. A crowd step leaves an agent that stands still, with nobody in reach of its neighbour search
    // and in reach of nobody's, exactly as it was, apart from a few counters. Such agents, in whole groups
    // of standing agents that only see each other, are taken out of the step (their slots stay theirs) and
    // their counters kept as the step would have kept them. Anything that could change the outcome brings
    // the group back before the step: a new request, new parameters, anyone else coming within reach.
    struct Slot {
        NavAgent* agent;
        dtCrowdAgent* ag;
        int item[4];  // crowd grid cells the agent is filed in: x0, z0, x1, z1
        int query[4]; // cells its neighbour search reads
        int parent;   // groups of still agents
        int neighbours;
        bool still;
        bool ok; // on a group's first member: the group may park
    };
    bool parking = true;
    int parkedCount = 0;
    std::vector<Slot> slots;
    std::vector<int> order, groupSize, brokenGroups;
    std::vector<int> starts, ends;
    // MostMet's answer and the cells it was counted from, per slot: agents seldom cross a cell of the
    // crowd's grid, and the same cells give the same count.
    std::vector<int> metCells;
    int metAxis = -1, metMost = 0;
    int orderAxis = -1;
    bool capSafe = false;
    int sinceLook = 0;
    bool lookNow = false; // a parked agent left: its group's neighbour counts are stale

    NavGraph* Current() {
        graphs.erase(std::remove_if(graphs.begin(), graphs.end(), [](const Ref<NavGraph>& g) { return !g; }),
                     graphs.end());
        // A newer graph that has not been baked yet leaves the agents on the one they walk.
        for (auto it = graphs.rbegin(); it != graphs.rend(); ++it)
            if ((*it)->baked()) return it->get();
        return graphs.empty() ? nullptr : graphs.back().get();
    }

    void DropCrowd() {
        dtFreeCrowd(crowd);
        crowd = nullptr;
        crowdGraph.reset();
        crowdVersion = -1;
        for (auto& ref : agents)
            if (NavAgent* a = ref.get()) {
                a->crowdIndex_ = -1;
                a->crowdAgent_ = nullptr;
                a->mode_ = NavAgent::Mode::None;
                a->parked_ = false;
                a->stayOk_ = false;
                a->stayRef_ = 0;
            }
        parkedCount = 0;
    }

    void StillAll() {
        for (auto& ref : agents)
            if (NavAgent* a = ref.get()) a->velocity_ = Vector3(0.0f);
    }

    bool EnsureCrowd(NavGraph& g) {
        int need = 0;
        float radius = 0.0f;
        for (auto& ref : agents)
            if (NavAgent* a = ref.get()) {
                ++need;
                radius = std::max(radius, a->radius);
            }
        if (crowd && crowdGraph == &g && crowdVersion == g.version() && need <= capacity && radius <= maxRadius)
            return true;
        DropCrowd();
        capacity = kMinCapacity;
        while (capacity < need) capacity *= 2;
        maxRadius = std::max(radius, 1.0f);
        crowd = dtAllocCrowd();
        if (!crowd || !crowd->init(capacity, maxRadius, g.navMesh())) {
            LogError(fmt::format("Navigation: could not set up a crowd of {} agents", capacity));
            dtFreeCrowd(crowd);
            crowd = nullptr;
            return false;
        }
        SetPatterns();
        crowdGraph = &g;
        crowdVersion = g.version();
        return true;
    }

    // The qualities' sampling patterns, read once; a quality the data lacks samples with the library's
    // default pattern.
    void SetPatterns() {
        if (!patterns) {
            patterns = ObstacleAvoidancePatterns::Load();
            for (const auto& problem : patterns->problems)
                LogError(fmt::format("Navigation: {}{}{}: {}; a quality it does not give samples with the crowd's "
                                     "default pattern",
                                     Assets::PathOf(ObstacleAvoidancePatterns::kFile), problem.where.empty() ? "" : ": ",
                                     problem.where, problem.what));
        }
        for (int slot = 0; slot < 4; ++slot) {
            if (!patterns->read[slot]) continue;
            const AvoidancePattern& p = patterns->levels[slot];
            dtObstacleAvoidanceParams avoid{};
            avoid.velBias = p.velBias;
            avoid.weightDesVel = p.weightDesVel;
            avoid.weightCurVel = p.weightCurVel;
            avoid.weightSide = p.weightSide;
            avoid.weightToi = p.weightToi;
            avoid.horizTime = p.horizTime;
            avoid.gridSize = static_cast<unsigned char>(p.gridSize);
            avoid.adaptiveDivs = static_cast<unsigned char>(p.adaptiveDivs);
            avoid.adaptiveRings = static_cast<unsigned char>(p.adaptiveRings);
            avoid.adaptiveDepth = static_cast<unsigned char>(p.adaptiveDepth);
            crowd->setObstacleAvoidanceParams(slot, &avoid);
        }
    }

    bool Nearest(NavGraph& g, const Vector3& p, float reach, dtPolyRef& ref, float out[3]) const {
        const float c[3] = {p.x, g.groundHeight(), p.z};
        const dtQueryFilter* filter = crowd->getFilter(0);
        const float near = std::min(reach, kNearSearch);
        const float ext[3] = {near, 1.0f, near};
        ref = 0;
        if (dtStatusSucceed(g.query()->findNearestPoly(c, ext, filter, &ref, out)) && ref) return true;
        if (reach <= near) return false;
        const float wide[3] = {reach, 1.0f, reach};
        ref = 0;
        return dtStatusSucceed(g.query()->findNearestPoly(c, wide, filter, &ref, out)) && ref;
    }

    static dtCrowdAgentParams Params(const NavAgent& a) {
        dtCrowdAgentParams p{};
        p.radius = std::max(a.radius, 0.0f);
        p.height = std::max(a.height, 0.01f);
        p.maxAcceleration = std::max(a.acceleration, 0.0f);
        p.maxSpeed = std::max(a.maxSpeed, 0.0f);
        const float reach = std::max(a.radius, 0.1f);
        // In a crowd the nearest few are what counts: looking half as far keeps a thousand agents
        // affordable. An agent in the open looks as far as ever.
        p.collisionQueryRange = reach * (a.crowded_ ? kCrowdedRange : kOpenRange);
        p.pathOptimizationRange = reach * 30.0f;
        p.separationWeight = 2.0f;
        p.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_SEPARATION | DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO;
        // Sampling velocities around the others is for agents on their way; one that stands (arrived,
        // braking, held or without a path) keeps still and is pushed aside when others pass.
        if (Avoids(a) && Samples(a.obstacleAvoidanceType)) {
            p.updateFlags |= DT_CROWD_OBSTACLE_AVOIDANCE;
            p.obstacleAvoidanceType = static_cast<unsigned char>(AvoidanceSlot(a.obstacleAvoidanceType));
        }
        p.queryFilterType = 0;
        return p;
    }

    static bool Avoids(const NavAgent& a) { return a.mode_ == NavAgent::Mode::Walking; }

    void NoteParams(NavAgent& a) {
        a.appliedSpeed_ = a.maxSpeed;
        a.appliedAccel_ = a.acceleration;
        a.appliedRadius_ = a.radius;
        a.appliedHeight_ = a.height;
        a.appliedAvoidance_ = Avoids(a);
        a.appliedCrowded_ = a.crowded_;
        a.appliedQuality_ = a.obstacleAvoidanceType;
    }

    // An agent with as many neighbours as the crowd tracks counts as in a crowd until few are left.
    void NoteCrowding(NavAgent& a) {
        const dtCrowdAgent* ag = a.crowdAgent_;
        if (!a.crowded_ && ag->nneis >= DT_CROWDAGENT_MAX_NEIGHBOURS) a.crowded_ = true;
        else if (a.crowded_ && ag->nneis <= kUncrowdedNeighbours) a.crowded_ = false;
    }

    void SyncParams(NavAgent& a) {
        if (a.appliedSpeed_ == a.maxSpeed && a.appliedAccel_ == a.acceleration && a.appliedRadius_ == a.radius &&
            a.appliedHeight_ == a.height && a.appliedAvoidance_ == Avoids(a) && a.appliedCrowded_ == a.crowded_ &&
            a.appliedQuality_ == a.obstacleAvoidanceType)
            return;
        const dtCrowdAgentParams p = Params(a);
        crowd->updateAgentParameters(a.crowdIndex_, &p);
        NoteParams(a);
        a.paramsChanged_ = true;
    }

    void Seat(NavAgent& a, NavGraph& g, const Vector3& p) {
        if (a.seatFailed_ && a.seatFailedVersion_ == g.version() &&
            Vec3::DistanceXZ(a.seatFailedAt_, p) <= kTeleportTolerance)
            return;
        dtPolyRef ref = 0;
        float at[3];
        if (!Nearest(g, p, kSeatSearch, ref, at)) {
            if (!a.seatFailed_)
                LogWarning(fmt::format("NavAgent \"{}\": no walkable ground near ({:.2f}, {:.2f}); it stays put",
                                       a.gameObject().name, p.x, p.z));
            a.seatFailed_ = true;
            a.seatFailedAt_ = p;
            a.seatFailedVersion_ = g.version();
            return;
        }
        const dtCrowdAgentParams params = Params(a);
        // The crowd seats a newcomer in its first free slot: parked agents keep theirs.
        SetParkedActive(true);
        const int idx = crowd->addAgent(at, &params);
        SetParkedActive(false);
        if (idx < 0) {
            LogError(fmt::format("NavAgent \"{}\": the crowd refused the agent", a.gameObject().name));
            return;
        }
        a.crowdIndex_ = idx;
        a.crowdAgent_ = crowd->getEditableAgent(idx);
        a.mode_ = NavAgent::Mode::None;
        a.seatFailed_ = false;
        a.parked_ = false;
        a.stayOk_ = false;
        a.stayRef_ = 0;
        NoteParams(a);
        Transform& t = a.transform();
        const Vector3 seated(at[0], g.groundHeight(), at[2]);
        if (t.position() != seated) t.SetPosition(seated);
        a.lastWritten_ = t.position();
    }

    void Unseat(NavAgent& a) {
        if (crowd && a.crowdIndex_ >= 0) crowd->removeAgent(a.crowdIndex_);
        if (a.parked_) {
            --parkedCount;
            lookNow = true;
        }
        a.parked_ = false;
        a.crowdIndex_ = -1;
        a.crowdAgent_ = nullptr;
        a.mode_ = NavAgent::Mode::None;
    }

    void Stand(NavAgent& a, NavAgent::Mode mode) {
        const float zero[3] = {0, 0, 0};
        crowd->requestMoveVelocity(a.crowdIndex_, zero);
        a.mode_ = mode;
    }

    // `hasTarget` and `at` (where the agent stands) are as the frame read them before seating; `seated` says
    // seating may have moved the agent, and with it a target it carries, since.
    void Steer(NavAgent& a, NavGraph& g, bool hasTarget, const Vector3& at, bool seated) {
        dtCrowdAgent& ag = *a.crowdAgent_;
        if (!a.canMove) {
            if (a.mode_ != NavAgent::Mode::Held) Stand(a, NavAgent::Mode::Held);
            Halt(ag);
            dtVcopy(a.heldPos_, ag.npos);
            return;
        }
        if (a.isStopped || !(hasTarget || a.destinationSet())) {
            if (a.mode_ != NavAgent::Mode::Braking) Stand(a, NavAgent::Mode::Braking);
            return;
        }
        // A live target's position was copied into `destination` this frame.
        const Vector3 dest = seated ? a.currentDestination() : a.destination;
        if (Vec3::DistanceXZ(seated ? a.transform().position() : at, dest) <= a.endReachedDistance) {
            if (a.mode_ != NavAgent::Mode::Arrived) {
                Stand(a, NavAgent::Mode::Arrived);
                Halt(ag);
            }
            return;
        }
        const bool settled = a.mode_ == NavAgent::Mode::Walking || a.mode_ == NavAgent::Mode::NoPath;
        if (settled && !a.repathRequested_ && Vec3::DistanceXZ(dest, a.requested_) <= kRetargetTolerance) return;
        Request(a, g, ag, dest);
    }

    void Request(NavAgent& a, NavGraph& g, dtCrowdAgent& ag, const Vector3& dest) {
        dtPolyRef ref = 0;
        float at[3];
        if (!Nearest(g, dest, kTargetSearch, ref, at)) {
            if (a.mode_ != NavAgent::Mode::NoPath) Stand(a, NavAgent::Mode::NoPath);
            a.requested_ = dest;
            a.repathRequested_ = false;
            return;
        }
        const bool force = a.repathRequested_ || a.mode_ != NavAgent::Mode::Walking;
        const bool near = Vec3::DistanceXZ(dest, a.fullRequest_) < kIncrementalRange;
        if (!force && near && ag.targetState == DT_CROWDAGENT_TARGET_VALID && !ag.partial &&
            ag.corridor.getPathCount() > 0 && ag.corridor.getLastPoly() == ag.targetRef) {
            ag.corridor.moveTargetPosition(at, g.query(), crowd->getFilter(0));
            dtVcopy(ag.targetPos, ag.corridor.getTarget());
            ag.targetRef = ag.corridor.getLastPoly();
            if (dtVdist2DSqr(ag.corridor.getTarget(), at) < 1e-4f) {
                a.requested_ = dest;
                return;
            }
        }
        if (!force && near && clock - a.fullRequestAt_ < kRepathInterval) return;
        crowd->requestMoveTarget(a.crowdIndex_, ref, at);
        ++counters.requests;
        a.mode_ = NavAgent::Mode::Walking;
        a.requested_ = a.fullRequest_ = dest;
        a.fullRequestAt_ = clock;
        a.repathRequested_ = false;
    }

    void SetParkedActive(bool active) {
        if (parkedCount == 0 || !crowd) return;
        for (auto& ref : agents)
            if (NavAgent* a = ref.get(); a && a->parked_) a->crowdAgent_->active = active;
    }

    // Standing with a zero velocity request, at rest, after at least one step since it stopped walking.
    static bool Still(const NavAgent& a, const dtCrowdAgent& ag) {
        const float* pos = ag.corridor.getPos();
        return !a.paramsChanged_ && ag.state == DT_CROWDAGENT_STATE_WALKING &&
               ag.targetState == DT_CROWDAGENT_TARGET_VELOCITY && ag.targetPos[0] == 0.0f &&
               ag.targetPos[1] == 0.0f && ag.targetPos[2] == 0.0f && ag.vel[0] == 0.0f && ag.vel[1] == 0.0f &&
               ag.vel[2] == 0.0f && ag.corridor.getPathCount() == 1 && pos[0] == ag.npos[0] &&
               pos[1] == ag.npos[1] && pos[2] == ag.npos[2] &&
               // The step would not renew the local walls around it either.
               ag.boundary.getCenter()[0] != FLT_MAX &&
               dtVdist2DSqr(ag.npos, ag.boundary.getCenter()) <= dtSqr(ag.params.collisionQueryRange * 0.25f);
    }

    // The step moves a standing agent along the ground from where it is to where it is: true when that
    // was seen to leave it exactly in place on the same polygon, with its walls still valid.
    bool StaysPut(NavAgent& a, dtCrowdAgent& ag, NavGraph& g) {
        const dtPolyRef ref = ag.corridor.getFirstPoly();
        if (a.stayRef_ == ref && std::memcmp(a.stayAt_, ag.npos, sizeof a.stayAt_) == 0) return a.stayOk_;
        a.stayRef_ = ref;
        std::memcpy(a.stayAt_, ag.npos, sizeof a.stayAt_);
        const dtNavMeshQuery* q = crowd->getNavMeshQuery();
        const dtQueryFilter* filter = crowd->getFilter(ag.params.queryFilterType);
        float result[3];
        dtPolyRef visited[16];
        int nvisited = 0;
        bool ok = dtStatusSucceed(q->moveAlongSurface(ref, ag.corridor.getPos(), ag.npos, filter, result, visited,
                                                      &nvisited, 16)) &&
                  nvisited == 1 && visited[0] == ref;
        if (ok) {
            float h = ag.corridor.getPos()[1];
            q->getPolyHeight(ref, result, &h);
            result[1] = h;
            ok = std::memcmp(result, ag.npos, sizeof result) == 0 && ag.boundary.isValid(g.query(), filter);
        }
        a.stayOk_ = ok;
        return ok;
    }

    int Root(int i) {
        while (slots[i].parent != i) i = slots[i].parent = slots[slots[i].parent].parent;
        return i;
    }

    static bool Overlap(const int a[4], const int b[4]) {
        return a[0] <= b[2] && b[0] <= a[2] && a[1] <= b[3] && b[1] <= a[3];
    }

    // What the crowd's neighbour search around `p` finds of `o`.
    static bool Sees(const dtCrowdAgent& p, const dtCrowdAgent& o) {
        float diff[3];
        dtVsub(diff, p.npos, o.npos);
        if (std::fabs(diff[1]) >= (p.params.height + o.params.height) / 2.0f) return false;
        diff[1] = 0;
        return dtVlenSqr(diff) <= dtSqr(p.params.collisionQueryRange);
    }

    // Close enough for the crowd to push the two apart.
    static bool Touch(const dtCrowdAgent& p, const dtCrowdAgent& o) {
        float diff[3];
        dtVsub(diff, p.npos, o.npos);
        diff[1] = 0;
        return dtVlenSqr(diff) <= dtSqr(p.params.radius + o.params.radius);
    }

    // The crowd grid's cell of a coordinate: floor, without the library call.
    static int Cell(float x) {
        const int i = static_cast<int>(x);
        return static_cast<float>(i) > x ? i - 1 : i;
    }

    static void Cells(const float* p, float half, float inv, int out[4]) {
        out[0] = Cell((p[0] - half) * inv);
        out[1] = Cell((p[2] - half) * inv);
        out[2] = Cell((p[0] + half) * inv);
        out[3] = Cell((p[2] + half) * inv);
    }

    // Before each crowd step: brings back the parked groups that may no longer park and, every few steps,
    // looks for groups that may (a group parked a few steps late loses nothing but the saving).
    void Park(NavGraph& g, const std::vector<Ref<NavAgent>>& current) {
        slots.clear();
        const bool look = parking && (lookNow || ++sinceLook >= kLookEvery);
        if (!look && parkedCount == 0) return;
        if (look) {
            sinceLook = 0;
            lookNow = false;
        }
        bool any = false;
        for (const auto& ref : current) {
            NavAgent* a = ref.get();
            if (!a || !a->registered_ || a->crowdIndex_ < 0) continue;
            dtCrowdAgent* ag = a->crowdAgent_;
            const bool still = (look || a->parked_) && parking && Still(*a, *ag);
            any = any || still || a->parked_;
            slots.push_back(Slot{a, ag, {}, {}, static_cast<int>(slots.size()), 0, still, still});
        }
        if (!any) return;
        const int n = static_cast<int>(slots.size());
        const float inv = 1.0f / crowd->getGrid()->getCellSize();
        int lo[2] = {INT_MAX, INT_MAX}, hi[2] = {INT_MIN, INT_MIN};
        for (Slot& s : slots) {
            Cells(s.ag->npos, s.ag->params.radius, inv, s.item);
            Cells(s.ag->npos, s.ag->params.collisionQueryRange, inv, s.query);
            for (int k = 0; k < 2; ++k) {
                lo[k] = std::min(lo[k], s.query[k]);
                hi[k] = std::max(hi[k], s.query[k + 2]);
            }
        }
        // Along the axis the agents spread over most, every pair that could see each other overlaps.
        const int axis = hi[1] - lo[1] > hi[0] - lo[0] ? 1 : 0;
        int widest = 0;
        for (const Slot& sl : slots) widest = std::max(widest, sl.query[axis + 2] - sl.query[axis]);
        // Agents move little from one step to the next: last step's order, sorted by insertion, is cheap.
        if (static_cast<int>(order.size()) != n || orderAxis != axis) {
            order.resize(n);
            for (int i = 0; i < n; ++i) order[i] = i;
            orderAxis = axis;
        }
        for (int k = 1; k < n; ++k) {
            const int v = order[k];
            const int key = slots[v].query[axis];
            int at = k;
            while (at > 0 && slots[order[at - 1]].query[axis] > key) {
                order[at] = order[at - 1];
                --at;
            }
            order[at] = v;
        }
        capSafe = n <= kMaxParkedGroup || MostMet(axis) <= kMaxParkedGroup;
        if (look) Look(g, axis, widest);
        else Check(axis, widest);
    }

    // At most how many agents, itself included, the crowd's neighbour search of any one agent meets in the
    // cells it reads: counted along one axis, which can only count more.
    int MostMet(int axis) {
        const size_t n = slots.size();
        bool same = metAxis == axis && metCells.size() == 4 * n;
        for (size_t i = 0; same && i < n; ++i) {
            const Slot& sl = slots[i];
            const int* at = &metCells[4 * i];
            same = at[0] == sl.item[axis] && at[1] == sl.item[axis + 2] && at[2] == sl.query[axis] &&
                   at[3] == sl.query[axis + 2];
        }
        if (same) return metMost;
        metCells.resize(4 * n);
        for (size_t i = 0; i < n; ++i) {
            const Slot& sl = slots[i];
            int* at = &metCells[4 * i];
            at[0] = sl.item[axis];
            at[1] = sl.item[axis + 2];
            at[2] = sl.query[axis];
            at[3] = sl.query[axis + 2];
        }
        metAxis = axis;
        starts.clear();
        ends.clear();
        for (const Slot& sl : slots) {
            starts.push_back(sl.item[axis]);
            ends.push_back(sl.item[axis + 2]);
        }
        std::sort(starts.begin(), starts.end());
        std::sort(ends.begin(), ends.end());
        long most = 0;
        for (const Slot& sl : slots) {
            const auto first = std::upper_bound(starts.begin(), starts.end(), sl.query[axis + 2]) - starts.begin();
            const auto gone = std::lower_bound(ends.begin(), ends.end(), sl.query[axis]) - ends.begin();
            most = std::max<long>(most, first - gone);
        }
        metMost = static_cast<int>(most);
        return metMost;
    }

    // Whether the crowd's step could give either of the two a different outcome with the other out of it.
    // The neighbour search keeps the first few agents filed in the cells it reads: while no search can fill
    // its buffer, only who is in range counts; otherwise, who is filed in the cells read.
    bool Related(const Slot& a, const Slot& b) const {
        if (capSafe) return Sees(*a.ag, *b.ag) || Sees(*b.ag, *a.ag);
        return Overlap(a.item, b.query) || Overlap(b.item, a.query);
    }

    // Calls `visit(j)` for every agent whose cells could meet those of the agent at order[oi], but itself;
    // stops when it returns false.
    // `moversOnly` passes over the parked, who cannot change anything for a parked agent.
    template <bool moversOnly = false, class F>
    void Around(int oi, int axis, int widest, F&& visit) {
        const Slot& si = slots[order[oi]];
        const int from = si.query[axis] - widest;
        const int n = static_cast<int>(order.size());
        int oj = oi;
        while (oj > 0 && slots[order[oj - 1]].query[axis] >= from) --oj;
        for (; oj < n && slots[order[oj]].query[axis] <= si.query[axis + 2]; ++oj) {
            const int j = order[oj];
            if (oj == oi) continue;
            if (moversOnly && slots[j].agent->parked_) continue;
            if (!Related(si, slots[j])) continue;
            if (!visit(oj)) return;
        }
    }

    // The parked groups stay as they are while each member is still and nobody else is in reach of any.
    void Check(int axis, int widest) {
        const int n = static_cast<int>(order.size());
        bool broken = false;
        for (int oi = 0; oi < n; ++oi) {
            Slot& si = slots[order[oi]];
            if (!si.agent->parked_) continue;
            bool keep = si.still;
            if (keep)
                Around<true>(oi, axis, widest, [&](int) {
                    keep = false;
                    return false;
                });
            if (!keep) {
                si.ok = false;
                broken = true;
            }
        }
        if (!broken) return;
        for (const Slot& s : slots)
            if (s.agent->parked_ && !s.ok) brokenGroups.push_back(s.agent->parkGroup_);
        for (Slot& s : slots)
            if (s.agent->parked_ &&
                std::find(brokenGroups.begin(), brokenGroups.end(), s.agent->parkGroup_) != brokenGroups.end())
                Unpark(s);
        brokenGroups.clear();
    }

    void Unpark(Slot& s) {
        s.agent->parked_ = false;
        s.ag->active = true;
        --parkedCount;
    }

    // Groups still agents that could see each other; a group parks when none of it is in reach of anyone
    // else, none of it touches another, none would change its crowding and the ground step leaves each put.
    void Look(NavGraph& g, int axis, int widest) {
        const int n = static_cast<int>(order.size());
        for (int oi = 0; oi < n; ++oi) {
            const int i = order[oi];
            Slot& si = slots[i];
            if (!si.still) continue;
            Around(oi, axis, widest, [&](int oj) {
                const int j = order[oj];
                Slot& sj = slots[j];
                if (!sj.still) {
                    si.ok = false; // someone who moves is in reach
                    return true;
                }
                if (oj < oi) return true; // each pair of still agents once
                const int ri = Root(i), rj = Root(j);
                if (ri != rj) slots[std::max(ri, rj)].parent = std::min(ri, rj);
                if (Sees(*si.ag, *sj.ag)) ++si.neighbours;
                if (Sees(*sj.ag, *si.ag)) ++sj.neighbours;
                if (Touch(*si.ag, *sj.ag)) si.ok = false; // they push each other apart
                return true;
            });
        }
        groupSize.assign(n, 0);
        for (int i = 0; i < n; ++i) {
            Slot& s = slots[i];
            if (!s.still) continue;
            const int r = Root(i);
            ++groupSize[r];
            const int seen = std::min(s.neighbours, DT_CROWDAGENT_MAX_NEIGHBOURS);
            const bool flips = s.agent->crowded_ ? seen <= kUncrowdedNeighbours : seen >= DT_CROWDAGENT_MAX_NEIGHBOURS;
            if (!s.ok || flips) slots[r].ok = false;
        }
        for (int i = 0; i < n; ++i)
            if (slots[i].still && groupSize[i] > kMaxParkedGroup) slots[i].ok = false;
        for (int i = 0; i < n; ++i) {
            Slot& s = slots[i];
            if (!s.still) continue;
            Slot& root = slots[Root(i)];
            if (root.ok && !StaysPut(*s.agent, *s.ag, g)) root.ok = false;
        }
        for (int i = 0; i < n; ++i) {
            Slot& s = slots[i];
            const int r = Root(i);
            const bool park = s.still && slots[r].ok;
            if (park && !s.agent->parked_) {
                s.agent->parked_ = true;
                s.ag->active = false;
                ++parkedCount;
            } else if (!park && s.agent->parked_) {
                Unpark(s);
            }
            if (park) {
                s.agent->parkedNeighbours_ = std::min(s.neighbours, DT_CROWDAGENT_MAX_NEIGHBOURS);
                s.agent->parkGroup_ = r;
            }
        }
    }

    // Before each crowd step: what the step does for each agent on its way. Sampling is left out for an agent
    // below the top quality whose last step met nobody and no wall (a boundary never gathered counts as near). The shortcut is left
    // out for a corridor of fewer than three polygons, which has none it could skip, unless the step may give
    // the agent a new path first (a request or replan under way, a partial path).
    void Tune(const std::vector<Ref<NavAgent>>& current) {
        sampling = 0;
        for (const auto& ref : current) {
            NavAgent* a = ref.get();
            if (!a || !a->registered_ || a->crowdIndex_ < 0 || a->parked_) continue;
            dtCrowdAgent& ag = *a->crowdAgent_;
            unsigned char flags = ag.params.updateFlags;
            if (a->appliedAvoidance_ && Samples(a->appliedQuality_)) {
                // The fighters' quality steers exactly as it always has, alone or not.
                const bool alone = a->appliedQuality_ != ObstacleAvoidanceType::HighQualityObstacleAvoidance &&
                                   ag.nneis == 0 && ag.boundary.getSegmentCount() == 0 &&
                                   ag.boundary.getCenter()[0] != FLT_MAX;
                if (alone) {
                    flags &= static_cast<unsigned char>(~DT_CROWD_OBSTACLE_AVOIDANCE);
                } else {
                    flags |= DT_CROWD_OBSTACLE_AVOIDANCE;
                    ++sampling;
                }
            }
            const bool shortcut = ag.corridor.getPathCount() >= kShortcutPolys ||
                                  ag.targetState != DT_CROWDAGENT_TARGET_VALID || ag.targetReplan ||
                                  ag.corridor.getLastPoly() != ag.targetRef;
            if (shortcut) flags |= DT_CROWD_OPTIMIZE_VIS;
            else flags &= static_cast<unsigned char>(~DT_CROWD_OPTIMIZE_VIS);
            ag.params.updateFlags = flags;
        }
    }

    // After a crowd step: what the step would have done to the parked agents.
    void KeepParked(float dt) {
        if (parkedCount == 0) return;
        for (Slot& s : slots) {
            if (!s.agent->parked_) continue;
            dtCrowdAgent& ag = *s.ag;
            ag.targetReplanTime += dt;
            ag.nneis = s.agent->parkedNeighbours_;
            ag.desiredSpeed = 0.0f;
            dtVset(ag.dvel, 0, 0, 0);
            dtVset(ag.nvel, 0, 0, 0);
            dtVset(ag.disp, 0, 0, 0);
            ag.partial = false;
        }
    }

    void Finish(NavAgent& a, NavGraph& g, float dt) {
        dtCrowdAgent& ag = *a.crowdAgent_;
        if (a.mode_ == NavAgent::Mode::Held) {
            // Others were pushed off it; it was not pushed in return.
            if (dtVdist2DSqr(ag.npos, a.heldPos_) > 0.0f) {
                ag.corridor.movePosition(a.heldPos_, g.query(), crowd->getFilter(0));
                dtVcopy(ag.npos, ag.corridor.getPos());
            }
            Halt(ag);
            a.velocity_ = Vector3(0.0f);
            return;
        }
        Transform& t = a.transform();
        const Vector3 p(ag.npos[0], g.groundHeight(), ag.npos[2]);
        if (const Vector3 now = t.position(); now != p) {
            t.SetPosition(p);
            a.lastWritten_ = t.position();
        } else {
            a.lastWritten_ = now;
        }
        a.velocity_ = Vector3(ag.vel[0], 0.0f, ag.vel[2]);
        if (a.updateRotation && ag.vel[0] * ag.vel[0] + ag.vel[2] * ag.vel[2] > kTurnSpeedSquared) {
            const Quaternion want = Quat::LookRotation(Vector3(ag.vel[0], 0.0f, ag.vel[2]));
            t.SetRotation(Quat::RotateTowards(t.rotation(), want, a.rotationSpeed * dt));
        }
    }
};

NavSystem::NavSystem(World& world) : impl_(std::make_unique<Impl>(world)) {}
NavSystem::~NavSystem() = default;

NavGraph* NavSystem::graph() const { return impl_->Current(); }

void NavSystem::SetParking(bool on) { impl_->parking = on; }

int NavSystem::parkedAgentCount() const { return impl_->parkedCount; }

int NavSystem::samplingAgentCount() const { return impl_->sampling; }

int NavSystem::crowdAgentCount() const {
    int n = 0;
    for (auto& ref : impl_->agents)
        if (NavAgent* a = ref.get(); a && a->crowdIndex_ >= 0) ++n;
    return n;
}

void NavSystem::AddGraph(NavGraph& graph) {
    auto& graphs = impl_->graphs;
    graphs.erase(std::remove(graphs.begin(), graphs.end(), Ref<NavGraph>(graph)), graphs.end());
    graphs.emplace_back(graph);
}

void NavSystem::RemoveGraph(NavGraph& graph) {
    ReleaseGraph(graph);
    auto& graphs = impl_->graphs;
    graphs.erase(std::remove(graphs.begin(), graphs.end(), Ref<NavGraph>(graph)), graphs.end());
}

void NavSystem::ReleaseGraph(NavGraph& graph) {
    if (impl_->crowd && impl_->crowdGraph == &graph) impl_->DropCrowd();
}

void NavSystem::AddAgent(NavAgent& agent) {
    if (agent.registered_) return;
    agent.registered_ = true;
    agent.crowdIndex_ = -1;
    agent.crowdAgent_ = nullptr;
    agent.mode_ = NavAgent::Mode::None;
    agent.seatFailed_ = false;
    impl_->agents.emplace_back(agent);
}

void NavSystem::RemoveAgent(NavAgent& agent) {
    if (!agent.registered_) return;
    impl_->Unseat(agent);
    agent.registered_ = false;
    auto& agents = impl_->agents;
    agents.erase(std::remove(agents.begin(), agents.end(), Ref<NavAgent>(agent)), agents.end());
}

void NavSystem::Teleport(NavAgent& agent, const Vector3& position) {
    impl_->Unseat(agent);
    agent.transform().SetPosition(position);
    agent.seatFailed_ = false;
    agent.repathRequested_ = true;
}

void NavSystem::Statistics(std::vector<std::pair<std::string, double>>& out) const {
    const auto& c = impl_->counters;
    out.emplace_back("agents", c.agents);
    out.emplace_back("walking", c.walking);
    out.emplace_back("avoiding", c.avoiding);
    out.emplace_back("crowded", c.crowded);
    out.emplace_back("requests", c.requests);
    out.emplace_back("crowdSteps", c.substeps);
    out.emplace_back("parked", c.parked);
    out.emplace_back("sampling", c.sampling);
}

void NavSystem::Update(World&) {
    Impl& m = *impl_;
    m.counters = {};
    auto& agents = m.agents;
    agents.erase(std::remove_if(agents.begin(), agents.end(), [](const Ref<NavAgent>& a) { return !a; }),
                 agents.end());
    if (agents.empty()) return;

    NavGraph* g = m.Current();
    if (!g) {
        if (!m.warnedNoGraph)
            LogWarning("Navigation: the scene has no NavGraph; path-finding agents stay where they are");
        m.warnedNoGraph = true;
        if (m.crowd) m.DropCrowd();
        m.StillAll();
        return;
    }
    m.warnedNoGraph = false;
    if (!g->baked()) {
        if (m.crowd) m.DropCrowd();
        m.StillAll();
        return;
    }
    if (!m.EnsureCrowd(*g)) return;

    const float dt = Time::deltaTime;
    m.clock += dt;
    // Callbacks may not change the list, but keep the loop safe.
    std::vector<Ref<NavAgent>>& current = m.frameAgents;
    current.assign(agents.begin(), agents.end());
    for (const auto& ref : current) {
        NavAgent* a = ref.get();
        if (!a || !a->registered_) continue;
        if (a->gameObject().sleepingInHierarchy()) {
            // Out of the crowd as a disabled agent is; it is seated again where it stands once it wakes.
            if (a->crowdIndex_ >= 0) m.Unseat(*a);
            a->velocity_ = Vector3(0.0f);
            continue;
        }
        a->paramsChanged_ = false;
        const Transform* target = a->target.get();
        if (target) a->destination = target->position();
        const Vector3 p = a->transform().position();
        bool seated = false;
        if (a->crowdIndex_ < 0) {
            m.Seat(*a, *g, p);
            seated = true;
        } else if (Vec3::DistanceXZ(p, a->lastWritten_) > kTeleportTolerance) {
            m.Unseat(*a);
            m.Seat(*a, *g, p);
            seated = true;
        }
        if (a->crowdIndex_ < 0) {
            a->velocity_ = Vector3(0.0f);
            continue;
        }
        m.Steer(*a, *g, target != nullptr, p, seated);
        m.NoteCrowding(*a);
        m.SyncParams(*a);
        ++m.counters.agents;
        if (a->mode_ == NavAgent::Mode::Walking) ++m.counters.walking;
        if (a->appliedAvoidance_ && Samples(a->appliedQuality_)) ++m.counters.avoiding;
        if (a->crowded_) ++m.counters.crowded;
    }
    if (dt <= 0.0f) return;

    const int steps = std::clamp(static_cast<int>(std::ceil(dt / kMaxSubstep)), 1, kMaxSubsteps);
    for (int i = 0; i < steps; ++i) {
        m.Park(*g, current);
        m.Tune(current);
        m.crowd->update(dt / static_cast<float>(steps), nullptr);
        m.KeepParked(dt / static_cast<float>(steps));
    }
    m.counters.substeps = steps;
    m.counters.parked = m.parkedCount;
    m.counters.sampling = m.sampling;
    for (const auto& ref : current) {
        NavAgent* a = ref.get();
        if (a && a->registered_ && a->crowdIndex_ >= 0) m.Finish(*a, *g, dt);
    }
}

} // namespace chiefdom
