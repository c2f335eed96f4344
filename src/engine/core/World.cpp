/*
 * Owns the game objects and systems and drives them frame by frame. Registered components sit in
 * per-class lists, and while enabled and awake also in phase lists sorted by registration number.
 * Step runs fixed steps, pending starts, updates, routines, systems and late updates, then empties
 * the destroy queue. Callbacks may add, disable or destroy things in the middle of a pass, so
 * removals leave holes instead of shifting entries, and many loops hold Refs that are checked
 * before use. Compaction closes holes at the end of the frame.
 */
#include "engine/core/World.h"

#include "engine/platform/Log.h"
#include "engine/time/Time.h"

#include <algorithm>

namespace chiefdom {

namespace {
World* g_current = nullptr;

// Collects an object and its descendants in tree order.
void CollectTree(GameObject& root, std::vector<GameObject*>& out) {
    out.push_back(&root);
    for (Transform* c : root.transform().children()) CollectTree(c->gameObject(), out);
}
} // namespace

World::World() {
    // Worlds can nest: the newest becomes current and hands the role back when it is destroyed.
    // The clock is shared, so creating a world resets it for the others as well.
    previous_ = g_current;
    g_current = this;
    Time::Reset();
}

World::~World() {
    routines_.Clear();
    // Tear down with the usual callbacks so components can release what they hold in systems.
    for (int guard = 0; !roots_.empty() && guard < 8; ++guard) {
        // The copy is needed because DestroyTree edits roots_. Callbacks may create new roots, so
        // the pass repeats while there are some, up to eight times.
        auto roots = roots_;
        for (Transform* t : roots) DestroyTree(t->gameObject());
    }
    routines_.Clear();
    // Objects go before systems, so the systems still exist while the remaining objects are being
    // freed.
    objects_.clear();
    systemOrder_.clear();
    systems_.clear();
    if (g_current == this) g_current = previous_;
}

World* World::current() { return g_current; }
void World::SetCurrent(World* world) { g_current = world; }

GameObject& World::CreateGameObject(std::string name, Transform* parent, bool active) {
    auto obj = std::unique_ptr<GameObject>(new GameObject(*this, std::move(name)));
    GameObject& g = *obj;
    // The object remembers its place in objects_, which lets DestroyTree remove it without a
    // search.
    g.worldIndex_ = static_cast<long>(objects_.size());
    objects_.push_back(std::move(obj));
    // Gives the new transform a stamp later than those already handed out, so ChangedSince reports
    // it as changed.
    g.transform_->Touch();
    g.activeSelf_ = active;
    if (parent) {
        g.transform_->parent_ = parent;
        parent->children_.push_back(g.transform_);
        parent->gameObject().TouchStructure();
        g.activeInHierarchy_ = active && parent->gameObject().activeInHierarchy();
        // Sleep is inherited at birth, and the counter has to match the flag because DestroyTree
        // decrements it for sleeping objects.
        g.sleepingInHierarchy_ = parent->gameObject().sleepingInHierarchy();
        if (g.sleepingInHierarchy_) ++sleeping_;
    } else {
        roots_.push_back(g.transform_);
        g.activeInHierarchy_ = active;
    }
    return g;
}

void World::SetRoot(Transform& t, bool isRoot) {
    if (isRoot) {
        roots_.push_back(&t);
    } else {
        roots_.erase(std::remove(roots_.begin(), roots_.end(), &t), roots_.end());
    }
}

void World::RegisterComponent(Component& c) {
    // The number rises with each registration and fixes the order of calls within a phase,
    // whatever order components are enabled in.
    c.seq_ = nextSeq_++;
    const std::uint32_t k = c.classIndex_;
    if (byClass_.size() <= k) byClass_.resize(k + 1);
    ClassList& list = byClass_[k];
    c.classSlot_ = static_cast<long>(list.items.size());
    list.items.push_back(&c);
    ++list.live;
    ++componentCount_;
}

void World::UnregisterComponent(Component& c) {
    if (c.classSlot_ >= 0 && c.classIndex_ < byClass_.size()) {
        ClassList& list = byClass_[c.classIndex_];
        const auto slot = static_cast<size_t>(c.classSlot_);
        if (slot < list.items.size() && list.items[slot] == &c) {
            // The slot is emptied, not erased, so the classSlot_ of the components behind it stays
            // right until CompactComponents renumbers them.
            list.items[slot] = nullptr;
            --list.live;
            --componentCount_;
            classesWithHoles_.push_back(c.classIndex_);
        }
    }
    c.classSlot_ = -1;
    LeavePhases(c);
    // The start queue holds raw pointers, so a component must leave it before it is freed.
    pendingStart_.erase(std::remove(pendingStart_.begin(), pendingStart_.end(), &c), pendingStart_.end());
}

void World::JoinPhases(Component& c) {
    if (c.phases_ & kPhaseUpdate) ListInsert(phases_[kUpdateList], c);
    if (c.phases_ & kPhaseLateUpdate) ListInsert(phases_[kLateUpdateList], c);
    if (c.phases_ & kPhaseFixedUpdate) ListInsert(phases_[kFixedUpdateList], c);
}

void World::LeavePhases(Component& c) {
    if (c.phases_ & kPhaseUpdate) ListRemove(phases_[kUpdateList], c);
    if (c.phases_ & kPhaseLateUpdate) ListRemove(phases_[kLateUpdateList], c);
    if (c.phases_ & kPhaseFixedUpdate) ListRemove(phases_[kFixedUpdateList], c);
}

namespace {
template <class List>
auto SeqPosition(List& entries, std::uint64_t seq) {
    // Entries are sorted by seq, holes included, so a binary search finds either the component's
    // own entry or the place where it belongs.
    return std::lower_bound(entries.begin(), entries.end(), seq,
                            [](const auto& e, std::uint64_t s) { return e.seq < s; });
}
} // namespace

void World::ListInsert(PhaseList& list, Component& c) {
    auto it = SeqPosition(list.entries, c.seq_);
    if (it != list.entries.end() && it->seq == c.seq_) {
        // A component that was disabled and enabled again takes back its hole, which keeps its old
        // turn and shifts nothing.
        if (!it->c) {
            it->c = &c;
            --list.holes;
        }
        return;
    }
    // Taken before the insert, which invalidates the iterator. If a pass is at entry 5 and the new
    // one lands at 2, the cursor moves to 6; landing at 7, the new entry is still reached in the
    // same pass.
    const auto pos = static_cast<size_t>(it - list.entries.begin());
    list.entries.insert(it, PhaseEntry{&c, c.seq_});
    // Keep a running pass on the entry it is visiting.
    if (list.cursor != SIZE_MAX && pos <= list.cursor) ++list.cursor;
}

void World::ListRemove(PhaseList& list, Component& c) {
    auto it = SeqPosition(list.entries, c.seq_);
    if (it != list.entries.end() && it->seq == c.seq_ && it->c == &c) {
        // The seq stays behind as a marker, so the order holds and a running pass keeps its
        // position.
        it->c = nullptr;
        ++list.holes;
    }
}

void World::CompactList(PhaseList& list) {
    // A cursor of SIZE_MAX means no pass is running. Erasing entries during a pass would make it
    // skip components.
    if (list.cursor != SIZE_MAX || list.holes == 0) return;
    std::erase_if(list.entries, [](const PhaseEntry& e) { return e.c == nullptr; });
    list.holes = 0;
}

template <class F>
void World::RunPhase(PhaseList& list, F&& call) {
    // Restoring this value at the end puts SIZE_MAX back after an outermost pass, which allows
    // inserts and compaction to treat the list as idle again.
    const size_t outer = list.cursor;
    // The size is read again at each step, because callbacks may insert entries.
    for (list.cursor = 0; list.cursor < list.entries.size(); ++list.cursor) {
        Component* c = list.entries[list.cursor].c;
        // A component enabled during a pass is listed at once but is not called before its Start
        // has run.
        if (c && c->started_ && c->isActiveAndEnabled()) {
            ++stats_.updates;
            call(*c);
        }
    }
    // Counts holes too, so comparing it with updates shows how many entries were looked at without
    // a call.
    stats_.listed += list.entries.size();
    list.cursor = outer;
}

void World::DeliverEnable(Component& c) {
    if (c.enableDelivered_) return;
    // Set before the callback, so enabling again from inside OnEnable does not deliver it twice.
    c.enableDelivered_ = true;
    // A sleeping component still receives OnEnable but stays out of the phase lists until
    // RefreshSleep lets it in.
    if (!c.gameObject_->sleepingInHierarchy_) JoinPhases(c);
    c.OnEnable();
    // The two flags keep Start to one run and one place in the queue, however often the component
    // is switched off and on.
    if (!c.started_ && !c.pendingStart_) {
        c.pendingStart_ = true;
        pendingStart_.push_back(&c);
    }
}

void World::DeliverDisable(Component& c) {
    if (!c.enableDelivered_) return;
    c.enableDelivered_ = false;
    // Leaving first means a running pass no longer reaches this component once OnDisable has
    // begun.
    LeavePhases(c);
    c.OnDisable();
}

void World::RefreshSleep(GameObject& root) {
    std::vector<GameObject*> tree;
    CollectTree(root, tree);
    for (GameObject* g : tree) {
        // Tree order visits parents first, so the parent's flag is already up to date here.
        const GameObject* p = g->Parent();
        const bool now = g->sleepingSelf_ || (p && p->sleepingInHierarchy_);
        if (now == g->sleepingInHierarchy_) continue;
        g->sleepingInHierarchy_ = now;
        if (now) ++sleeping_;
        else --sleeping_;
        // Index 0 is skipped here and in the loops like it: it holds the transform, which takes no
        // part in these callbacks.
        for (size_t i = 1; i < g->components_.size(); ++i) {
            Component& c = *g->components_[i];
            if (!c.enableDelivered_) continue;
            if (now) {
                // Sleeping takes the component out of the passes without an OnDisable, so
                // enableDelivered_ stays true and waking sends no OnEnable.
                LeavePhases(c);
                continue;
            }
            JoinPhases(c);
            // RunStarts drops sleeping components from its queue, so a Start that is still owed is
            // queued again on waking.
            if (!c.started_ && !c.pendingStart_) {
                c.pendingStart_ = true;
                pendingStart_.push_back(&c);
            }
        }
    }
}

void World::ActivateTogether(const std::vector<GameObject*>& roots) {
    std::vector<GameObject*> changing;
    for (GameObject* g : roots) {
        if (g->activeSelf_) continue;
        g->activeSelf_ = true;
        const GameObject* p = g->Parent();
        // A root under an inactive parent only gets its own flag. The others are activated in one
        // call, so callbacks in one tree already see the other trees as active.
        if (!p || p->activeInHierarchy_) changing.push_back(g);
    }
    ActivateTrees(changing);
}

void World::ActivateTrees(const std::vector<GameObject*>& roots) {
    std::vector<GameObject*> tree;
    for (GameObject* root : roots) CollectTree(*root, tree);
    // Flags first, so callbacks see the whole subtree as active; then callbacks in tree order.
    std::vector<Ref<GameObject>> changed;
    for (GameObject* g : tree) {
        const GameObject* p = g->Parent();
        // Works from the top down, so an inactive object in the middle keeps everything below it
        // inactive.
        bool now = g->activeSelf_ && (p ? p->activeInHierarchy_ : true);
        if (now && !g->activeInHierarchy_) {
            g->activeInHierarchy_ = true;
            changed.emplace_back(g);
        }
    }
    for (auto& ref : changed) {
        GameObject* g = ref.get();
        // An earlier callback may have destroyed, queued or deactivated this object since the
        // flags were set.
        if (!g || !g->activeInHierarchy_ || g->destroyQueued_) continue;
        // Components added by these callbacks get their own calls from AddComponent.
        std::vector<Ref<Component>> comps;
        for (size_t i = 1; i < g->components_.size(); ++i) comps.emplace_back(g->components_[i].get());
        for (auto& cref : comps) {
            Component* c = cref.get();
            if (!ref) break; // a callback destroyed the object itself
            if (!c || c->destroying_ || !g->activeInHierarchy_) continue;
            if (!c->awoken_) {
                // Awake runs once, on the first activation, even for a disabled component;
                // OnEnable also needs enabled_.
                c->awoken_ = true;
                c->Awake();
            }
            // Awake may have destroyed or switched off the component or its object, so everything
            // is checked again.
            if (ref && cref && c->enabled_ && g->activeInHierarchy_) DeliverEnable(*c);
        }
    }
}

void World::DeactivateTree(GameObject& root) {
    std::vector<GameObject*> tree;
    CollectTree(root, tree);
    std::vector<Ref<GameObject>> changed;
    for (GameObject* g : tree) {
        if (g->activeInHierarchy_) {
            // As in activation, all flags change before the first callback, so OnDisable sees the
            // whole subtree as inactive.
            g->activeInHierarchy_ = false;
            changed.emplace_back(g);
        }
    }
    for (auto& ref : changed) {
        GameObject* g = ref.get();
        if (!g) continue;
        std::vector<Ref<Component>> comps;
        // OnDisable may add or remove components, so the loop walks a list of Refs and skips those
        // that have died.
        for (size_t i = 1; i < g->components_.size(); ++i) comps.emplace_back(g->components_[i].get());
        for (auto& cref : comps) {
            Component* c = cref.get();
            if (!c) continue;
            routines_.StopAll(*c);
            DeliverDisable(*c);
        }
    }
}

void World::Destroy(GameObject& object, float delay) {
    if (object.destroyQueued_) return;
    // Only a destroy without delay marks the object, so a delayed one can still be destroyed
    // earlier by a second call.
    if (delay <= 0.0f) object.destroyQueued_ = true;
    // The due time is in scaled game time, so a timeScale of 0 holds it back. Even with no delay
    // the object lives until ProcessDestroyQueue runs.
    destroyQueue_.push_back({Ref<Object>(&object), true, Time::time + std::max(0.0f, delay)});
}

void World::Destroy(Component& component, float delay) {
    if (component.classIndex_ == detail::ClassIndex<Transform>()) {
        LogError("Destroying the transform component is not allowed; destroy the game object '" +
                 component.gameObject().name + "' instead");
        return;
    }
    destroyQueue_.push_back({Ref<Object>(&component), false, Time::time + std::max(0.0f, delay)});
}

void World::DestroyImmediate(GameObject& object) { DestroyTree(object); }

void World::DestroyImmediate(Component& component) {
    if (component.classIndex_ == detail::ClassIndex<Transform>()) {
        LogError("Destroying the transform component is not allowed; destroy the game object '" +
                 component.gameObject().name + "' instead");
        return;
    }
    // Stops a second entry when OnDisable or OnDestroy asks for the same component to be destroyed
    // again.
    if (component.destroying_) return;
    component.destroying_ = true;
    routines_.StopAll(component);
    DeliverDisable(component);
    if (component.awoken_) component.OnDestroy();
    // The callbacks may have started new routines on the component, so they are stopped a second
    // time.
    routines_.StopAll(component);
    UnregisterComponent(component);
    // The owner is fetched before the erase, after which the component must not be touched.
    GameObject& g = component.gameObject();
    auto& list = g.components_;
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& p) { return p.get() == &component; });
    if (it != list.end()) {
        list.erase(it);
        g.TouchHierarchy();
    }
}

