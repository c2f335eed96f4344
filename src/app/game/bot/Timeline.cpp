/*
 * Records a run as CSV rows and reads such files back. One column table drives the header, the
 * writing and the parsing, so the three agree. While recording, Observe reduces each look to a
 * Snapshot through Take, compares it with the one before, and sends a row to Write for each change
 * it reports, plus a tick row at intervals. Note adds a row from outside using the figures of the
 * last look. Reading goes from ReadTimelineFile to ReadTimeline, which splits each line and
 * collects errors instead of stopping at a bad row.
 */
#include "game/bot/Timeline.h"

#include "engine/platform/Log.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>

namespace chiefdom::bot {

namespace {

using ojson = nlohmann::ordered_json;

// Returns a static null for a missing key, so nested calls work even when the outer record is
// absent.
const ojson& Field(const ojson& j, const char* key) {
    static const ojson none;
    if (!j.is_object()) return none;
    auto it = j.find(key);
    return it == j.end() ? none : *it;
}

int IntField(const ojson& j, const char* key, int fallback = 0) {
    const ojson& v = Field(j, key);
    return v.is_number() ? v.get<int>() : fallback;
}

// Plain text goes out unchanged; text with a comma, quote or line break is wrapped and its quotes
// doubled, so a,"b" is written as "a,""b""". Line breaks become spaces because the reader takes
// one row per line, so they don't survive a round trip.
std::string Quoted(const std::string& text) {
    if (text.find_first_of(",\"\n\r") == std::string::npos) return text;
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '"';
        out += c == '\n' || c == '\r' ? ' ' : c;
    }
    return out + "\"";
}

// The whole text must be the number: "12x" and an empty field fail, and so does "1.5" for an int
// column. A number out of range fails too, through the exception from stod or the error code from
// from_chars.
template <class T>
bool ParseNumber(const std::string& text, T& out) {
    if constexpr (std::is_floating_point_v<T>) {
        try {
            size_t used = 0;
            out = static_cast<T>(std::stod(text, &used));
            return used == text.size();
        } catch (...) {
            return false;
        }
    } else {
        const char* end = text.data() + text.size();
        auto [ptr, ec] = std::from_chars(text.data(), end, out);
        return ec == std::errc() && ptr == end;
    }
}

// One column: its name, how it prints and how it reads.
struct Column {
    const char* name;
    std::string (*format)(const TimelineRow&);
    bool (*parse)(TimelineRow&, const std::string&);
};

// The member's name becomes the column's name in the file, so renaming a TimelineRow member
// changes the format, and older files then have that column ignored as unknown. Parsing just
// copies, since SplitCsvLine has already removed the quotes.
#define TEXT_COLUMN(member)                                                                                  \
    Column {                                                                                                 \
        #member, [](const TimelineRow& r) { return Quoted(r.member); },                                      \
            [](TimelineRow& r, const std::string& s) { r.member = s; return true; }                          \
    }
// The pattern sets how much precision is kept: with two decimals a time of 12.347 is written as
// 12.35 and reads back as that.
#define NUMBER_COLUMN(member, pattern)                                                                          \
    Column {                                                                                                 \
        #member, [](const TimelineRow& r) { return fmt::format(pattern, r.member); },                           \
            [](TimelineRow& r, const std::string& s) { return ParseNumber(s, r.member); }                    \
    }

// The order here is the order in the file, for header and rows alike. ReadTimeline matches columns
// by name, so they can be moved or added and older files still read.
const std::vector<Column>& Columns() {
    static const std::vector<Column> columns = {
        NUMBER_COLUMN(time, "{:.2f}"), TEXT_COLUMN(event),           TEXT_COLUMN(detail),
        NUMBER_COLUMN(gold, "{}"),     NUMBER_COLUMN(teeth, "{}"),    NUMBER_COLUMN(meat, "{}"),
        NUMBER_COLUMN(exp, "{}"),      NUMBER_COLUMN(level, "{}"),    NUMBER_COLUMN(hp, "{:.0f}"),
        NUMBER_COLUMN(maxHp, "{:.0f}"), NUMBER_COLUMN(axe, "{}"),     NUMBER_COLUMN(spear, "{}"),
        NUMBER_COLUMN(ride, "{}"),     NUMBER_COLUMN(crewLevels, "{}"), NUMBER_COLUMN(forgeLevels, "{}"),
        NUMBER_COLUMN(areas, "{}"),    NUMBER_COLUMN(sites, "{}"),    NUMBER_COLUMN(camps, "{}"),
        NUMBER_COLUMN(earned, "{}"),   NUMBER_COLUMN(x, "{:.1f}"),    NUMBER_COLUMN(z, "{:.1f}"),
        TEXT_COLUMN(task),             TEXT_COLUMN(goal),
    };
    return columns;
}

#undef TEXT_COLUMN
#undef NUMBER_COLUMN

} // namespace

