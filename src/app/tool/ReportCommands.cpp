// chiefdom-tool report TIMELINE.csv... --out DIR: charts and a summary of bot runs against the first-hour table.
#include "tool/ToolCommands.h"

#include "engine/assets/Resources.h"
#include "tool/report/Report.h"

#include <filesystem>
#include <fstream>
#include <iostream>

namespace chiefdom::tool {

namespace {

// A run's name: the folder of a "timeline.csv" (each run keeps its own save folder), else the file's stem.
std::string RunName(const std::filesystem::path& file) {
    // "runs/a/timeline.csv" becomes "a", while a bare "timeline.csv" has no parent folder and
    // falls through to its stem, "timeline".
    if (file.filename() == "timeline.csv" && file.has_parent_path() && !file.parent_path().filename().empty())
        return file.parent_path().filename().string();
    return file.stem().string();
}

int Report(const std::vector<std::string>& files, std::vector<std::string> names, const std::string& out,
           std::string pace) {
    // The root has to be set before PathOf resolves the default table, or --assets would have no
    // effect on it.
    if (!Options().assetDir.empty()) Assets::SetRoot(Options().assetDir);
    if (pace.empty()) pace = Assets::PathOf("Balance/FirstHour.json");
    std::string error;
    std::optional<report::PaceTable> table = report::ReadPaceTableFile(pace, error);
    if (!table) {
        std::cerr << "report: the first-hour table: " << error << "\n";
        return 1;
    }
    std::vector<report::RunSummary> runs;
    // Faulty rows are only reported, and the run goes on with the rows that could be read. A file
    // with no rows at all ends the command before a chart is drawn.
    for (size_t i = 0; i < files.size(); ++i) {
        bot::TimelineFile timeline = bot::ReadTimelineFile(files[i]);
        for (const std::string& e : timeline.errors) std::cerr << files[i] << ": " << e << "\n";
        if (timeline.rows.empty()) {
            std::cerr << "report: " << files[i] << " holds no rows\n";
            return 1;
        }
        // Names pair with files by position. With three files and one --name, the second and third
        // file fall back to RunName, and surplus names are ignored.
        const std::string name = i < names.size() ? names[i] : RunName(files[i]);
        // The summaries keep pointers into the table's steps, so the table must outlive `runs` and
        // stay unchanged.
        runs.push_back(report::Summarize(name, timeline.rows, *table));
    }
    std::vector<std::string> charts = report::DrawCharts(runs, *table, out, error);
    // DrawCharts returns the files it managed to write even when it fails, so the error text
    // decides and not the list.
    if (!error.empty()) {
        std::cerr << "report: " << error << "\n";
        return 1;
    }
    std::vector<std::string> pictures;
    // Only the PNGs are embedded, by bare file name, because summary.md lies in the same folder as
    // the charts.
    for (const std::string& c : charts)
        if (c.size() > 4 && c.substr(c.size() - 4) == ".png") pictures.push_back(std::filesystem::path(c).filename().string());
    const std::filesystem::path summary = std::filesystem::path(out) / "summary.md";
    // DrawCharts has already created the folder, which an ofstream would not do itself.
    std::ofstream md(summary);
    md << report::SummaryMarkdown(runs, *table, pictures);
    if (!md) {
        std::cerr << "report: cannot write " << summary.string() << "\n";
        return 1;
    }
    for (const std::string& c : charts) std::cout << c << "\n";
    std::cout << summary.string() << "\n";
    return 0;
}

RegisterCommand reg([](CLI::App& app) {
    auto* report = app.add_subcommand("report", "Charts and a Markdown summary of bot runs' timelines");
    // CLI11 writes into these variables during parsing, after this lambda has returned, so they
    // must be static.
    static std::vector<std::string> files;
    static std::vector<std::string> names;
    static std::string out;
    static std::string pace;
    report->add_option("TIMELINE", files, "timeline.csv files of bot runs (one or more)")->required();
    report->add_option("--out", out, "Folder for the charts (PNG and SVG) and summary.md")->required();
    report->add_option("--name", names, "The runs' names, in the order of the files (default: each file's folder)");
    report->add_option("--pace", pace, "The first-hour table (default: the assets' Balance/FirstHour.json)");
    report->callback([] { ExitCode() = Report(files, names, out, pace); });
});

} // namespace

} // namespace chiefdom::tool
