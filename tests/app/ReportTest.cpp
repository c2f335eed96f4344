// chiefdom-tool report's reading of runs: when each step of the first-hour table ended against its span, a
// run's clock when it started past the opening, and the charts and summary it writes.
#include "tool/report/Report.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace chiefdom::report {
namespace {

// Builds the pace table the tests share. The spans follow on from each other, and a step's "done"
// list may name several events, each written as the event and its detail joined by a colon, or as
// the event alone, as with "forge". "startsAt" ties a start row's detail to the minute on which
// that run's clock begins.
PaceTable Table() {
    std::string error;
    auto table = ReadPaceTable(nlohmann::json::parse(R"({
        "finish": [30, 60],
        "startsAt": {"after the opening": 2},
        "steps": [
            {"name": "opening", "minutes": [0, 2], "done": ["tutorial"]},
            {"name": "first tribe", "minutes": [2, 4], "done": ["camp:1:1", "area:1"]},
            {"name": "meat and gold", "minutes": [4, 10], "done": ["site:1:1:House", "forge"]},
            {"name": "the rest", "minutes": [10, 20], "done": ["area:2"]}
        ]})"),
                               error);
    EXPECT_TRUE(table) << error;
    return *table;
}

// Minutes here count from the start of play, so minute 1.5 becomes 92 s. The summary has to take
// the start row's time off again to get back to 1.5.
bot::TimelineRow Row(double minute, const char* event, const char* detail = "") {
    bot::TimelineRow r;
    r.time = 2.0 + minute * 60.0; // play starts 2 s after boot
    r.event = event;
    r.detail = detail;
    return r;
}

// Rows stand in a fixed order that a test below relies on when it erases by index: start 0,
// tutorial 1, camp 2, area 1 at 3, house 4, forge 5, area 2 at 6, finish 7. The house comes one
// minute after the camp, so the third step ends with whichever is later, the house or the forge.
std::vector<bot::TimelineRow> Timeline(const char* startsFrom, double campAt, double forgeAt, double areaAt) {
    return {Row(0, "start", startsFrom), Row(1.5, "tutorial", "finished"),  Row(campAt, "camp", "1:1"),
            Row(campAt, "area", "1"),    Row(campAt + 1, "site", "1:1:House"), Row(forgeAt, "forge", "Hp 2"),
            Row(areaAt, "area", "2"),    Row(areaAt, "finish")};
}

// A step is measured against the end of its span, and half the span's length is allowed either
// way.
TEST(Report, EachStepEndsWithItsLastEventAndIsOnPaceWithinHalfItsSpan) {
    const PaceTable table = Table();
    const RunSummary run = Summarize("seed 1", Timeline("new game", 3.5, 12.9, 35.0), table);
    ASSERT_EQ(run.steps.size(), 4u);
    struct Want {
        double reached;
        bool onPace;
    };
    // The third step spans 4 to 10, so 10 plus or minus 3 allows 7 to 13 and 12.9 still passes.
    // The last spans 10 to 20, which allows 15 to 25, so 35 is off.
    const Want want[] = {{1.5, true}, {3.5, true}, {12.9, true}, {35.0, false}};
    for (size_t k = 0; k < run.steps.size(); ++k) {
        ASSERT_TRUE(run.steps[k].reached) << k;
        EXPECT_NEAR(*run.steps[k].reached, want[k].reached, 1e-9) << run.steps[k].step->name;
        EXPECT_EQ(run.steps[k].OnPace(), want[k].onPace) << run.steps[k].step->name;
    }
    // The deviation is signed and taken from the span's end: 12.9 - 10 = 2.9.
    EXPECT_NEAR(run.steps[2].Deviation(), 2.9, 1e-9);
    EXPECT_FALSE(run.AllOnPace());
    ASSERT_TRUE(run.finishedAt);
    // The finish is judged by its own range, 30 to 60, so a run can finish in time at 35 with a
    // step off pace.
    EXPECT_TRUE(run.FinishedInTime(table));
    // Only four of the seven rows after the start become milestones; the tutorial row, though
    // earlier, does not come ahead of the camp.
    ASSERT_EQ(run.milestones.size(), 4u);
    EXPECT_EQ(run.milestones[0].key, "camp:1:1");
    EXPECT_EQ(run.milestones[2].label, "House 1:1");
}

