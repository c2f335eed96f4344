// The check on the first-hour table (assets' Balance/FirstHour.json), which chiefdom-tool report measures bot
// runs against: its steps follow one another within the stage's finishing window, and each ends on events a
// timeline writes.
#include "game/stage/ContentValidation.h"

#include "engine/assets/Resources.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace chiefdom {

namespace {

constexpr const char* kCheck = "first-hour-table";
constexpr const char* kFile = "Balance/FirstHour.json";

// A timeline's event, with or without its detail ("camp:1:1", "tutorial:hunted", "forge").
bool KnownEvent(const std::string& key) {
    static const std::set<std::string> events = {"start", "site",     "unlock",  "area",     "camp",
                                                 "crew",  "crewLevel", "forge",  "levelUp",  "death",
                                                 "revival", "ad",      "portal", "tutorial", "dino", "finish"};
    // The key is cut at its first colon, so "camp:1:1" is looked up as "camp"; "forge" has none
    // and is looked up whole. The detail is not checked: "camp:99" passes as well.
    return events.count(key.substr(0, key.find(':'))) > 0;
}

bool IsSpan(const nlohmann::json& j) {
    // The order of the tests matters: the size is known before the elements are read, and their
    // kind before they are converted. [0, 5] passes; [5, 5] and [-1, 5] do not.
    return j.is_array() && j.size() == 2 && j[0].is_number() && j[1].is_number() && j[0].get<double>() >= 0.0 &&
           j[0].get<double>() < j[1].get<double>();
}

} // namespace

CHIEFDOM_CONTENT_CHECK(CheckFirstHourTable, kCheck,
                       "the first-hour table's steps follow one another from minute 0 within the finishing window, "
                       "each ending on timeline events") {
    const std::string path = Assets::PathOf(kFile);
    std::ifstream in(path);
    if (!in) {
        // The game plays without it; only the report of bot runs wants it.
        report.Note(fmt::format("{}: no {}; chiefdom-tool report needs one given with --pace", kCheck, kFile));
        return;
    }
    nlohmann::json table;
    try {
        table = nlohmann::json::parse(in);
    } catch (const std::exception& e) {
        report.Error(kCheck, kFile, "", fmt::format("not JSON: {}", e.what()));
        return;
    }
    // The object test comes first because value() throws on anything else. A missing "finish"
    // becomes null, which IsSpan turns down, so the reads below can rely on two numbers.
    if (!table.is_object() || !IsSpan(table.value("finish", nlohmann::json()))) {
        report.Error(kCheck, kFile, "finish", "wants [from, to] in minutes, from below to");
        return;
    }
    // The upper end is the limit for the steps and start minutes below; the lower end is not
    // compared with them.
    const double finishTo = table["finish"][1].get<double>();
    const nlohmann::json steps = table.value("steps", nlohmann::json());
    if (!steps.is_array() || steps.empty()) {
        report.Error(kCheck, kFile, "steps", "no steps");
        return;
    }
    // Starting from 0 makes the first step begin at minute 0. Steps [0, 5] and [5, 12] pass; with
    // [0, 5] and [6, 12] the second is reported, as 6 is not 5.
    double previousEnd = 0.0;
    for (size_t i = 0; i < steps.size(); ++i) {
        const nlohmann::json& step = steps[i];
        const std::string where = fmt::format("steps[{}]", i);
        if (!step.is_object() || !step.value("name", nlohmann::json()).is_string()) {
            report.Error(kCheck, kFile, where, "a step wants a name");
            continue;
        }
        const nlohmann::json minutes = step.value("minutes", nlohmann::json());
        if (!IsSpan(minutes)) {
            report.Error(kCheck, kFile, where + ".minutes", "wants [from, to] in minutes, from below to");
            // A step left here does not move previousEnd, so the next one is compared with the
            // last readable span: after [0, 5] and a broken step, [12, 20] is reported as starting
            // at 12 instead of 5.
            continue;
        }
        if (minutes[0].get<double>() != previousEnd)
            report.Error(kCheck, kFile, where + ".minutes",
                         fmt::format("starts at {} but the step before ends at {}", minutes[0].get<double>(), previousEnd));
        if (minutes[1].get<double>() > finishTo)
            report.Error(kCheck, kFile, where + ".minutes",
                         fmt::format("ends at {}, after the stage is to be finished ({})", minutes[1].get<double>(), finishTo));
        // Moved on even when the span was reported above, so one gap gives one error and not a
        // chain of them. It also comes before the events are looked at, so a step without events
        // still counts in the sequence.
        previousEnd = minutes[1].get<double>();
        const nlohmann::json done = step.value("done", nlohmann::json());
        if (!done.is_array() || done.empty()) {
            report.Error(kCheck, kFile, where + ".done", "no events end the step");
            continue;
        }
        // The string test guards the conversion, which throws on other kinds; dump() can print a
        // key of whatever kind for the message.
        for (const nlohmann::json& key : done)
            if (!key.is_string() || !KnownEvent(key.get<std::string>()))
                report.Error(kCheck, kFile, where + ".done", fmt::format("{} is no timeline event", key.dump()));
    }
    // The start minutes are optional. Both ends of the range are allowed: with a "finish" of [45,
    // 60], 0 and 60 pass and 61 is reported.
    if (table.contains("startsAt")) {
        const nlohmann::json& starts = table["startsAt"];
        if (!starts.is_object()) report.Error(kCheck, kFile, "startsAt", "wants an object of start kinds and minutes");
        else
            for (const auto& [from, minute] : starts.items())
                if (!minute.is_number() || minute.get<double>() < 0.0 || minute.get<double>() > finishTo)
                    report.Error(kCheck, kFile, "startsAt." + from, "wants a minute within the finishing window");
    }
}

} // namespace chiefdom