// Works in separate passes over the whole tree: disable, OnDestroy, unregister, unlink and free.
// Callbacks therefore run while the other objects of the tree still exist, unless a callback
// destroyed them itself. Refs carry the list from pass to pass for that reason.
void World::DestroyTree(GameObject& object) {
    std::vector<GameObject*> tree;
    CollectTree(object, tree);
    std::vector<Ref<GameObject>> refs;
    for (GameObject* g : tree) {
        if (g->worldIndex_ < 0) continue; // already on its way out
        g->destroyQueued_ = true;
        refs.emplace_back(g);
    }
    if (refs.empty()) return;
    // Disable callbacks, then destroy callbacks, each in tree order.
    for (auto& r : refs) {
        GameObject* g = r.get();
        if (!g) continue;
        g->activeInHierarchy_ = false;
        // Walks by index and reads the size each time, because a callback may add components to
        // this object.
        for (size_t i = 1; i < g->components_.size(); ++i) {
            Component* c = g->components_[i].get();
            routines_.StopAll(*c);
            DeliverDisable(*c);
        }
    }
    for (auto& r : refs) {
        GameObject* g = r.get();
        if (!g) continue;
        for (size_t i = 1; i < g->components_.size(); ++i) {
            Component* c = g->components_[i].get();
            if (c->destroying_) continue;
            // Set before the callback so that a nested DestroyImmediate returns at once. An
            // OnDestroy goes only to components that were awoken.
            c->destroying_ = true;
            if (c->awoken_) c->OnDestroy();
        }
    }
    for (auto& r : refs) {
        GameObject* g = r.get();
        if (!g) continue;
        for (size_t i = 1; i < g->components_.size(); ++i) {
            routines_.StopAll(*g->components_[i]);
            UnregisterComponent(*g->components_[i]);
        }
        // Systems hear about the object while it is still allocated, so they can drop what they
        // hold for it.
        for (size_t i = 0; i < systemOrder_.size(); ++i) systemOrder_[i]->OnObjectDestroyed(*g);
    }
    // Unlink the root, then free children before parents.
    GameObject* root = refs.front().get();
    if (root) {
        Transform& t = root->transform();
        if (t.parent_) {
            auto& sib = t.parent_->children_;
            sib.erase(std::remove(sib.begin(), sib.end(), &t), sib.end());
            t.parent_->gameObject().TouchStructure();
            // With the link already cut, the loop below does not look for this transform in its
            // old parent again.
            t.parent_ = nullptr;
        } else {
            SetRoot(t, false);
        }
    }
    // Reversed tree order reaches children before their parents, so each one can take itself out
    // of a parent that is still alive.
    for (auto it = refs.rbegin(); it != refs.rend(); ++it) {
        GameObject* g = it->get();
        if (!g) continue;
        // Objects parented here by the destroy callbacks themselves were not part of this tree: they
        // survive as roots.
        for (Transform* c : std::vector<Transform*>(g->transform_->children_)) {
            if (!c->gameObject().destroyQueued_) {
                c->parent_ = nullptr;
                SetRoot(*c, true);
                // The survivor has lost its parent, so its cached world pose and those below it no
                // longer hold.
                c->Touch();
                c->gameObject().TouchHierarchy();
            }
        }
        g->transform_->children_.clear();
        if (Transform* p = g->transform_->parent_) {
            auto& sib = p->children_;
            sib.erase(std::remove(sib.begin(), sib.end(), g->transform_), sib.end());
            g->transform_->parent_ = nullptr;
        }
        if (g->sleepingInHierarchy_) --sleeping_;
        long index = g->worldIndex_;
        // The negative index tells a nested DestroyTree that this object is already being removed.
        g->worldIndex_ = -1;
        if (index >= 0 && static_cast<size_t>(index) < objects_.size() && objects_[static_cast<size_t>(index)].get() == g) {
            std::unique_ptr<GameObject> owned = std::move(objects_[static_cast<size_t>(index)]);
            // Fills the gap with the last object instead of shifting: of five objects, removing
            // index 1 moves the one at 4 to 1 and updates its worldIndex_. The order of objects_
            // is therefore not creation order.
            if (static_cast<size_t>(index) != objects_.size() - 1) {
                objects_[static_cast<size_t>(index)] = std::move(objects_.back());
                objects_[static_cast<size_t>(index)]->worldIndex_ = index;
            }
            objects_.pop_back();
            // Freed last, when objects_ is consistent again, in case a destructor reaches back
            // into the world.
            owned.reset();
        }
    }
}

