#pragma once
// The automatic player: it looks at the screen (the state dump) every few frames, asks its rules what to do,
// and plays through the joystick and the buttons a player has, never through game code. It keeps the run's
// timeline, says where and why when it gets nowhere for two minutes, and draws a progress bar on a terminal.
#include "game/Script.h"
#include "game/bot/BotRules.h"
#include "game/bot/Timeline.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace chiefdom::bot {

struct BotOptions {
    std::string timelinePath;     // empty: the timeline stays in memory
    std::uint32_t seed = 0;       // the rules' choices come from it
    bool progressBar = false;     // draw the bar on standard error
    double lookEvery = 0.2;       // game seconds between two looks at the screen (a player's reaction time)
    double stuckAfter = 120.0;    // game seconds without progress before the bot gives up
    double tickEvery = 5.0;       // game seconds between two plain timeline rows
};

class Bot {
public:
    Bot(ScriptHooks hooks, BotOptions options);
    ~Bot();

    // One frame. Playing while there is more to do; Finished once every area is open and the last camp
    // conquered; Stuck (with where and why) after two minutes without progress.
    std::pair<BotStatus, std::string> Tick();
    // The last row (finish, stuck or end of the run) and the bar's last line.
    void End();

    const Timeline& timeline() const { return timeline_; }
    const Decision& decision() const { return decision_; }

private:
    void Look();
    void Act();
    void DrawBar(bool force);
    // Pushes the stick toward `to` along the walking graph, round the pads of sites other than `target`.
    void Steer(const Vector3& from, const Vector3& to, const std::string& target);
    std::string Where() const;

    ScriptHooks hooks_;
    BotOptions options_;
    Rules rules_;
    Memory memory_;
    Timeline timeline_;
    View view_;
    Decision decision_;
    bool clicked_ = false; // the decision's button was pressed
    double lastLook_ = -1e9;
    int frames_ = 0;
    std::pair<BotStatus, std::string> status_{BotStatus::Playing, {}};
    bool ended_ = false;
    std::chrono::steady_clock::time_point wallStart_;
    std::chrono::steady_clock::time_point lastBar_;
    bool barDrawn_ = false;
    // The walk's last real step: where the chief was and when, to notice a walk into a wall.
    Vector3 walkFrom_{};
    double walkSince_ = -1.0;
};

} // namespace chiefdom::bot
