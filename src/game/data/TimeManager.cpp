/*
 * Advances the game's clocks on each Update, then runs the registered per-frame actions, which are
 * kept with the numbers used to remove them.
 */
#include "game/data/TimeManager.h"

#include "engine/assets/Serialize.h"
#include "engine/time/Time.h"

#include <algorithm>

namespace chiefdom {

CHIEFDOM_COMPONENT(TimeManager);

int TimeManager::AddTimeControlAction(std::function<void()> callback) {
    const int id = nextActionId_++;
    timeControlList.push_back({id, std::move(callback)});
    return id;
}

void TimeManager::RemoveTimeControlAction(int action) {
    std::erase_if(timeControlList, [&](const TimeControl& t) { return t.id == action; });
}

void TimeManager::Update() {
    gameTime += Time::unscaledDeltaTime;
    scaledGameTime += Time::deltaTime;
    // Replaced each frame, not summed: 0.02 s at a timeScale of 0.5 gives 0.01.
    myGameTime = Time::deltaTime * timeScale;
    // Actions may add or remove actions: walk a copy, skipping the ones removed meanwhile.
    const auto actions = timeControlList;
    // An action added during this walk is not in the copy and first runs on the next Update.
    for (const TimeControl& t : actions) {
        const bool stillListed = std::any_of(timeControlList.begin(), timeControlList.end(),
                                             [&](const TimeControl& c) { return c.id == t.id; });
        if (stillListed && t.callback) t.callback();
    }
}

} // namespace chiefdom