void World::ProcessDestroyQueue() {
    if (destroyQueue_.empty()) return;
    std::vector<PendingDestroy> due;
    std::vector<PendingDestroy> later;
    for (auto& p : destroyQueue_) (p.at <= Time::time + 1e-9 ? due : later).push_back(p);
    // The queue is replaced before anything is destroyed, so requests made by the callbacks wait
    // for the next call.
    destroyQueue_ = std::move(later);
    for (auto& p : due) {
        Object* o = p.target.get();
        // The target may have been queued twice or destroyed along with its parent.
        if (!o) continue;
        // The cast relies on isObject, which Destroy set according to the type it was given.
        if (p.isObject) DestroyTree(*static_cast<GameObject*>(o));
        else DestroyImmediate(*static_cast<Component*>(o));
    }
}

void World::RunFixedSteps() {
    fixedAccumulator_ += Time::deltaTime;
    const float dt = Time::fixedDeltaTime;
    if (dt <= 0.0f) return;
    const float savedDelta = Time::deltaTime;
    int steps = 0;
    // With a step of 0.02, a frame of 0.05 runs two steps and carries 0.01 over. The small slack
    // keeps rounding from putting off a step that is due.
    while (fixedAccumulator_ + 1e-7 >= dt && steps < 8) {
        fixedAccumulator_ -= dt;
        ++steps;
        Time::inFixedStep = true;
        // Code that reads deltaTime inside a fixed step sees the step length; the frame's own
        // value is put back after each step.
        Time::deltaTime = dt;
        ++stats_.fixedSteps;
        RunPhase(phases_[kFixedUpdateList], [](Component& c) { c.FixedUpdate(); });
        // Systems created during the pass (first use) join from the next frame.
        for (size_t i = 0, n = systemOrder_.size(); i < n; ++i) systemOrder_[i]->FixedStep(*this);
        Time::fixedTime += dt;
        Time::inFixedStep = false;
        Time::deltaTime = savedDelta;
    }
    if (steps == 8) fixedAccumulator_ = 0.0; // a long stall: drop the backlog rather than spiral
}

