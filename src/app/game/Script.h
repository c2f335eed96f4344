#pragma once
// Scripted input for the headless runner and the window's --script: one command a line, '#' starts a
// comment, times in seconds of game time.
//   wait T | stick X Y [T] | release | walk_to TARGET [T] | stand T | click PATH | timescale S
//   expect POINTER OP VALUE | bot [T] [until POINTER OP VALUE] | quit
// walk_to and click wait for their target to exist, up to their time-out (T, or 30 s), and fail after it; a
// walk whose target goes away after it was there (loot picked up, an animal killed) ends there. `bot` hands the
// stick and the buttons to the automatic player for T seconds, until the condition holds, or until it finishes
// the stage; a bot that gets stuck, or a condition that does not come within T, fails the step.
#include "engine/core/Math.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace chiefdom {

class World;

// The longest run --seconds or a script's wait may ask for, in game seconds (about eleven days).
inline constexpr double kMaxRunSeconds = 1000000.0;
// The fastest a script may run the game's clock; beyond it a frame would skip whole seconds of play.
inline constexpr float kMaxTimeScale = 100.0f;

struct ScriptCommand {
    enum class Kind { Wait, Stick, Release, WalkTo, Stand, Click, TimeScale, Expect, Bot, Quit };
    Kind kind = Kind::Wait;
    int line = 0;
    float x = 0.0f, y = 0.0f;
    float seconds = -1.0f; // -1: no limit given
    std::string text;      // target, path or JSON pointer
    std::string op;
    nlohmann::json value;
};

struct ScriptParseResult {
    std::vector<ScriptCommand> commands;
    std::vector<std::string> errors; // "line N: ..."
};
ScriptParseResult ParseScript(const std::string& text);

// How the automatic player's frame went.
enum class BotStatus { Playing, Finished, Stuck };

// What the script needs from the game, so the runner stays free of game rules.
struct ScriptHooks {
    // Where the chief stands now.
    std::function<std::optional<Vector3>()> chiefPosition;
    // A walk target: its position and how close counts as arrived.
    std::function<std::optional<std::pair<Vector3, float>>(const std::string& target)> resolveTarget;
    // Whether a target is written in a form that can ever resolve (a mistyped one fails at once instead of
    // being waited for).
    std::function<bool(const std::string& target)> knownTarget;
    // The next point to steer to on the way from `from` to `to` (path corners); `to` itself if none.
    std::function<Vector3(const Vector3& from, const Vector3& to)> steerPoint;
    // Presses the button at an object path; false when there is no such active button.
    std::function<bool(const std::string& path)> click;
    std::function<nlohmann::ordered_json()> dumpState;
    // Whether the chief can walk from one place to the other (nothing fences the way off); true without a graph.
    std::function<bool(const Vector3& from, const Vector3& to)> reachable;
    // One frame of the automatic player; with Stuck, the text says where and why.
    std::function<std::pair<BotStatus, std::string>()> botTick;
};

// The way from `from` toward `to` as the hooks steer it (path corners), a unit vector (zero when there).
Vector2 SteerDirection(const ScriptHooks& hooks, const Vector3& from, const Vector3& to);
// Pushes the joystick that way, as a player's thumb would.
void SteerToward(const ScriptHooks& hooks, const Vector3& from, const Vector3& to);

class ScriptRunner {
public:
    ScriptRunner(std::vector<ScriptCommand> commands, ScriptHooks hooks);

    // Called once a frame before the world steps; drives the joystick. False once the script ended.
    bool Tick();
    bool finished() const { return finished_; }
    bool quitRequested() const { return quit_; }
    const std::vector<std::string>& failures() const { return failures_; }

private:
    void Begin(const ScriptCommand& c);
    bool Advance(const ScriptCommand& c); // true when the current command is done
    bool CheckExpect(const ScriptCommand& c);
    // Whether the command's condition holds in the state now; if not, `failure` says why.
    bool Evaluate(const ScriptCommand& c, std::string& failure) const;

    std::vector<ScriptCommand> commands_;
    ScriptHooks hooks_;
    size_t index_ = 0;
    bool started_ = false;
    bool targetSeen_ = false; // the current walk_to's target has existed
    double startTime_ = 0.0;
    double lastUntil_ = -1e9; // when bot's until condition was last read
    bool finished_ = false;
    bool quit_ = false;
    std::vector<std::string> failures_;
};

} // namespace chiefdom
