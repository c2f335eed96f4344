/*
 * Turns script text into commands and plays them against the running game, one command at a time.
 * ParseScript splits each line into words, checks them and gathers error texts beside the
 * commands. ScriptRunner then takes the list: each Tick calls Begin once for a new command, then
 * Advance, frame after frame, until the command reports that it is done. The runner reaches the
 * game through the hooks, the shared joystick and the game clock, so its times are game seconds. A
 * step that fails adds a text to failures_ and the script goes on with the next one.
 */
#include "game/Script.h"

#include "engine/platform/Joystick.h"
#include "engine/platform/Log.h"
#include "engine/time/Time.h"

#include <fmt/format.h>

#include <cmath>
#include <sstream>

namespace chiefdom {

namespace {

// stof stops at the first character it can't use, so `used` must reach the end: "1.5" passes,
// while "1.5s" uses 3 of 4 characters and fails. Text that is no number, or one out of range,
// throws and gives false; "inf" and "nan" are turned down by isfinite. `out` may be written even
// when the result is false.
bool ParseFloat(const std::string& s, float& out) {
    try {
        size_t used = 0;
        out = std::stof(s, &used);
        return used == s.size() && std::isfinite(out);
    } catch (...) {
        return false;
    }
}

// How long walk_to (without its own time) and click wait for their target to exist: the stage is built a
// few seconds after boot, and popups and loot come and go.
constexpr double kTargetWaitSeconds = 30.0;

// The type chosen here decides how Evaluate compares: 5 becomes a number, true a boolean, "5" in
// quotes a string, and a bare Dead a string through the fallback.
nlohmann::json ParseValue(const std::string& s) {
    auto j = nlohmann::json::parse(s, nullptr, false);
    if (!j.is_discarded()) return j;
    return s; // a bare word compares as text
}

// "POINTER OP VALUE" from word `at` on, as expect and bot's until take it.
bool ParseCondition(const std::vector<std::string>& w, size_t at, ScriptCommand& c) {
    static const char* ops[] = {"==", "!=", "<", "<=", ">", ">="};
    // A pointer, an operator and at least one word of value are needed. Both this test and the
    // operator's come before `c` is written, so a false result leaves the command untouched.
    if (w.size() < at + 3 || w[at].empty() || w[at][0] != '/') return false;
    bool okOp = false;
    for (const char* o : ops) okOp = okOp || w[at + 1] == o;
    if (!okOp) return false;
    c.text = w[at];
    c.op = w[at + 1];
    std::string rest;
    // Splitting the line lost its spacing, so the words of the value are joined with single
    // spaces: "Big   Cave" is compared as "Big Cave".
    for (size_t i = at + 2; i < w.size(); ++i) rest += (i > at + 2 ? " " : "") + w[i];
    c.value = ParseValue(rest);
    return true;
}

// How often bot's until condition is read (a dump each time).
constexpr double kUntilEvery = 0.5;

} // namespace

// A bad line does not stop the parse, so one pass reports the errors of the whole text. Commands
// and errors can both be filled; a caller that wants all or nothing has to look at `errors` first.
ScriptParseResult ParseScript(const std::string& text) {
    ScriptParseResult r;
    std::istringstream in(text);
    std::string raw;
    int lineNo = 0;
    while (std::getline(in, raw)) {
        ++lineNo;
        // The cut comes before the split, so a '#' ends the line even inside a click path or an
        // expected value.
        if (auto hash = raw.find('#'); hash != std::string::npos) raw.erase(hash);
        std::istringstream ls(raw);
        std::vector<std::string> w;
        for (std::string t; ls >> t;) w.push_back(t);
        if (w.empty()) continue;
        ScriptCommand c;
        c.line = lineNo;
        auto err = [&](const std::string& m) { r.errors.push_back(fmt::format("line {}: {}", lineNo, m)); };
        // False (with the error) when the time is given but no number of seconds: the command is left out.
        auto optSeconds = [&](size_t i) {
            // A missing time leaves c.seconds at -1, which Advance reads as no limit. That differs
            // from a written 0, which is a limit already reached on the first frame.
            if (w.size() <= i) return true;
            if (ParseFloat(w[i], c.seconds) && c.seconds >= 0 && c.seconds <= kMaxRunSeconds) return true;
            err(fmt::format("'{}' is not a number of seconds from 0 to {}", w[i], kMaxRunSeconds));
            return false;
        };
        const std::string& cmd = w[0];
        // These two must have a time: Advance ends them only on timeUp, which stays false for
        // negative seconds. They differ in Begin, where stand lets go of the stick and wait leaves
        // it as it is.
        if (cmd == "wait" || cmd == "stand") {
            c.kind = cmd == "wait" ? ScriptCommand::Kind::Wait : ScriptCommand::Kind::Stand;
            if (w.size() != 2 || !ParseFloat(w[1], c.seconds) || c.seconds < 0 || c.seconds > kMaxRunSeconds) {
                err(fmt::format("{} takes one number of seconds from 0 to {}", cmd, kMaxRunSeconds));
                continue;
            }
        } else if (cmd == "stick") {
            c.kind = ScriptCommand::Kind::Stick;
            if (w.size() < 3 || w.size() > 4 || !ParseFloat(w[1], c.x) || !ParseFloat(w[2], c.y)) {
                err("stick takes X Y [T]");
                continue;
            }
            if (!optSeconds(3)) continue;
        } else if (cmd == "release") {
            c.kind = ScriptCommand::Kind::Release;
        } else if (cmd == "walk_to") {
            c.kind = ScriptCommand::Kind::WalkTo;
            if (w.size() < 2 || w.size() > 3) {
                err("walk_to takes TARGET [T]");
                continue;
            }
            c.text = w[1];
            if (!optSeconds(2)) continue;
        } else if (cmd == "click") {
            c.kind = ScriptCommand::Kind::Click;
            if (w.size() < 2) {
                err("click takes an object path");
                continue;
            }
            // Object names may hold spaces: the rest of the line is the path.
            c.text = raw.substr(raw.find("click") + 5);
            c.text.erase(0, c.text.find_first_not_of(" \t"));
            // The '\r' is in the set so that a script with Windows line ends does not carry it
            // into the path.
            c.text.erase(c.text.find_last_not_of(" \t\r") + 1);
        } else if (cmd == "timescale") {
            c.kind = ScriptCommand::Kind::TimeScale;
            if (w.size() != 2 || !ParseFloat(w[1], c.x) || c.x < 0 || c.x > kMaxTimeScale) {
                err(fmt::format("timescale takes one number from 0 to {}", kMaxTimeScale));
                continue;
            }
        } else if (cmd == "expect") {
            c.kind = ScriptCommand::Kind::Expect;
            if (!ParseCondition(w, 1, c)) {
                err("expect takes /json/pointer OP VALUE with OP one of == != < <= > >=");
                continue;
            }
        } else if (cmd == "bot") {
            c.kind = ScriptCommand::Kind::Bot;
            // bot [T] [until POINTER OP VALUE]
            size_t next = 1;
            if (w.size() > next && w[next] != "until") optSeconds(next++);
            // Whatever follows the optional time has to be a whole condition: in "bot 60 until
            // /chief/level >= 3" the until is word 2 and the pointer word 3. Without until, c.text
            // stays empty, which is how Advance knows there is no condition.
            if (w.size() > next && (w[next] != "until" || !ParseCondition(w, next + 1, c))) {
                err("bot takes [T] [until /json/pointer OP VALUE]");
                continue;
            }
        } else if (cmd == "quit") {
            c.kind = ScriptCommand::Kind::Quit;
        } else {
            err("unknown command '" + cmd + "'");
            continue;
        }
        r.commands.push_back(std::move(c));
    }
    return r;
}

// Works on the ground plane: the result's y is the world's z, and height is ignored. From (0,0,0)
// to a steer point (3,5,4) the difference is (3,4), its length 5, the result (0.6, 0.8). A steer
// point right under the walker gives no direction, so the destination itself is used; if that is
// here too, the result is zero, because a zero length can't be normalized.
Vector2 SteerDirection(const ScriptHooks& hooks, const Vector3& from, const Vector3& to) {
    Vector3 aim = hooks.steerPoint ? hooks.steerPoint(from, to) : to;
    Vector2 d(aim.x - from.x, aim.z - from.z);
    if (glm::length(d) < 1e-4f) d = Vector2(to.x - from.x, to.z - from.z);
    return glm::length(d) > 1e-6f ? glm::normalize(d) : Vector2(0.0f);
}

// The stick stays touched and pointed after the call. Whoever steers has to call Release when the
// walk ends, as walk_to does on each of its exits.
void SteerToward(const ScriptHooks& hooks, const Vector3& from, const Vector3& to) {
    Joystick& js = MainJoystick();
    js.SetTouched(true);
    js.SetDirection(SteerDirection(hooks, from, to));
}

ScriptRunner::ScriptRunner(std::vector<ScriptCommand> commands, ScriptHooks hooks)
    : commands_(std::move(commands)), hooks_(std::move(hooks)) {}

bool ScriptRunner::Tick() {
    // Instant commands run back to back within one frame; timed ones hold the frame.
    for (int guard = 0; guard < 10000 && !finished_; ++guard) {
        if (index_ >= commands_.size()) {
            finished_ = true;
            break;
        }
        const ScriptCommand& c = commands_[index_];
        // The start time is taken in the same frame as the first Advance, so "wait 0" ends at once
        // and the next command starts within this frame.
        if (!started_) {
            Begin(c);
            started_ = true;
            startTime_ = Time::time;
        }
        if (!Advance(c)) return true;
        ++index_;
        started_ = false;
        // Commands after quit are not run, and this same Tick returns false.
        if (quit_) finished_ = true;
    }
    return !finished_;
}

void ScriptRunner::Begin(const ScriptCommand& c) {
    Joystick& js = MainJoystick();
    // Without this reset, a walk_to following another would take a target that is not there yet
    // for one that is gone.
    targetSeen_ = false;
    // Far enough in the past that bot reads its until condition on the first frame.
    lastUntil_ = -1e9;
    switch (c.kind) {
    case ScriptCommand::Kind::Stick:
        js.SetTouched(true);
        js.SetDirection({c.x, c.y});
        break;
    case ScriptCommand::Kind::Release:
    case ScriptCommand::Kind::Stand:
        js.Release();
        break;
    case ScriptCommand::Kind::TimeScale:
        Time::timeScale = c.x;
        break;
    case ScriptCommand::Kind::Quit:
        quit_ = true;
        break;
    default:
        break;
    }
}

bool ScriptRunner::Advance(const ScriptCommand& c) {
    const double elapsed = Time::time - startTime_;
    // The small slack keeps rounding from costing a frame: 0.1 held as a float is about
    // 0.1000000015, which an elapsed time of exactly 0.1 would not reach.
    const bool timeUp = c.seconds >= 0.0f && elapsed + 1e-6 >= c.seconds;
    switch (c.kind) {
    case ScriptCommand::Kind::Wait:
    case ScriptCommand::Kind::Stand:
        return timeUp;
    case ScriptCommand::Kind::Stick:
        // Without a time the stick stays where it is and the next command follows at once.
        return c.seconds < 0.0f || timeUp;
    case ScriptCommand::Kind::WalkTo: {
        Joystick& js = MainJoystick();
        // Looked up again each frame, so the walk follows a target that moves.
        auto target = hooks_.resolveTarget ? hooks_.resolveTarget(c.text) : std::nullopt;
        auto from = hooks_.chiefPosition ? hooks_.chiefPosition() : std::nullopt;
        if (!target && hooks_.knownTarget && !hooks_.knownTarget(c.text)) {
            js.Release();
            failures_.push_back(fmt::format("line {}: walk_to: '{}' is not a target", c.line, c.text));
            return true;
        }
        // Has to come before the wait below; otherwise a walk to loot just picked up would stand
        // until the time-out and then fail.
        if (!target && targetSeen_) {
            // What the walk went for is gone (picked up, died, hidden): the walk is over.
            js.Release();
            Log(fmt::format("Script line {}: walk_to: '{}' is gone; the walk ends", c.line, c.text));
            return true;
        }
        if (!target || !from) {
            // Not there yet: stand and wait for it, up to the command's time-out.
            js.Release();
            // The time counts from the start of the command, waiting included: with T = 5 and a
            // target that appears after 3 s, 2 s are left for the walk. Without T only the wait is
            // limited, not the walk.
            const double limit = c.seconds >= 0.0f ? c.seconds : kTargetWaitSeconds;
            if (elapsed + 1e-6 < limit) return false;
            if (!target)
                failures_.push_back(fmt::format("line {}: walk_to: no target '{}' within {:g} s", c.line, c.text, limit));
            else failures_.push_back(fmt::format("line {}: walk_to: there is no chief within {:g} s", c.line, limit));
            return true;
        }
        targetSeen_ = true;
        const float reach = target->second;
        // Running out of time on the way ends the walk without a failure; only a missing target or
        // chief fails it.
        if (Vec3::DistanceXZ(*from, target->first) <= reach || timeUp) {
            js.Release();
            return true;
        }
        SteerToward(hooks_, *from, target->first);
        return false;
    }
    case ScriptCommand::Kind::Bot: {
        const bool until = !c.text.empty();
        std::string why;
        // lastUntil_ keeps the reads half a second of game time apart, as Evaluate takes a whole
        // state dump.
        if (until && Time::time - lastUntil_ >= kUntilEvery) {
            lastUntil_ = Time::time;
            if (Evaluate(c, why)) {
                MainJoystick().Release();
                return true;
            }
        }
        if (timeUp) {
            MainJoystick().Release();
            if (until)
                failures_.push_back(fmt::format("line {}: bot: {} {} {} did not come within {:g} s", c.line, c.text, c.op,
                                                c.value.dump(), c.seconds));
            return true;
        }
        if (!hooks_.botTick) {
            failures_.push_back(fmt::format("line {}: bot: this runner has no automatic player", c.line));
            return true;
        }
        const auto [status, botWhy] = hooks_.botTick();
        if (status == BotStatus::Playing) return false;
        MainJoystick().Release();
        // A stuck bot fails whatever the condition says. One that finished has its condition read
        // a last time, without the half-second spacing, and fails if it still does not hold.
        if (status == BotStatus::Stuck) failures_.push_back(fmt::format("line {}: bot: {}", c.line, botWhy));
        else if (until && !Evaluate(c, why)) failures_.push_back(fmt::format("line {}: bot: {} ({})", c.line, botWhy, why));
        return true;
    }
    case ScriptCommand::Kind::Click:
        if (hooks_.click && hooks_.click(c.text)) return true;
        if (elapsed + 1e-6 < kTargetWaitSeconds) return false; // the button may not be up yet
        failures_.push_back(
            fmt::format("line {}: no active button at '{}' within {:g} s", c.line, c.text, kTargetWaitSeconds));
        return true;
    case ScriptCommand::Kind::Expect:
        if (!CheckExpect(c)) Log("Script expect failed at line " + std::to_string(c.line));
        return true;
    default:
        return true;
    }
}

bool ScriptRunner::CheckExpect(const ScriptCommand& c) {
    std::string failure;
    if (Evaluate(c, failure)) return true;
    failures_.push_back(failure);
    return false;
}

// Each call takes a fresh dump. Without a dumpState hook the state is an empty object, so the
// condition fails as not in the state.
bool ScriptRunner::Evaluate(const ScriptCommand& c, std::string& failure) const {
    nlohmann::ordered_json state = hooks_.dumpState ? hooks_.dumpState() : nlohmann::ordered_json::object();
    nlohmann::ordered_json::json_pointer ptr;
    // ParseCondition only looked for the leading slash; a wrong escape such as "/a~2" throws here.
    try {
        ptr = nlohmann::ordered_json::json_pointer(c.text);
    } catch (const std::exception&) {
        failure = fmt::format("line {}: '{}' is not a JSON pointer", c.line, c.text);
        return false;
    }
    if (!state.contains(ptr)) {
        failure = fmt::format("line {}: expect {}: not in the state", c.line, c.text);
        return false;
    }
    const auto& actual = state.at(ptr);
    // The command holds plain json and the state ordered_json, two different types; going through
    // text gives both sides the same one.
    nlohmann::ordered_json expected = nlohmann::ordered_json::parse(c.value.dump());
    bool ok = false;
    if (actual.is_number() && expected.is_number()) {
        double a = actual.get<double>(), e = expected.get<double>();
        // Many state values are floats, so equality allows a small gap: 0.1f reads back as about
        // 0.1000000015 and still equals 0.1.
        if (c.op == "==") ok = std::fabs(a - e) < 1e-6;
        else if (c.op == "!=") ok = std::fabs(a - e) >= 1e-6;
        else if (c.op == "<") ok = a < e;
        else if (c.op == "<=") ok = a <= e + 1e-9;
        else if (c.op == ">") ok = a > e;
        else if (c.op == ">=") ok = a + 1e-9 >= e;
    } else if (c.op == "==" || c.op == "!=") {
        // Values of different types are unequal, so null against 3 fails "==" and passes "!=".
        ok = (actual == expected) == (c.op == "==");
    } else if (actual.is_string() && expected.is_string()) {
        auto a = actual.get<std::string>(), e = expected.get<std::string>();
        // Strings compare character by character, so "10" comes before "9". Other mixes, such as a
        // boolean with "<", leave `ok` false.
        ok = c.op == "<" ? a < e : c.op == "<=" ? a <= e : c.op == ">" ? a > e : a >= e;
    }
    if (!ok)
        failure = fmt::format("line {}: expect {} {} {}, but it is {}", c.line, c.text, c.op, expected.dump(),
                              actual.dump());
    return ok;
}

} // namespace chiefdom
