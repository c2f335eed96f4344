#pragma once
// `chiefdom-tool report`: what bot runs' timelines say about the stage's pacing. It finds when each site was
// built and each area opened, measures the steps of the first-hour table against their spans, and writes
// charts (PNG and SVG, drawn with cairo) and a short Markdown summary.
#include "game/bot/Timeline.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace chiefdom::report {

// One step of the first-hour table: its span in minutes and the events that end it ("area:1",
// "site:1:1:Forge", "camp:1:1", "forge", "tutorial").
struct PaceStep {
    std::string name;
    double from = 0.0;
    double to = 0.0;
    std::vector<std::string> done;
    double Span() const { return to - from; }
};

struct PaceTable {
    std::vector<PaceStep> steps;
    // A run whose start row says it began from such a save starts its clock at that minute ("after the
    // opening": 2); steps that end before it are not measured.
    std::map<std::string, double> startsAt;
    double finishFrom = 0.0; // the whole stage is to be finished within these minutes
    double finishTo = 0.0;
};
// Reads the table; a message in `error` and nullopt when it is malformed.
std::optional<PaceTable> ReadPaceTable(const nlohmann::json& j, std::string& error);
std::optional<PaceTable> ReadPaceTableFile(const std::string& path, std::string& error);

// A thing reached in a run, and when (game minutes since the run began).
struct Milestone {
    std::string key; // "site:1:1:House", "area:2", "camp:2:1"
    std::string label;
    double minute = 0.0;
};

struct StepResult {
    const PaceStep* step = nullptr;
    std::optional<double> reached; // the minute its last event came; none if some never came
    std::vector<std::string> missing;
    bool beforeRun = false; // the run began after this step (from a save past it)
    double Deviation() const { return reached ? *reached - step->to : 0.0; }
    // Within half the step's span of its end.
    bool OnPace() const { return beforeRun || (reached && std::abs(Deviation()) <= step->Span() / 2.0 + 1e-9); }
};

struct RunSummary {
    std::string name;  // the run's label (the file's folder or name)
    double startTime = 0.0;     // game seconds of the first row
    double startMinute = 0.0;   // the run's clock at its start (later than 0 for a save past the opening)
    std::string startsFrom;     // the start row's detail ("new game", "after the opening")
    double minutes = 0.0;       // the run's length
    std::optional<double> finishedAt; // minute of the "finish" row
    std::vector<Milestone> milestones; // sites, areas and camps in the order reached
    std::vector<StepResult> steps;
    int deaths = 0;
    int ads = 0;
    int forgeLevels = 0;
    int crewTrained = 0;
    int crewLevels = 0;
    long long earned = 0;
    std::vector<std::string> stuck; // the stuck rows' details
    std::vector<bot::TimelineRow> rows;

    std::optional<double> MinuteOf(const std::string& key) const;
    bool AllOnPace() const;
    bool FinishedInTime(const PaceTable& table) const;
};

RunSummary Summarize(const std::string& name, const std::vector<bot::TimelineRow>& rows, const PaceTable& table);

// The Markdown summary of one or more runs; `charts` are the picture files to show, relative to it.
std::string SummaryMarkdown(const std::vector<RunSummary>& runs, const PaceTable& table,
                            const std::vector<std::string>& charts);

// Draws the charts into `dir` (progress.png/.svg, milestones.png/.svg); the files written, or an error.
std::vector<std::string> DrawCharts(const std::vector<RunSummary>& runs, const PaceTable& table,
                                    const std::string& dir, std::string& error);

std::string MinutesText(double minutes); // "12:34"

} // namespace chiefdom::report