const std::vector<std::string>& TimelineColumns() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n;
        for (const Column& c : Columns()) n.emplace_back(c.name);
        return n;
    }();
    return names;
}

std::string TimelineHeader() {
    std::string line;
    // The line is empty only before the first name, so that one gets no comma.
    for (const std::string& name : TimelineColumns()) line += (line.empty() ? "" : ",") + name;
    return line;
}

std::string FormatTimelineRow(const TimelineRow& row) {
    std::string line;
    // A flag is needed here, unlike in the header, because the first value may itself print as
    // empty text.
    bool first = true;
    for (const Column& c : Columns()) {
        if (!first) line += ',';
        first = false;
        line += c.format(row);
    }
    return line;
}

// Undoes Quoted: the line a,"b,""c""", gives three fields: a, then b,"c", then an empty one. An
// empty line gives one empty field. The result is false when a quote is still open at the end of
// the line.
bool SplitCsvLine(const std::string& line, std::vector<std::string>& fields) {
    fields.clear();
    std::string field;
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            // Inside quotes, a doubled quote stands for one quote, and the extra step of i keeps
            // the second from closing the field. This test must come before the one for a closing
            // quote.
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            fields.push_back(std::move(field));
            // A moved-from string has no promised content, so it is cleared before the next field
            // is gathered.
            field.clear();
        } else if (c != '\r') {
            field += c;
        }
    }
    fields.push_back(std::move(field));
    return !quoted;
}

// The first line that is not blank and splits cleanly is the header. A bad row after it is
// reported with its line number and left out, and the reading goes on.
TimelineFile ReadTimeline(std::istream& in) {
    TimelineFile out;
    std::string line;
    int lineNo = 0;
    std::vector<int> columnOf; // the file's column i is our column columnOf[i], or -1 (unknown: ignored)
    std::vector<std::string> fields;
    while (std::getline(in, line)) {
        ++lineNo;
        if (line.empty() || line == "\r") continue;
        if (!SplitCsvLine(line, fields)) {
            out.errors.push_back(fmt::format("line {}: a quoted field is not closed", lineNo));
            continue;
        }
        if (columnOf.empty()) {
            bool hasTime = false;
            for (const std::string& name : fields) {
                int index = -1;
                for (size_t k = 0; k < Columns().size(); ++k)
                    if (name == Columns()[k].name) index = static_cast<int>(k);
                hasTime = hasTime || name == "time";
                columnOf.push_back(index);
            }
            // Rows can't be placed in time without this column, so reading ends here with no rows.
            if (!hasTime) {
                out.errors.push_back(fmt::format("line {}: the header has no 'time' column", lineNo));
                return out;
            }
            continue;
        }
        // With a different number of fields the values could land under the wrong names, so the
        // row is left out whole.
        if (fields.size() != columnOf.size()) {
            out.errors.push_back(fmt::format("line {}: {} fields, the header has {}", lineNo, fields.size(),
                                             columnOf.size()));
            continue;
        }
        // Columns the file does not have keep the defaults of TimelineRow.
        TimelineRow row;
        bool ok = true;
        for (size_t i = 0; i < fields.size() && ok; ++i) {
            if (columnOf[i] < 0) continue;
            const Column& c = Columns()[static_cast<size_t>(columnOf[i])];
            if (!c.parse(row, fields[i])) {
                out.errors.push_back(fmt::format("line {}: column '{}': '{}' is not a number", lineNo, c.name, fields[i]));
                ok = false;
            }
        }
        if (ok) out.rows.push_back(std::move(row));
    }
    if (columnOf.empty()) out.errors.push_back("the file is empty: no header line");
    return out;
}

TimelineFile ReadTimelineFile(const std::string& path) {
    std::ifstream in(path);
    if (!in) {
        TimelineFile out;
        out.errors.push_back("cannot read " + path);
        return out;
    }
    return ReadTimeline(in);
}

// ---- the recorder ----

Timeline::Timeline(std::string path, double tickEvery) : path_(std::move(path)), tickEvery_(tickEvery) {
    // An empty path means no file; Write still keeps the rows in memory.
    if (path_.empty()) return;
    file_ = std::fopen(path_.c_str(), "w");
    if (!file_) {
        LogError(fmt::format("Timeline: cannot write {}; the run goes on without it", path_));
        return;
    }
    std::fprintf(file_, "%s\n", TimelineHeader().c_str());
    std::fflush(file_);
}

Timeline::~Timeline() {
    if (file_) std::fclose(file_);
}

