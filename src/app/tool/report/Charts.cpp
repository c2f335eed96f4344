// The report's charts, drawn once per surface: a PNG for quick looks and an SVG that scales in documents.
#include "tool/report/Report.h"

#include <cairo-svg.h>
#include <cairo.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>

namespace chiefdom::report {

namespace {

// Channels run from 0 to 1, as cairo takes them.
struct Rgb {
    double r, g, b;
};

// One colour per run, readable on white and told apart in print.
const Rgb kRunColours[] = {{0.12, 0.47, 0.71}, {0.85, 0.37, 0.01}, {0.17, 0.63, 0.17}, {0.58, 0.40, 0.74},
                           {0.55, 0.34, 0.29}, {0.89, 0.47, 0.76}};
// Colours repeat after the sixth run: index 6 gives 6 % 6 = 0, the first run's colour.
Rgb RunColour(size_t i) { return kRunColours[i % std::size(kRunColours)]; }

const char* kFont = "DejaVu Sans";

void SetColour(cairo_t* cr, const Rgb& c, double alpha = 1.0) { cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha); }

// Draws in the current colour with y as the baseline. alignX is the share of the text's width that
// lies left of x: 0 starts the text at x, 0.5 centres it and 1 ends it there.
void Text(cairo_t* cr, double x, double y, const std::string& text, double size, double alignX = 0.0,
          bool bold = false) {
    cairo_select_font_face(cr, kFont, CAIRO_FONT_SLANT_NORMAL, bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    cairo_text_extents_t e;
    // The width depends on the face and size, so both must be set before measuring.
    cairo_text_extents(cr, text.c_str(), &e);
    cairo_move_to(cr, x - alignX * e.x_advance, y);
    cairo_show_text(cr, text.c_str());
}

// Uses whatever colour, width and dash are set on the context, so callers set them first.
void Line(cairo_t* cr, double x0, double y0, double x1, double y1) {
    cairo_move_to(cr, x0, y0);
    cairo_line_to(cr, x1, y1);
    cairo_stroke(cr);
}

// A "nice" step for axis ticks: 1, 2 or 5 times a power of ten, giving about `count` ticks.
double NiceStep(double range, int count) {
    // A range of zero would send log10 to minus infinity.
    if (range <= 0.0) return 1.0;
    // For a range of 230 and a count of 5, raw is 46 and p is 10. 1 * 10 and 2 * 10 are too small,
    // so the step is 50.
    const double raw = range / count;
    const double p = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (raw <= m * p) return m * p;
    // Reached only if rounding in log10 or pow leaves raw just above 10 * p.
    return 10.0 * p;
}

// A plot area with its value ranges.
struct Frame {
    // Maps minutes and values to pixels. Values outside the range are clamped to the frame's edge,
    // so nothing is drawn beyond it. xMax and yMax must be above zero, as both are divisors.
    double x0, y0, w, h;      // pixels: left, top, width, height
    double xMax, yMax;        // values: minutes and the y quantity, both from 0
    double X(double minute) const { return x0 + w * std::clamp(minute / xMax, 0.0, 1.0); }
    // Cairo's y grows downwards, so value 0 lies at the bottom edge, y0 + h, and yMax at y0.
    double Y(double value) const { return y0 + h - h * std::clamp(value / yMax, 0.0, 1.0); }
};

// Draws grid, tick labels, border and the upright y label over what is already there. minuteLabels
// is off for a plot that shares the minute labels of the one below it.
void Axes(cairo_t* cr, const Frame& f, const std::string& yLabel, bool minuteLabels) {
    cairo_set_line_width(cr, 1.0);
    const double xStep = NiceStep(f.xMax, 10);
    const double yStep = NiceStep(f.yMax, 5);
    // The small tolerance keeps the last tick when repeated adding of the step ends a hair above
    // xMax.
    for (double m = 0.0; m <= f.xMax + 1e-9; m += xStep) {
        cairo_set_source_rgba(cr, 0, 0, 0, 0.08);
        Line(cr, f.X(m), f.y0, f.X(m), f.y0 + f.h);
        if (minuteLabels) {
            cairo_set_source_rgb(cr, 0.25, 0.25, 0.25);
            Text(cr, f.X(m), f.y0 + f.h + 16, fmt::format("{:g}", m), 11, 0.5);
        }
    }
    for (double v = 0.0; v <= f.yMax + 1e-9; v += yStep) {
        cairo_set_source_rgba(cr, 0, 0, 0, 0.08);
        Line(cr, f.x0, f.Y(v), f.x0 + f.w, f.Y(v));
        cairo_set_source_rgb(cr, 0.25, 0.25, 0.25);
        Text(cr, f.x0 - 6, f.Y(v) + 4, fmt::format("{:g}", v), 11, 1.0);
    }
    cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
    cairo_rectangle(cr, f.x0, f.y0, f.w, f.h);
    cairo_stroke(cr);
    // Save and restore confine the quarter turn to this label; without them everything drawn later
    // would be rotated too.
    cairo_save(cr);
    cairo_move_to(cr, f.x0 - 46, f.y0 + f.h / 2);
    cairo_rotate(cr, -M_PI / 2);
    cairo_select_font_face(cr, kFont, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 12);
    cairo_text_extents_t e;
    cairo_text_extents(cr, yLabel.c_str(), &e);
    // After the rotation the x axis points up the page, so moving back by half the text's width
    // centres the label on the middle of the frame.
    cairo_rel_move_to(cr, -e.x_advance / 2, 0);
    cairo_show_text(cr, yLabel.c_str());
    cairo_restore(cr);
}

// The first-hour table's steps as bands behind a plot, named along its top; a name that would run into the one
// before it goes a line higher.
void StepBands(cairo_t* cr, const Frame& f, const PaceTable& table, bool names) {
    // Starts far to the left so that the first name is not raised.
    double lastEnd = -1e9;
    bool raised = false;
    for (size_t k = 0; k < table.steps.size(); ++k) {
        const PaceStep& s = table.steps[k];
        // Two strengths alternate, so that neighbouring steps can be told apart without outlines.
        cairo_set_source_rgba(cr, 0.2, 0.3, 0.5, k % 2 ? 0.04 : 0.09);
        cairo_rectangle(cr, f.X(s.from), f.y0, f.X(s.to) - f.X(s.from), f.h);
        cairo_fill(cr);
        if (names) {
            cairo_set_source_rgba(cr, 0.2, 0.3, 0.5, 0.9);
            cairo_text_extents_t ext;
            cairo_select_font_face(cr, kFont, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
            cairo_set_font_size(cr, 10);
            cairo_text_extents(cr, s.name.c_str(), &ext);
            const double centre = (f.X(s.from) + f.X(s.to)) / 2;
            // If the last name on the lower line ends at 200, one that would begin at 202 is
            // inside the 4 pixel margin and goes up. The name after a raised one returns to the
            // lower line, so two in a row are never raised.
            raised = !raised && centre - ext.x_advance / 2 < lastEnd + 4;
            Text(cr, centre, f.y0 - (raised ? 18 : 6), s.name, 10, 0.5);
            // Only names on the lower line move this mark, because a raised one takes no room
            // there.
            if (!raised) lastEnd = centre + ext.x_advance / 2;
        }
    }
}

double MaxMinutes(const std::vector<RunSummary>& runs, const PaceTable& table) {
    // Starting from the end of the finish window keeps the whole window on the chart even when
    // each run stopped earlier.
    double m = table.finishTo;
    for (const RunSummary& r : runs) m = std::max(m, r.minutes);
    // Rounds up to a multiple of five minutes: 61.2 / 5 = 12.24 becomes 13, so the axis ends at
    // 65.
    return std::ceil(m / 5.0) * 5.0;
}

// y is the baseline of the first name; each run takes 18 pixels, in the same order and colours as
// its lines and bars.
void Legend(cairo_t* cr, const std::vector<RunSummary>& runs, double x, double y) {
    for (size_t i = 0; i < runs.size(); ++i) {
        SetColour(cr, RunColour(i));
        cairo_rectangle(cr, x, y + 18.0 * i - 9, 14, 10);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 0.15, 0.15, 0.15);
        Text(cr, x + 20, y + 18.0 * i, runs[i].name, 12);
    }
}

// Gold in the wallet over time (events marked), and the meat on the chief's back below it.
void DrawProgress(cairo_t* cr, double width, double height, const std::vector<RunSummary>& runs, const PaceTable& table) {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    const double xMax = MaxMinutes(runs, table);
    // These minimums keep the axes above zero, which Frame::Y needs for its division, even if no
    // gold or meat was ever held.
    double goldMax = 50.0, meatMax = 5.0;
    for (const RunSummary& r : runs)
        for (const bot::TimelineRow& row : r.rows) {
            goldMax = std::max(goldMax, static_cast<double>(row.gold));
            meatMax = std::max(meatMax, static_cast<double>(row.meat));
        }
    // Rounds the top of the axis up to a whole step. A highest value of 230 has a step of 50, and
    // 4.6 steps become 5, so the axis ends at 250.
    goldMax = std::ceil(goldMax / NiceStep(goldMax, 5)) * NiceStep(goldMax, 5);
    meatMax = std::ceil(meatMax / NiceStep(meatMax, 4)) * NiceStep(meatMax, 4);
    // The margins hold the tick and axis labels on the left, the legend on the right, and the
    // title and step names on top.
    const double left = 70, right = 170, top = 56;
    const double plotW = width - left - right;
    const double gap = 36, bottom = 40;
    // Gold gets 68 percent of the height left after margins and gap. At a height of 620 that is
    // 488 * 0.68, about 332 pixels, which leaves about 156 for meat.
    const double goldH = (height - top - gap - bottom) * 0.68;
    const double meatH = height - top - gap - bottom - goldH;
    const Frame gold{left, top, plotW, goldH, xMax, goldMax};
    const Frame meat{left, top + goldH + gap, plotW, meatH, xMax, meatMax};

    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    Text(cr, left, 22, "Gold and meat over time (minutes of game time)", 16, 0.0, true);
    // Cairo paints later shapes over earlier ones, so the order is bands, then axes, then the
    // runs' lines.
    StepBands(cr, gold, table, true);
    StepBands(cr, meat, table, false);
    Axes(cr, gold, "gold in the wallet", false);
    Axes(cr, meat, "meat carried", true);

    // The pointer to member lets one lambda draw either column of the timeline as a single path.
    auto series = [&](const Frame& f, const RunSummary& r, int bot::TimelineRow::*value, const Rgb& c, double w) {
        SetColour(cr, c);
        cairo_set_line_width(cr, w);
        bool first = true;
        for (const bot::TimelineRow& row : r.rows) {
            // The same clock as in Summarize, so lines and milestone marks agree. With a start
            // minute of 12, a row 90 seconds after the start lies at 13.5.
            const double x = f.X(r.startMinute + (row.time - r.startTime) / 60.0), y = f.Y(row.*value);
            if (first) cairo_move_to(cr, x, y);
            else cairo_line_to(cr, x, y);
            first = false;
        }
        cairo_stroke(cr);
    };
    for (size_t i = 0; i < runs.size(); ++i) {
        series(gold, runs[i], &bot::TimelineRow::gold, RunColour(i), 1.6);
        series(meat, runs[i], &bot::TimelineRow::meat, RunColour(i), 1.0);
    }
    // Events: a tick on the gold line's plot per site (filled), area (tall) and camp (hollow).
    for (size_t i = 0; i < runs.size(); ++i) {
        const RunSummary& r = runs[i];
        for (const Milestone& m : r.milestones) {
            const double x = gold.X(m.minute);
            SetColour(cr, RunColour(i), 0.85);
            cairo_set_line_width(cr, 1.0);
            // rfind with position 0 tests for a prefix only; it does not search the rest of the
            // key.
            if (m.key.rfind("area:", 0) == 0) {
                cairo_set_dash(cr, std::array<double, 2>{4, 3}.data(), 2, 0);
                Line(cr, x, gold.y0, x, gold.y0 + gold.h);
                // The dash stays set on the context, so it has to be cleared before anything else
                // is stroked.
                cairo_set_dash(cr, nullptr, 0, 0);
                // Each run writes its area names 12 pixels lower than the run before, so runs that
                // opened an area at about the same time stay readable. substr(5) drops "area:".
                Text(cr, x + 3, gold.y0 + 12 + 12.0 * static_cast<double>(i), m.key.substr(5), 10);
            } else {
                // Each run has its own row of marks, counted up from the bottom of the plot. Marks
                // are 7 pixels wide and rows 10 apart, so runs do not overlap.
                const double y = gold.y0 + gold.h - 6 - 10.0 * static_cast<double>(i);
                cairo_arc(cr, x, y, 3.5, 0, 2 * M_PI);
                if (m.key.rfind("site:", 0) == 0) cairo_fill(cr);
                else cairo_stroke(cr);
            }
        }
    }
    Legend(cr, runs, left + plotW + 18, top + 10);
    cairo_set_source_rgb(cr, 0.25, 0.25, 0.25);
    // The key to the marks begins below the last run's name, so it moves down by 18 pixels for
    // each run.
    const double ly = top + 30 + 18.0 * static_cast<double>(runs.size());
    Text(cr, left + plotW + 18, ly, "● site built", 11);
    Text(cr, left + plotW + 18, ly + 16, "○ camp conquered", 11);
    Text(cr, left + plotW + 18, ly + 32, "┆ area opened", 11);
}

// The minute each site and area was reached, one bar per run, against the first-hour table's steps.
void DrawMilestones(cairo_t* cr, double width, double height, const std::vector<RunSummary>& runs,
                    const PaceTable& table) {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    // The vector keeps the order in which milestones are first met: the first run's, then those
    // that only later runs reached. The map holds the labels and shows which keys are already
    // listed. Camps are left out of this chart.
    std::vector<std::string> keys;
    std::map<std::string, std::string> labels;
    for (const RunSummary& r : runs)
        for (const Milestone& m : r.milestones)
            if (m.key.rfind("camp:", 0) != 0 && !labels.count(m.key)) {
                keys.push_back(m.key);
                labels[m.key] = m.label;
            }
    const double left = 170, right = 150, top = 56, bottom = 40;
    // Rows are placed directly in pixels here, so Y is not used and the yMax of 1.0 is only a
    // filler.
    const Frame f{left, top, width - left - right, height - top - bottom, MaxMinutes(runs, table), 1.0};
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    Text(cr, left, 22, "Time to each site and area (minutes of game time)", 16, 0.0, true);
    StepBands(cr, f, table, true);
    // The axis by hand: minutes along x, one row per milestone.
    cairo_set_line_width(cr, 1.0);
    const double xStep = NiceStep(f.xMax, 10);
    for (double m = 0.0; m <= f.xMax + 1e-9; m += xStep) {
        cairo_set_source_rgba(cr, 0, 0, 0, 0.08);
        Line(cr, f.X(m), f.y0, f.X(m), f.y0 + f.h);
        cairo_set_source_rgb(cr, 0.25, 0.25, 0.25);
        Text(cr, f.X(m), f.y0 + f.h + 16, fmt::format("{:g}", m), 11, 0.5);
    }
    // With no milestones the row is the whole plot, which avoids dividing by zero.
    const double rowH = keys.empty() ? f.h : f.h / static_cast<double>(keys.size());
    // Bars share the row after a 6 pixel gap and are at most 14 high. A row of 26 with two runs
    // gives 20 / 2 = 10 pixels each.
    const double barH = std::min(14.0, (rowH - 6.0) / std::max<size_t>(runs.size(), 1));
    for (size_t k = 0; k < keys.size(); ++k) {
        const double rowTop = f.y0 + rowH * static_cast<double>(k);
        cairo_set_source_rgb(cr, 0.15, 0.15, 0.15);
        Text(cr, f.x0 - 8, rowTop + rowH / 2 + 4, labels[keys[k]], 12, 1.0);
        for (size_t i = 0; i < runs.size(); ++i) {
            const RunSummary& r = runs[i];
            auto it = std::find_if(r.milestones.begin(), r.milestones.end(),
                                   [&](const Milestone& m) { return m.key == keys[k]; });
            // A run that never reached this milestone leaves its place in the row empty, so the
            // other bars keep their positions.
            if (it == r.milestones.end()) continue;
            // Centres the group of bars in its row: two bars of 10 in a row of 26 start 3 pixels
            // down.
            const double y = rowTop + (rowH - barH * static_cast<double>(runs.size())) / 2 + barH * static_cast<double>(i);
            SetColour(cr, RunColour(i), 0.9);
            // One pixel less than the bar's share keeps a gap between neighbouring runs.
            cairo_rectangle(cr, f.x0, y, f.X(it->minute) - f.x0, barH - 1);
            cairo_fill(cr);
            cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
            Text(cr, f.X(it->minute) + 4, y + barH - 3, MinutesText(it->minute), 9);
        }
    }
    cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
    cairo_rectangle(cr, f.x0, f.y0, f.w, f.h);
    cairo_stroke(cr);
    Legend(cr, runs, f.x0 + f.w + 18, top + 10);
}

using DrawFn = std::function<void(cairo_t*, double, double)>;

// Draws `draw` into base.png and base.svg.
bool Render(const std::filesystem::path& base, double width, double height, const DrawFn& draw, std::string& error,
            std::vector<std::string>& written) {
    {
        // The picture is drawn from scratch for each surface, so `draw` is called twice and must
        // give the same result both times.
        cairo_surface_t* png = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(width),
                                                          static_cast<int>(height));
        cairo_t* cr = cairo_create(png);
        draw(cr, width, height);
        cairo_destroy(cr);
        const std::string file = base.string() + ".png";
        const cairo_status_t status = cairo_surface_write_to_png(png, file.c_str());
        // The surface is released before the status is looked at, so the failing path frees it as
        // well.
        cairo_surface_destroy(png);
        if (status != CAIRO_STATUS_SUCCESS) {
            error = fmt::format("cannot write {}: {}", file, cairo_status_to_string(status));
            return false;
        }
        // Only files that were really written are listed; if the SVG fails later, the PNG stays in
        // the list.
        written.push_back(file);
    }
    const std::string file = base.string() + ".svg";
    cairo_surface_t* svg = cairo_svg_surface_create(file.c_str(), width, height);
    cairo_t* cr = cairo_create(svg);
    draw(cr, width, height);
    cairo_destroy(cr);
    // An SVG surface completes its file when it is finished, so the status is read after this
    // call, and before the surface is destroyed, to catch write errors.
    cairo_surface_finish(svg);
    const cairo_status_t status = cairo_surface_status(svg);
    cairo_surface_destroy(svg);
    if (status != CAIRO_STATUS_SUCCESS) {
        error = fmt::format("cannot write {}: {}", file, cairo_status_to_string(status));
        return false;
    }
    written.push_back(file);
    return true;
}

} // namespace