void World::RunStarts() {
    std::vector<Component*> batch;
    // Taking the whole queue first means that components enabled by a Start callback wait until
    // the next frame for theirs.
    batch.swap(pendingStart_);
    std::vector<Ref<Component>> refs(batch.begin(), batch.end());
    for (auto& r : refs) {
        Component* c = r.get();
        if (!c) continue;
        // Cleared even if the component is then skipped, so that enabling or waking it can queue
        // it again.
        c->pendingStart_ = false;
        // Asleep, it starts when it wakes (which queues it again).
        if (c->started_ || !c->isActiveAndEnabled() || c->gameObject().sleepingInHierarchy()) continue;
        c->started_ = true;
        c->Start();
    }
}

void World::CompactComponents() {
    // A class is listed once per removal, so it may come up repeatedly; later visits find no holes
    // and change nothing.
    for (std::uint32_t k : classesWithHoles_) {
        if (k >= byClass_.size()) continue;
        std::vector<Component*>& items = byClass_[k].items;
        size_t w = 0;
        for (size_t r = 0; r < items.size(); ++r) {
            if (!items[r]) continue;
            items[w] = items[r];
            // The slot has to follow the move, or UnregisterComponent would no longer find the
            // component in its list.
            items[w]->classSlot_ = static_cast<long>(w);
            ++w;
        }
        items.resize(w);
    }
    classesWithHoles_.clear();
    // A hole keeps a disabled component's place cheaply; many of them cost the passes a look each.
    for (PhaseList& list : phases_)
        if (list.holes * 4 > list.entries.size()) CompactList(list);
}

