#include "engine/time/RoutineScheduler.h"

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/platform/Log.h"
#include "engine/time/Time.h"

#include <algorithm>

namespace chiefdom {

namespace {
// Sums of 1/60 s frames drift below a wait's end by a few ulps; do not lose a frame to that.
constexpr double kTimeSlack = 1e-6;
} // namespace

RoutineScheduler::~RoutineScheduler() { Clear(); }

RoutineHandle RoutineScheduler::Start(Component& owner, Routine routine) {
    if (!routine.valid()) return {};
    if (!owner.gameObject().activeInHierarchy()) {
        LogWarning("Routine couldn't be started because the game object '" + owner.gameObject().name +
                   "' is inactive");
        return {};
    }
    auto task = std::make_unique<RoutineTask>();
    task->id = nextId_++;
    if (nextId_ == 0) nextId_ = 1;
    task->owner = &owner;
    task->ownerId = owner.id();
    task->root = routine.release();
    task->root.promise().task = task.get();
    task->resumePoint = task->root;
    RoutineTask& t = *task;
    tasks_.push_back(std::move(task));
    RoutineHandle handle{t.id};
    // Like the engine's coroutines, a routine runs up to its first wait at once.
    Resume(t);
    return handle;
}

void RoutineScheduler::Resume(RoutineTask& t) {
    t.wait = RoutineTask::Wait::None;
    t.until = nullptr;
    t.running = true;
    t.resumePoint.resume();
    t.running = false;
    if (t.done || t.cancelled) Finish(t);
}

void RoutineScheduler::Finish(RoutineTask& t) {
    if (t.root) {
        t.root.destroy();
        t.root = {};
    }
    t.done = true;
    t.owner = nullptr;
    dirty_ = true;
}

void RoutineScheduler::Stop(RoutineHandle handle) {
    if (!handle) return;
    for (auto& t : tasks_) {
        if (t->id != handle.id || t->done) continue;
        if (t->running) t->cancelled = true; // destroyed once it suspends
        else Finish(*t);
        return;
    }
}

void RoutineScheduler::StopAll(const Component& owner) {
    for (auto& t : tasks_) {
        if (t->owner != &owner || t->done) continue;
        if (t->running) t->cancelled = true;
        else Finish(*t);
    }
}

bool RoutineScheduler::IsRunning(RoutineHandle handle) const {
    if (!handle) return false;
    for (const auto& t : tasks_)
        if (t->id == handle.id) return !t->done && !t->cancelled;
    return false;
}

size_t RoutineScheduler::count() const {
    return static_cast<size_t>(std::count_if(tasks_.begin(), tasks_.end(),
                                             [](const auto& t) { return !t->done && !t->cancelled; }));
}

void RoutineScheduler::ResumeAll() {
    const size_t n = tasks_.size(); // routines started during this pass wait for the next
    for (size_t i = 0; i < n; ++i) {
        RoutineTask& t = *tasks_[i];
        if (t.done || t.cancelled || t.running) continue;
        if (!ResolveObject(t.ownerId)) {
            Finish(t);
            continue;
        }
        if (t.waitFrame >= Time::frameCount) continue; // never resume in the frame that set the wait
        if (t.owner->gameObject().sleepingInHierarchy()) {
            // Its clock stands still: the wait ends as much later as the owner sleeps.
            if (t.wait == RoutineTask::Wait::Seconds) t.resumeAt += Time::deltaTime;
            else if (t.wait == RoutineTask::Wait::Realtime) t.resumeAt += Time::unscaledDeltaTime;
            continue;
        }
        bool ready = false;
        switch (t.wait) {
        case RoutineTask::Wait::None:
        case RoutineTask::Wait::Frame: ready = true; break;
        case RoutineTask::Wait::Seconds: ready = Time::time + kTimeSlack >= t.resumeAt; break;
        case RoutineTask::Wait::Realtime: ready = Time::unscaledTime + kTimeSlack >= t.resumeAt; break;
        case RoutineTask::Wait::Until: ready = !t.until || t.until(); break;
        case RoutineTask::Wait::Count:
            // What the routine's own loop would add and compare, once a frame.
            t.counted += Time::deltaTime;
            ready = !(t.counted <= t.countTo);
            if (!ready) t.waitFrame = Time::frameCount;
            break;
        }
        if (ready) Resume(t);
    }
    if (dirty_) Compact();
}

void RoutineScheduler::Compact() {
    tasks_.erase(std::remove_if(tasks_.begin(), tasks_.end(),
                                [](const auto& t) { return t->done && !t->running; }),
                 tasks_.end());
    dirty_ = false;
}

void RoutineScheduler::Clear() {
    for (auto& t : tasks_)
        if (t->root && !t->running) t->root.destroy();
    tasks_.clear();
}

} // namespace chiefdom
