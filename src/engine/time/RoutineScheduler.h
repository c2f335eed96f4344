#pragma once
#include "engine/core/Ref.h"
#include "engine/time/Routine.h"

#include <memory>
#include <vector>

namespace chiefdom {

class Component;

struct RoutineTask {
    enum class Wait { None, Frame, Seconds, Realtime, Until, Count };

    std::uint32_t id = 0;
    Component* owner = nullptr;
    ObjectId ownerId;
    Routine::Handle root;
    std::coroutine_handle<> resumePoint; // innermost suspended frame of the chain
    Wait wait = Wait::None;
    long waitFrame = 0;
    double resumeAt = 0.0;
    float counted = 0.0f, countTo = 0.0f; // CountFrameTimes: the frame times summed so far, and the bound
    std::function<bool()> until;
    bool running = false;
    bool cancelled = false;
    bool done = false;
};

// Owns the world's running routines and resumes them once a frame, in the order they started. A routine
// whose owner sleeps is not resumed, and its wait does not count the frames it sleeps through.
class RoutineScheduler {
public:
    ~RoutineScheduler();

    RoutineHandle Start(Component& owner, Routine routine);
    void Stop(RoutineHandle handle);
    void StopAll(const Component& owner);
    bool IsRunning(RoutineHandle handle) const;
    size_t count() const;

    void ResumeAll();
    void Clear();

private:
    void Resume(RoutineTask& task);
    void Finish(RoutineTask& task);
    void Compact();

    std::vector<std::unique_ptr<RoutineTask>> tasks_;
    std::uint32_t nextId_ = 1;
    bool dirty_ = false;
};

} // namespace chiefdom