std::vector<std::pair<std::string, double>> World::Statistics() const {
    std::vector<std::pair<std::string, double>> out;
    out.emplace_back("world.objects", static_cast<double>(objects_.size()));
    out.emplace_back("world.components", static_cast<double>(componentCount_));
    out.emplace_back("world.updates", static_cast<double>(stats_.updates));
    out.emplace_back("world.listed", static_cast<double>(stats_.listed));
    out.emplace_back("world.fixedSteps", static_cast<double>(stats_.fixedSteps));
    out.emplace_back("world.sleeping", static_cast<double>(sleeping_));
    std::vector<std::pair<std::string, double>> mine;
    for (const WorldSystem* s : systemOrder_) {
        const char* name = s->StatisticsName();
        // A system without a name is left out; the others get their name as a prefix, such as
        // name.key.
        if (!name) continue;
        mine.clear();
        s->Statistics(mine);
        for (auto& [key, value] : mine) out.emplace_back(std::string(name) + "." + key, value);
    }
    return out;
}

void World::Step(float unscaledDelta) {
    // Callbacks may ask for the current world, so it is this one during the step and the earlier
    // one is put back afterwards.
    World* saved = g_current;
    g_current = this;
    ++Time::frameCount;
    Time::unscaledDeltaTime = unscaledDelta;
    // The cap applies before the scale: with a cap of 0.1, a frame of 0.5 at timeScale 2 advances
    // game time by 0.2. Unscaled time still advances by the full 0.5.
    Time::deltaTime = std::min(unscaledDelta, Time::maximumDeltaTime) * Time::timeScale;
    Time::time += Time::deltaTime;
    Time::unscaledTime += unscaledDelta;

    stats_ = {};
    if (onFrameStart) onFrameStart(*this);
    // Fixed steps come before starts, so a component first gets FixedUpdate in a frame after its
    // Start.
    RunFixedSteps();
    RunStarts();
    RunPhase(phases_[kUpdateList], [](Component& c) { c.Update(); });
    routines_.ResumeAll();
    // The count is fixed before the loop, so a system created during it is first updated in the
    // next frame.
    for (size_t i = 0, n = systemOrder_.size(); i < n; ++i) systemOrder_[i]->Update(*this);
    RunPhase(phases_[kLateUpdateList], [](Component& c) { c.LateUpdate(); });
    for (size_t i = 0, n = systemOrder_.size(); i < n; ++i) systemOrder_[i]->LateUpdate(*this);
    // Queued destruction comes after the passes, so an object destroyed in Update can still be
    // used for the rest of the frame.
    ProcessDestroyQueue();
    CompactComponents();
    g_current = saved ? saved : this;
}