// Reduces a look to what Observe compares, keyed so that a site or camp can be found again in the
// next look whatever its place in the list.
Timeline::Snapshot Timeline::Take(const ojson& dump, const View& v) const {
    Snapshot s;
    s.valid = v.playing;
    for (const SiteView& site : v.sites) {
        s.siteStates[site.Key()] = site.state;
        // Sums what has been paid into the sites so far: a price of 100 with 40 remaining adds 60.
        // A rise in the sum counts as progress before the site is built.
        s.paid += site.price - site.remaining;
        if (site.crewHouse) s.crewLevel[site.type] = site.crewLevel;
    }
    for (int area = 1; area <= v.areaCount; ++area) s.areaOpen[area] = v.AreaOpen(area);
    for (const CampView& c : v.camps) {
        s.campsStanding[c.Key()] = !c.allKill;
        // A camp marked as killed adds no warriors, whatever its alive figure says.
        s.warriorsAlive += c.allKill ? 0 : c.alive;
    }
    // These three keys are set even at a count of 0, so Observe can use at() on the earlier
    // snapshot. The four forge keys below are filled for the same reason, with level 1 when the
    // record is missing.
    for (const char* type : {"Axe", "Spear", "Ride"}) s.crewCount[type] = v.CrewCount(type);
    const ojson& upgrades = Field(Field(dump, "records"), "PlayerUpgradeData");
    s.forgeLevel["Speed"] = IntField(upgrades, "speedLevel", 1);
    s.forgeLevel["Hp"] = IntField(upgrades, "hpLevel", 1);
    s.forgeLevel["Damage"] = IntField(upgrades, "damageLevel", 1);
    s.forgeLevel["Carry"] = IntField(upgrades, "carryLevel", 1);
    for (const CreatureView& a : v.animals) s.animalsAlive += !a.dead;
    for (const CreatureView& d : v.dinos) s.dinosAlive += !d.dead;
    s.dead = v.dead;
    s.ad = v.adShowing;
    // Travel and loading share one flag, so a portal trip that goes straight into loading gives
    // one portal event, not two.
    s.portal = v.enteringPortal || v.loading;
    s.tutorialFinished = v.tutorialFinished;
    s.tutorialFence = v.tutorialFence;
    s.gold = v.gold;
    s.teeth = v.teeth;
    s.exp = v.exp;
    s.level = v.level;
    return s;
}

void Timeline::Fill(TimelineRow& row, const Snapshot& s, const View& v) const {
    row.time = v.time;
    row.gold = s.gold;
    row.teeth = s.teeth;
    row.meat = v.meat;
    row.exp = s.exp;
    row.level = s.level;
    row.hp = v.hp;
    row.maxHp = v.maxHp;
    row.axe = s.crewCount.count("Axe") ? s.crewCount.at("Axe") : 0;
    row.spear = s.crewCount.count("Spear") ? s.crewCount.at("Spear") : 0;
    row.ride = s.crewCount.count("Ride") ? s.crewCount.at("Ride") : 0;
    row.crewLevels = 0;
    for (const auto& [type, level] : s.crewLevel) row.crewLevels += level;
    row.forgeLevels = 0;
    // Level 1 is the start and counts as nothing bought: Speed 3, Hp 2 and the other two at 1 give
    // 2 + 1 = 3.
    for (const auto& [ability, level] : s.forgeLevel) row.forgeLevels += std::max(0, level - 1);
    row.areas = v.OpenAreaCount();
    row.sites = v.BuiltCount();
    row.camps = 0;
    // Adds 1 for a camp still standing, so this figure falls as camps are beaten.
    for (const auto& [key, standing] : s.campsStanding) row.camps += standing;
    row.earned = earned_;
    row.x = v.chief.x;
    row.z = v.chief.z;
}

void Timeline::Write(TimelineRow row) {
    if (file_) {
        std::fprintf(file_, "%s\n", FormatTimelineRow(row).c_str());
        // Ticks may wait in the buffer, but an event is flushed at once, together with the ticks
        // before it, so it is in the file even if the run then ends abruptly.
        if (row.event != "tick") std::fflush(file_);
    }
    rows_.push_back(std::move(row));
}