TEST(Report, AStepWhoseEventNeverCameIsOffAndARunPastTheOpeningStartsItsClockThere) {
    const PaceTable table = Table();
    std::vector<bot::TimelineRow> rows = Timeline("after the opening", 1.0, 8.0, 20.0);
    // The order of the two erasures matters: once the tutorial row is gone, the forge row has
    // moved from index 5 to 4.
    rows.erase(rows.begin() + 1); // no opening in this run
    rows.erase(rows.begin() + 4); // and no forge level
    const RunSummary run = Summarize("seed 2", rows, table);
    EXPECT_DOUBLE_EQ(run.startMinute, 2.0);
    EXPECT_TRUE(run.steps[0].beforeRun);
    EXPECT_TRUE(run.steps[0].OnPace()) << "a step the run began after is not held against it";
    ASSERT_TRUE(run.steps[1].reached);
    EXPECT_NEAR(*run.steps[1].reached, 3.0, 1e-9) << "one minute after a start at minute 2";
    EXPECT_FALSE(run.steps[2].reached);
    // The house was built, so only the forge is listed as missing, but one missing event is enough
    // to leave the step unreached.
    EXPECT_EQ(run.steps[2].missing, std::vector<std::string>{"forge"});
    EXPECT_FALSE(run.steps[2].OnPace());
    ASSERT_TRUE(run.finishedAt);
    // Area 2 and the finish come 20 minutes into play, and the start at minute 2 is added: 22.
    EXPECT_NEAR(*run.finishedAt, 22.0, 1e-9);
    EXPECT_FALSE(run.FinishedInTime(table)) << "22 minutes is faster than the 30 to 60 asked for";
}

TEST(Report, MalformedTablesAreRefusedWithAReason) {
    struct Case {
        const char* json;
        const char* error;
    };
    // Each text is valid JSON, so the refusal has to come from the table's own checks. The last
    // case has an empty step list as well, yet the message must name the missing finish.
    const Case cases[] = {
        {R"({"finish": [30, 60], "steps": []})", "no steps"},
        {R"({"finish": [30, 60], "steps": [{"name": "x", "minutes": [5, 2], "done": ["area:1"]}]})", "must rise"},
        {R"({"finish": [30, 60], "steps": [{"name": "x", "minutes": [0, 2], "done": []}]})", "at least one event"},
        {R"({"steps": []})", "finish"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(ReadPaceTable(nlohmann::json::parse(c.json), error)) << c.json;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.json << ": " << error;
    }
}

TEST(Report, WritesBothChartsAsPngAndSvgAndASummaryNamingTheRuns) {
    const PaceTable table = Table();
    const std::vector<RunSummary> runs = {Summarize("seed 1", Timeline("new game", 3.5, 9.0, 38.0), table),
                                          Summarize("seed 2", Timeline("new game", 3.0, 12.0, 45.0), table)};
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "report-test-charts";
    // Charts left by an earlier run that stopped at a failed assertion would otherwise be mistaken
    // for this run's.
    std::filesystem::remove_all(dir);
    std::string error;
    const std::vector<std::string> files = DrawCharts(runs, table, dir.string(), error);
    EXPECT_TRUE(error.empty()) << error;
    // Two charts, each in two formats.
    ASSERT_EQ(files.size(), 4u);
    for (const std::string& f : files) {
        std::ifstream in(f, std::ios::binary);
        // The buffer starts as zeros, so a file shorter than eight bytes fails the comparison
        // below. A PNG's signature has one non-text byte before the letters "PNG", hence the
        // offset of 1.
        std::string head(8, '\0');
        in.read(head.data(), 8);
        if (f.ends_with(".png")) EXPECT_EQ(head.substr(1, 3), "PNG") << f;
        else EXPECT_NE(head.find("<?xml"), std::string::npos) << f;
        EXPECT_GT(std::filesystem::file_size(f), 1000u) << f;
    }
    // For the first tribe, the span 2–4 gives the window 4 plus or minus 1, shown as 3:00–5:00,
    // and 3.5 minutes is written as 3:30 with -0.5 from the end.
    const std::string md = SummaryMarkdown(runs, table, {"progress.png", "milestones.png"});
    for (const char* part : {"| seed 1 | seed 2 |", "| first tribe | 2–4 | 3:00–5:00 |", "3:30 (-0.5)",
                             "12:00 (+2.0)", "![progress.png](progress.png)", "| area 2 open | 38:00 | 45:00 |"})
        EXPECT_NE(md.find(part), std::string::npos) << part << "\n" << md;
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace chiefdom::report