void World::Run(float seconds, float frame) {
    // Measures unscaled time, so it ends even when the game is paused by timeScale. One second at
    // 0.25 per frame takes four steps. The frame length must be above zero, or the loop does not
    // end.
    double end = Time::unscaledTime + seconds - 1e-9;
    while (Time::unscaledTime < end) Step(frame);
}

GameObject* World::Find(std::string_view nameOrPath) const {
    if (nameOrPath.find('/') != std::string_view::npos) {
        GameObject* g = FindByPath(nameOrPath);
        // FindByPath also returns inactive objects, so they are filtered out here; an inactive
        // match gives null, not a search for another.
        return g && g->activeInHierarchy() ? g : nullptr;
    }
    GameObject* found = nullptr;
    for (Transform* r : roots_) {
        r->gameObject().VisitTree(false, [&](const GameObject& g) {
            if (g.name == nameOrPath) found = const_cast<GameObject*>(&g);
            return found == nullptr;
        });
        if (found) break;
    }
    return found;
}

GameObject* World::FindByPath(std::string_view path) const {
    if (!path.empty() && path.front() == '/') path.remove_prefix(1);
    size_t slash = path.find('/');
    std::string_view first = path.substr(0, slash);
    // For "/Root/Child" the first name is Root and the rest is Child.
    std::string_view rest = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    for (Transform* r : roots_) {
        if (r->gameObject().name != first) continue;
        if (rest.empty()) return &r->gameObject();
        // If this root lacks the rest of the path, the search goes on with later roots of the same
        // name.
        if (Transform* t = r->Find(rest)) return &t->gameObject();
    }
    return nullptr;
}

std::vector<GameObject*> World::FindGameObjectsWithTag(std::string_view tag) const {
    std::vector<GameObject*> out;
    for (Transform* r : roots_)
        r->gameObject().VisitTree(false, [&](const GameObject& g) {
            if (g.tag == tag) out.push_back(const_cast<GameObject*>(&g));
            return true;
        });
    return out;
}

void Destroy(GameObject* object, float delay) {
    // A null pointer is ignored, and the request goes to the object's own world, whichever one is
    // current.
    if (object) object->world().Destroy(*object, delay);
}
void Destroy(Component* component, float delay) {
    if (component) component->world().Destroy(*component, delay);
}
void DestroyImmediate(GameObject* object) {
    if (object) object->world().DestroyImmediate(*object);
}

} // namespace chiefdom
