/*
 * Turns the timelines of bot runs into a pacing report in three stages. The first-hour table is
 * parsed and checked, each timeline is then reduced to a RunSummary measured against it, and
 * SummaryMarkdown lays the summaries side by side, one column per run. All times are put on one
 * clock: the run's start minute plus the seconds since its start row, divided by 60. Summaries
 * point into the table's steps, so the same table must stay alive and unchanged from Summarize to
 * SummaryMarkdown.
 */
#include "tool/report/Report.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

namespace chiefdom::report {

namespace {

// "site" + "1:1:House" -> "site:1:1:House"; a key without detail matches any detail of its event.
bool Matches(const std::string& key, const bot::TimelineRow& row) {
    if (key == row.event) return true;
    // Without the test for an empty detail, a row that has none would match a key ending in a bare
    // colon.
    return !row.detail.empty() && key == row.event + ":" + row.detail;
}

std::string Label(const bot::TimelineRow& row) {
    if (row.event == "area") return "area " + row.detail + " open";
    if (row.event == "camp") return "camp " + row.detail;
    // "1:1:SpearHouse" -> "SpearHouse 1:1"
    const size_t cut = row.detail.rfind(':');
    // A detail without a colon has no position to move behind the name and is used whole.
    if (cut == std::string::npos) return row.detail;
    return row.detail.substr(cut + 1) + " " + row.detail.substr(0, cut);
}

} // namespace

std::string MinutesText(double minutes) {
    // Rounding to whole seconds comes before the split, so 59.999 minutes reads 60:00 and not
    // 59:60. 12.25 minutes are 735 seconds, or 12:15, and negative times read 0:00.
    const long total = std::lround(std::max(0.0, minutes) * 60.0);
    return fmt::format("{}:{:02d}", total / 60, total % 60);
}

// A missing key, a short array or a value of the wrong type throws inside the try block and comes
// back as nullopt with the exception's text in `error`. Only "startsAt" may be absent.
std::optional<PaceTable> ReadPaceTable(const nlohmann::json& j, std::string& error) {
    PaceTable table;
    try {
        const nlohmann::json& finish = j.at("finish");
        table.finishFrom = finish.at(0).get<double>();
        table.finishTo = finish.at(1).get<double>();
        if (j.contains("startsAt"))
            for (const auto& [from, minute] : j.at("startsAt").items()) table.startsAt[from] = minute.get<double>();
        for (const nlohmann::json& s : j.at("steps")) {
            PaceStep step;
            step.name = s.at("name").get<std::string>();
            step.from = s.at("minutes").at(0).get<double>();
            step.to = s.at("minutes").at(1).get<double>();
            for (const nlohmann::json& d : s.at("done")) step.done.push_back(d.get<std::string>());
            // A step without events must be refused, because Summarize would find nothing missing
            // and count it as reached at minute 0.
            if (step.to <= step.from || step.done.empty()) {
                error = fmt::format("step '{}': its minutes must rise and it needs at least one event", step.name);
                return std::nullopt;
            }
            table.steps.push_back(std::move(step));
        }
    } catch (const std::exception& e) {
        error = e.what();
        return std::nullopt;
    }
    if (table.steps.empty()) {
        error = "the table has no steps";
        return std::nullopt;
    }
    return table;
}

std::optional<PaceTable> ReadPaceTableFile(const std::string& path, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = "cannot read " + path;
        return std::nullopt;
    }
    // With exceptions switched off, the parser returns a discarded value for malformed text, which
    // is tested next.
    nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
    if (j.is_discarded()) {
        error = path + ": not JSON";
        return std::nullopt;
    }
    auto table = ReadPaceTable(j, error);
    if (!table) error = path + ": " + error;
    return table;
}

std::optional<double> RunSummary::MinuteOf(const std::string& key) const {
    // Rows are searched in order, so the first match counts, and a key without detail gives the
    // earliest event of that kind.
    for (const bot::TimelineRow& row : rows)
        if (Matches(key, row)) return startMinute + (row.time - startTime) / 60.0;
    return std::nullopt;
}