void Timeline::Observe(const ojson& dump, const View& v, const std::string& task, const std::string& goal) {
    Snapshot now = Take(dump, v);
    // Looks outside play are dropped and leave prev_ alone, so the next valid look is compared
    // with the last valid one and changes in between are still reported.
    if (!now.valid) return;
    TimelineRow base;
    // This may refer to prev_ itself, so prev_ must not be overwritten until the comparisons are
    // done.
    const Snapshot& before = prev_.valid ? prev_ : now;
    if (prev_.valid) {
        // Adds up rises and ignores spending: gold going 50, 80, 30, 45 earns 30 + 15 = 45. A gain
        // and a payment between the same two looks count as their net change.
        if (now.gold > before.gold) earned_ += now.gold - before.gold;
    }
    Fill(base, now, v);
    base.task = task;
    base.goal = goal;
    // Kept for Note, which has no view of its own.
    last_ = base;

    std::vector<std::pair<std::string, std::string>> events;
    bool progress = false;
    if (!prev_.valid) {
        // Where the run starts: a new game, or a save past the opening (the report sets its clock by it).
        const ojson& tutorial = Field(Field(dump, "records"), "TutorialData");
        // The opening counts as behind the player when the stored list holds the number 1; a
        // missing or mistyped record reads as a new game.
        const ojson& finished = Field(tutorial, "TutorialFinishDatas");
        bool afterOpening = false;
        if (finished.is_array())
            for (const ojson& t : finished) afterOpening = afterOpening || (t.is_number() && t.get<int>() == 1);
        events.emplace_back("start", afterOpening ? "after the opening" : "new game");
    } else {
        for (const auto& [key, state] : now.siteStates) {
            auto it = before.siteStates.find(key);
            // A site not seen before is taken as locked, so one that first appears as built still
            // gives its event.
            const std::string was = it == before.siteStates.end() ? "locked" : it->second;
            if (state == was) continue;
            if (state == "built") events.emplace_back("site", key);
            else if (state == "unlocked") events.emplace_back("unlock", key);
        }
        for (const auto& [area, open] : now.areaOpen)
            if (open && !(before.areaOpen.count(area) && before.areaOpen.at(area)))
                events.emplace_back("area", std::to_string(area));
        // Walks the earlier camps, not the present ones, so a camp that has vanished from the dump
        // counts as beaten too.
        for (const auto& [key, standing] : before.campsStanding) {
            auto it = now.campsStanding.find(key);
            if (standing && (it == now.campsStanding.end() || !it->second)) events.emplace_back("camp", key);
        }
        for (const auto& [type, count] : now.crewCount)
            if (count > before.crewCount.at(type)) events.emplace_back("crew", fmt::format("{} {}", type, count));
        for (const auto& [type, level] : now.crewLevel) {
            auto it = before.crewLevel.find(type);
            // A house type seen for the first time gives no event, since there is no earlier level
            // to compare with.
            if (it != before.crewLevel.end() && level > it->second)
                events.emplace_back("crewLevel", fmt::format("{} {}", type, level));
        }
        for (const auto& [ability, level] : now.forgeLevel)
            if (level > before.forgeLevel.at(ability)) events.emplace_back("forge", fmt::format("{} {}", ability, level));
        if (now.level > before.level) events.emplace_back("levelUp", std::to_string(now.level));
        if (now.dead && !before.dead) events.emplace_back("death", "");
        if (!now.dead && before.dead) events.emplace_back("revival", "");
        if (now.ad && !before.ad) events.emplace_back("ad", v.adFormat);
        if (now.portal && !before.portal) events.emplace_back("portal", "");
        // The opening's hunt is over when its fence falls; the opening is stored as finished with the first camp.
        if (before.tutorialFence && !now.tutorialFence) events.emplace_back("tutorial", "hunted");
        if (now.tutorialFinished && !before.tutorialFinished) events.emplace_back("tutorial", "finished");
        if (now.dinosAlive < before.dinosAlive) events.emplace_back("dino", "");

        // An ad, a death or a trip is no step on.
        const bool moved = std::any_of(events.begin(), events.end(), [](const auto& e) {
            return e.first != "ad" && e.first != "death" && e.first != "portal";
        });
        // Small gains count as progress without a row of their own: gold, teeth, exp, a part
        // payment, or a warrior or animal fewer. A fight or a hunt thus moves the clock before it
        // is won.
        progress = moved || now.gold > before.gold || now.teeth > before.teeth || now.exp > before.exp ||
                   now.paid > before.paid || now.warriorsAlive < before.warriorsAlive ||
                   now.animalsAlive < before.animalsAlive;
    }
    // The first valid look starts the progress clock, so waiting is measured from there.
    if (progress || !prev_.valid) lastProgress_ = v.time;
    prev_ = now;

    for (auto& [event, detail] : events) {
        TimelineRow row = base;
        row.event = event;
        row.detail = detail;
        Write(std::move(row));
    }
    // The interval runs from the last tick written, not from a fixed grid: with 5 seconds between
    // ticks and the last at 10, a look at 15.2 writes one and the next is due at 20.2. Event rows
    // of the same look come first.
    if (v.time - lastTick_ >= tickEvery_) {
        lastTick_ = v.time;
        TimelineRow row = base;
        row.event = "tick";
        Write(std::move(row));
    }
}

void Timeline::Note(const std::string& event, const std::string& detail) {
    // The time and figures are those of the last valid look, not of the moment of the call; before
    // any such look they are the row's defaults.
    TimelineRow row = last_;
    row.event = event;
    row.detail = detail;
    Write(std::move(row));
}

} // namespace chiefdom::bot
