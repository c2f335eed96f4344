#include "engine/nav/NavSystem.h"

#include "engine/nav/NavAgent.h"
#include "engine/nav/NavGraph.h"
#include "engine/platform/Log.h"
#include "engine/time/Time.h"

#include <DetourCommon.h>
#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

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

void Halt(dtCrowdAgent& ag) {
    dtVset(ag.vel, 0, 0, 0);
    dtVset(ag.nvel, 0, 0, 0);
    dtVset(ag.dvel, 0, 0, 0);
}

} // namespace

struct NavSystem::Impl {
    explicit Impl(World& w) : world(w) {}
    ~Impl() { dtFreeCrowd(crowd); }
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    World& world;
    std::vector<Ref<NavGraph>> graphs;
    std::vector<Ref<NavAgent>> agents;
    dtCrowd* crowd = nullptr;
    Ref<NavGraph> crowdGraph;
    int crowdVersion = -1;
    int capacity = 0;
    float maxRadius = 0.0f;
    double clock = 0.0;
    bool warnedNoGraph = false;
    struct Counters {
        int agents = 0, walking = 0, avoiding = 0, crowded = 0, requests = 0, substeps = 0;
    } counters;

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
                a->mode_ = NavAgent::Mode::None;
            }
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
        // A little cheaper than the library's default sampling, which is plenty for crews and warriors. (A
        // coarser pattern for crowds let a hundred agents through a gap much more slowly.)
        dtObstacleAvoidanceParams avoid = *crowd->getObstacleAvoidanceParams(0);
        avoid.adaptiveDivs = 5;
        avoid.adaptiveRings = 2;
        avoid.adaptiveDepth = 2;
        crowd->setObstacleAvoidanceParams(0, &avoid);
        crowdGraph = &g;
        crowdVersion = g.version();
        return true;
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
        if (Avoids(a)) p.updateFlags |= DT_CROWD_OBSTACLE_AVOIDANCE;
        p.obstacleAvoidanceType = 0;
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
    }

    // An agent with as many neighbours as the crowd tracks counts as in a crowd until few are left.
    void NoteCrowding(NavAgent& a) {
        const dtCrowdAgent* ag = crowd->getAgent(a.crowdIndex_);
        if (!ag) return;
        if (!a.crowded_ && ag->nneis >= DT_CROWDAGENT_MAX_NEIGHBOURS) a.crowded_ = true;
        else if (a.crowded_ && ag->nneis <= kUncrowdedNeighbours) a.crowded_ = false;
    }

    void SyncParams(NavAgent& a) {
        if (a.appliedSpeed_ == a.maxSpeed && a.appliedAccel_ == a.acceleration && a.appliedRadius_ == a.radius &&
            a.appliedHeight_ == a.height && a.appliedAvoidance_ == Avoids(a) && a.appliedCrowded_ == a.crowded_)
            return;
        const dtCrowdAgentParams p = Params(a);
        crowd->updateAgentParameters(a.crowdIndex_, &p);
        NoteParams(a);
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
        const int idx = crowd->addAgent(at, &params);
        if (idx < 0) {
            LogError(fmt::format("NavAgent \"{}\": the crowd refused the agent", a.gameObject().name));
            return;
        }
        a.crowdIndex_ = idx;
        a.mode_ = NavAgent::Mode::None;
        a.seatFailed_ = false;
        NoteParams(a);
        Transform& t = a.transform();
        const Vector3 seated(at[0], g.groundHeight(), at[2]);
        if (t.position() != seated) t.SetPosition(seated);
        a.lastWritten_ = t.position();
    }

    void Unseat(NavAgent& a) {
        if (crowd && a.crowdIndex_ >= 0) crowd->removeAgent(a.crowdIndex_);
        a.crowdIndex_ = -1;
        a.mode_ = NavAgent::Mode::None;
    }

    void Stand(NavAgent& a, NavAgent::Mode mode) {
        const float zero[3] = {0, 0, 0};
        crowd->requestMoveVelocity(a.crowdIndex_, zero);
        a.mode_ = mode;
    }

    void Steer(NavAgent& a, NavGraph& g) {
        dtCrowdAgent& ag = *crowd->getEditableAgent(a.crowdIndex_);
        if (!a.canMove) {
            if (a.mode_ != NavAgent::Mode::Held) Stand(a, NavAgent::Mode::Held);
            Halt(ag);
            dtVcopy(a.heldPos_, ag.npos);
            return;
        }
        if (a.isStopped || !a.hasDestination()) {
            if (a.mode_ != NavAgent::Mode::Braking) Stand(a, NavAgent::Mode::Braking);
            return;
        }
        const Vector3 dest = a.currentDestination();
        if (Vec3::DistanceXZ(a.transform().position(), dest) <= a.endReachedDistance) {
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

    void Finish(NavAgent& a, NavGraph& g, float dt) {
        dtCrowdAgent& ag = *crowd->getEditableAgent(a.crowdIndex_);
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
        if (t.position() != p) t.SetPosition(p);
        a.lastWritten_ = t.position();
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
    const std::vector<Ref<NavAgent>> current = agents; // callbacks may not, but keep the loop safe
    for (const auto& ref : current) {
        NavAgent* a = ref.get();
        if (!a || !a->registered_) continue;
        if (const Transform* t = a->target.get()) a->destination = t->position();
        const Vector3 p = a->transform().position();
        if (a->crowdIndex_ < 0) {
            m.Seat(*a, *g, p);
        } else if (Vec3::DistanceXZ(p, a->lastWritten_) > kTeleportTolerance) {
            m.Unseat(*a);
            m.Seat(*a, *g, p);
        }
        if (a->crowdIndex_ < 0) {
            a->velocity_ = Vector3(0.0f);
            continue;
        }
        m.Steer(*a, *g);
        m.NoteCrowding(*a);
        m.SyncParams(*a);
        ++m.counters.agents;
        if (a->mode_ == NavAgent::Mode::Walking) ++m.counters.walking;
        if (a->appliedAvoidance_) ++m.counters.avoiding;
        if (a->crowded_) ++m.counters.crowded;
    }
    if (dt <= 0.0f) return;

    const int steps = std::clamp(static_cast<int>(std::ceil(dt / kMaxSubstep)), 1, kMaxSubsteps);
    for (int i = 0; i < steps; ++i) m.crowd->update(dt / static_cast<float>(steps), nullptr);
    m.counters.substeps = steps;
    for (const auto& ref : current) {
        NavAgent* a = ref.get();
        if (a && a->registered_ && a->crowdIndex_ >= 0) m.Finish(*a, *g, dt);
    }
}

} // namespace chiefdom