// Returns the files written so far in either case; a failure shows only in `error`, which is left
// untouched on success.
std::vector<std::string> DrawCharts(const std::vector<RunSummary>& runs, const PaceTable& table, const std::string& dir,
                                    std::string& error) {
    std::vector<std::string> written;
    std::error_code ec;
    // A failure here is not reported by itself; it surfaces when Render cannot write into the
    // folder.
    std::filesystem::create_directories(dir, ec);
    const std::filesystem::path out(dir);
    if (!Render(out / "progress", 1200, 620,
                [&](cairo_t* cr, double w, double h) { DrawProgress(cr, w, h, runs, table); }, error, written))
        return written;
    // Counts a run's camps too, although the milestone chart does not draw them, so the picture
    // may be taller than its rows need.
    size_t rows = 0;
    for (const RunSummary& r : runs) rows = std::max(rows, r.milestones.size());
    // At least four rows of 26 pixels, stretched once there are more than two runs. Ten milestones
    // and three runs give 110 + 260 * 1.5 = 500.
    const double height = 110.0 + 26.0 * static_cast<double>(std::max<size_t>(rows, 4)) *
                                      std::max(1.0, static_cast<double>(runs.size()) / 2.0);
    Render(out / "milestones", 1200, height,
           [&](cairo_t* cr, double w, double h) { DrawMilestones(cr, w, h, runs, table); }, error, written);
    return written;
}

} // namespace chiefdom::report
