#pragma once
// The game's running clocks. Gameplay paces its throws against scaledGameTime, so they slow down and stop
// together with the engine's time scale.
#include "game/foundation/Singleton.h"

#include <functional>
#include <vector>

namespace chiefdom {

class TimeManager : public ComponentSingleton<TimeManager> {
public:
    // Doubles: a float clock loses the 0.05 s pacing of payments after a few minutes of play.
    double gameTime = 0.0;       // unscaled seconds since creation
    double scaledGameTime = 0.0; // scaled seconds since creation
    float timeScale = 1.0f;
    float myGameTime = 0.0f;     // the last frame's scaled frame time times timeScale

    double GetScaledGameTime() const { return scaledGameTime; }
    double GetGameTime() const { return gameTime; }
    float GetMyTime() const { return myGameTime; }

    // A per-frame action, run after the clocks advance, in the order added. The returned number removes it.
    int AddTimeControlAction(std::function<void()> callback);
    void RemoveTimeControlAction(int action);

    void Update() override;

    template <class V>
    void Reflect(V& v) {
        v("timeScale", timeScale);
    }

private:
    struct TimeControl {
        int id;
        std::function<void()> callback;
    };
    std::vector<TimeControl> timeControlList;
    int nextActionId_ = 1;
};

} // namespace chiefdom