bool RunSummary::AllOnPace() const {
    // True when there are no step results, as in the summary of an empty timeline.
    return std::all_of(steps.begin(), steps.end(), [](const StepResult& s) { return s.OnPace(); });
}

bool RunSummary::FinishedInTime(const PaceTable& table) const {
    // Both ends of the window count as in time, with a small tolerance for rounding. A run that
    // never finished is not in time.
    return finishedAt && *finishedAt >= table.finishFrom - 1e-9 && *finishedAt <= table.finishTo + 1e-9;
}

// The result keeps the address of each table step, so the table must outlive it.
RunSummary Summarize(const std::string& name, const std::vector<bot::TimelineRow>& rows, const PaceTable& table) {
    RunSummary s;
    s.name = name;
    s.rows = rows;
    // Without rows only the name and the empty row list are filled in; no step results are made.
    if (rows.empty()) return s;
    // The first row's time stands in when the timeline has no "start" row; otherwise the first
    // "start" row replaces it.
    s.startTime = rows.front().time;
    for (const bot::TimelineRow& row : rows)
        if (row.event == "start") {
            s.startTime = row.time;
            s.startsFrom = row.detail;
            break;
        }
    // A starting point that the table does not list leaves the start minute at its default.
    if (auto it = table.startsAt.find(s.startsFrom); it != table.startsAt.end()) s.startMinute = it->second;
    s.minutes = s.startMinute + (rows.back().time - s.startTime) / 60.0;
    std::map<std::string, bool> seen;
    for (const bot::TimelineRow& row : rows) {
        const double minute = s.startMinute + (row.time - s.startTime) / 60.0;
        if (row.event == "site" || row.event == "area" || row.event == "camp") {
            const std::string key = row.event + ":" + row.detail;
            // Only the first time a site, area or camp appears becomes a milestone, so keys are
            // unique within a run.
            if (!seen[key]) {
                seen[key] = true;
                s.milestones.push_back({key, Label(row), minute});
            }
        }
        if (row.event == "finish" && !s.finishedAt) s.finishedAt = minute;
        // Each comparison adds 1 when it is true and 0 otherwise.
        s.deaths += row.event == "death";
        s.ads += row.event == "ad";
        s.crewTrained += row.event == "crew";
        if (row.event == "stuck") s.stuck.push_back(fmt::format("{} {}", MinutesText(minute), row.detail));
    }
    // These figures are read from the last row alone, so they are right only if the rows carry
    // running totals.
    const bot::TimelineRow& last = rows.back();
    s.forgeLevels = last.forgeLevels;
    s.crewLevels = last.crewLevels;
    s.earned = last.earned;
    for (const PaceStep& step : table.steps) {
        StepResult r;
        r.step = &step;
        // A step is reached when the last of its events comes: events at 3.0 and 7.5 give 7.5.
        // MinuteOf needs the rows, start time and start minute set above.
        double reached = 0.0;
        for (const std::string& key : step.done) {
            if (auto m = s.MinuteOf(key)) reached = std::max(reached, *m);
            else r.missing.push_back(key);
        }
        if (r.missing.empty()) r.reached = reached;
        else r.beforeRun = step.to <= s.startMinute + 1e-9;
        s.steps.push_back(std::move(r));
    }
    return s;
}

