/*
 * Moves control between nested coroutine frames and the scheduler task they share. An awaited
 * routine inherits its parent's task and starts at once, and when it ends the parent continues
 * directly. A wait records on the task which frame to wake and on what terms; the scheduler's pass
 * reads that later to decide when to resume.
 */
#include "engine/time/Routine.h"

#include "engine/platform/Log.h"
#include "engine/time/RoutineScheduler.h"
#include "engine/time/Time.h"

#include <exception>

namespace chiefdom {

std::coroutine_handle<> Routine::promise_type::FinalAwaiter::await_suspend(
    std::coroutine_handle<promise_type> h) noexcept {
    promise_type& p = h.promise();
    if (p.continuation) return p.continuation;
    // Reached only by a frame that nobody awaits, so the chain has ended. The no-op handle gives
    // control back to whoever called resume().
    if (p.task) p.task->done = true;
    return std::noop_coroutine();
}

void Routine::promise_type::unhandled_exception() noexcept {
    try {
        throw;
    } catch (const std::exception& e) {
        LogError(std::string("Routine ended by an exception: ") + e.what());
    } catch (...) {
        LogError("Routine ended by an unknown exception");
    }
    if (task) task->done = true;
}

std::coroutine_handle<> Routine::await_suspend(Handle parent) noexcept {
    promise_type& child = handle_.promise();
    child.task = parent.promise().task;
    child.continuation = parent;
    if (child.task) child.task->resumePoint = handle_;
    return handle_;
}

namespace {
// Files the wait on the task the frame chain of `h` runs under, to resume at `h`; null (and nothing
// filed) for a routine that runs under no scheduler.
RoutineTask* FileWait(Routine::Handle h, RoutineTask::Wait wait) {
    RoutineTask* t = h.promise().task;
    if (!t) return nullptr;
    t->resumePoint = h;
    t->wait = wait;
    // ResumeAll passes over a task until frameCount exceeds this, so a wait set during a pass
    // cannot end in the same pass.
    t->waitFrame = Time::frameCount;
    return t;
}
} // namespace

void NextFrame::await_suspend(Routine::Handle h) const noexcept { FileWait(h, RoutineTask::Wait::Frame); }

void Seconds::await_suspend(Routine::Handle h) const noexcept {
    if (RoutineTask* t = FileWait(h, RoutineTask::Wait::Seconds))
        t->resumeAt = Time::time + static_cast<double>(seconds);
}

void CountFrameTimes::await_suspend(Routine::Handle h) const noexcept {
    if (RoutineTask* t = FileWait(h, RoutineTask::Wait::Count)) {
        // The task is reused from wait to wait, so the sum restarts here. With `seconds` 0.05 and
        // frames of 0.02 it runs 0.02, 0.04, 0.06 and the third frame resumes.
        t->counted = 0.0f;
        t->countTo = seconds;
    }
}

void SecondsRealtime::await_suspend(Routine::Handle h) const noexcept {
    if (RoutineTask* t = FileWait(h, RoutineTask::Wait::Realtime))
        t->resumeAt = Time::unscaledTime + static_cast<double>(seconds);
}

void WaitUntil::await_suspend(Routine::Handle h) const noexcept {
    if (RoutineTask* t = FileWait(h, RoutineTask::Wait::Until)) t->until = condition;
}

} // namespace chiefdom