std::string SummaryMarkdown(const std::vector<RunSummary>& runs, const PaceTable& table,
                            const std::vector<std::string>& charts) {
    std::ostringstream md;
    md << "# Bot runs: pacing\n\n";
    auto header = [&](const char* first) {
        md << "| " << first << " |";
        for (const RunSummary& r : runs) md << " " << r.name << " |";
        md << "\n|---|";
        for (size_t i = 0; i < runs.size(); ++i) md << "---|";
        md << "\n";
    };

    header("run");
    md << "| finished |";
    // An unfinished run shows how long it ran and is marked off as well, since FinishedInTime is
    // false without a finish.
    for (const RunSummary& r : runs)
        md << " " << (r.finishedAt ? MinutesText(*r.finishedAt) : std::string("no (ran ") + MinutesText(r.minutes) + ")")
           << (r.FinishedInTime(table) ? "" : " **off**") << " |";
    md << "\n| starts from |";
    for (const RunSummary& r : runs)
        md << " " << (r.startsFrom.empty() ? std::string("?") : r.startsFrom)
           << (r.startMinute > 0.0 ? " (clock at " + MinutesText(r.startMinute) + ")" : std::string()) << " |";
    md << "\n| gold earned |";
    for (const RunSummary& r : runs) md << " " << r.earned << " |";
    md << "\n| forge levels bought |";
    for (const RunSummary& r : runs) md << " " << r.forgeLevels << " |";
    md << "\n| crew trained, crew levels |";
    for (const RunSummary& r : runs) md << " " << r.crewTrained << ", " << r.crewLevels << " |";
    md << "\n| deaths, ads |";
    for (const RunSummary& r : runs) md << " " << r.deaths << ", " << r.ads << " |";
    md << "\n\n";
    md << fmt::format("The stage is to be finished within {:g}–{:g} minutes.\n\n", table.finishFrom, table.finishTo);

    md << "## The first-hour table\n\nEach step ends when its last event comes; it is on pace within half its span "
          "of the table's end.\n\n";
    md << "| step | table | allowed |";
    for (const RunSummary& r : runs) md << " " << r.name << " |";
    md << "\n|---|---|---|";
    for (size_t i = 0; i < runs.size(); ++i) md << "---|";
    md << "\n";
    for (size_t k = 0; k < table.steps.size(); ++k) {
        const PaceStep& step = table.steps[k];
        // The allowed column is the step's end plus and minus half its span: an end of 20 with a
        // span of 10 gives 15:00–25:00.
        md << fmt::format("| {} | {:g}–{:g} | {}–{} |", step.name, step.from, step.to,
                          MinutesText(step.to - step.Span() / 2.0), MinutesText(step.to + step.Span() / 2.0));
        for (const RunSummary& r : runs) {
            // Summarize adds one result per table step in table order, so the index fits only if
            // the runs were summarized against this same table.
            const StepResult& s = r.steps[k];
            // This is tested first because such a step has no reached time either and would read
            // as never. In the next branch `missing` has an entry, since Summarize leaves
            // `reached` unset only then.
            if (s.beforeRun) md << " before the run |";
            else if (!s.reached) md << " never (" << s.missing.front() << ") **off** |";
            else md << fmt::format(" {} ({:+.1f}){} |", MinutesText(*s.reached), s.Deviation(), s.OnPace() ? "" : " **off**");
        }
        md << "\n";
    }

    md << "\n## Milestones (minute reached)\n\n";
    // Rows follow the order in which milestones are first met across the runs; camps are included
    // here.
    std::vector<std::string> keys;
    std::map<std::string, std::string> labels;
    for (const RunSummary& r : runs)
        for (const Milestone& m : r.milestones)
            if (!labels.count(m.key)) {
                keys.push_back(m.key);
                labels[m.key] = m.label;
            }
    header("milestone");
    for (const std::string& key : keys) {
        md << "| " << labels[key] << " |";
        for (const RunSummary& r : runs) {
            auto it = std::find_if(r.milestones.begin(), r.milestones.end(), [&](const Milestone& m) { return m.key == key; });
            md << " " << (it == r.milestones.end() ? std::string("—") : MinutesText(it->minute)) << " |";
        }
        md << "\n";
    }

    // The section is written only if some run got stuck, so the heading never stands over an empty
    // list.
    bool anyStuck = false;
    for (const RunSummary& r : runs) anyStuck = anyStuck || !r.stuck.empty();
    if (anyStuck) {
        md << "\n## Stuck\n\n";
        for (const RunSummary& r : runs)
            for (const std::string& s : r.stuck) md << "- " << r.name << ": " << s << "\n";
    }
    if (!charts.empty()) {
        md << "\n## Charts\n\n";
        // The names go into the links as given, so they must be relative to the folder the summary
        // is saved in.
        for (const std::string& c : charts) md << "![" << c << "](" << c << ")\n\n";
    }
    return md.str();
}

} // namespace chiefdom::report
