#pragma once
// The run's timeline: a CSV row every few game seconds and at every event (a site built, an area opened, a camp
// wiped out, a crew member trained, a forge level, a death, an ad...), written beside the save as
// "timeline.csv". The reader takes columns by their header names, so `chiefdom-tool report` reads timelines of
// older and newer builds alike.
#include "game/bot/BotView.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace chiefdom::bot {

struct TimelineRow {
    double time = 0.0; // game seconds since boot
    std::string event; // start, tick, site, unlock, area, camp, crew, crewLevel, forge, levelUp, death,
                       // revival, ad, portal, tutorial, dino, stuck, finish, end
    std::string detail;
    int gold = 0;
    int teeth = 0;
    int meat = 0; // carried
    int exp = 0;
    int level = 1;
    float hp = 0.0f;
    float maxHp = 0.0f;
    int axe = 0;
    int spear = 0;
    int ride = 0;
    int crewLevels = 0;  // the three crews' upgrade levels added
    int forgeLevels = 0; // forge levels bought, all four abilities
    int areas = 0;       // areas open
    int sites = 0;       // sites built
    int camps = 0;       // camps still standing
    long long earned = 0; // gold earned since the run began
    float x = 0.0f;
    float z = 0.0f;
    std::string task;
    std::string goal;
};

const std::vector<std::string>& TimelineColumns();
std::string TimelineHeader();
std::string FormatTimelineRow(const TimelineRow& row);

struct TimelineFile {
    std::vector<TimelineRow> rows;
    std::vector<std::string> errors; // "line N: ..."; bad rows are skipped
};
TimelineFile ReadTimeline(std::istream& in);
TimelineFile ReadTimelineFile(const std::string& path);

// Splits one CSV line (quoted fields may hold commas and doubled quotes); false when a quote is left open.
bool SplitCsvLine(const std::string& line, std::vector<std::string>& fields);

// Watches the dumps of a run and writes the rows.
class Timeline {
public:
    // An empty path records in memory only.
    explicit Timeline(std::string path, double tickEvery = 5.0);
    ~Timeline();
    Timeline(const Timeline&) = delete;
    Timeline& operator=(const Timeline&) = delete;

    bool writable() const { return !path_.empty() && file_ != nullptr; }
    const std::string& path() const { return path_; }

    // Compares the dump with the last one: one row per event, and a tick row every few seconds.
    void Observe(const nlohmann::ordered_json& dump, const View& view, const std::string& task, const std::string& goal);
    // A row of the bot's own (stuck, finish, end), with the figures of the last look.
    void Note(const std::string& event, const std::string& detail);

    // Game time of the last change that moved the run on (gold or teeth earned, a kill, a unit paid, a level...).
    double lastProgress() const { return lastProgress_; }
    const TimelineRow& last() const { return last_; }
    const std::vector<TimelineRow>& rows() const { return rows_; }

private:
    struct Snapshot {
        bool valid = false;
        std::map<std::string, std::string> siteStates; // key -> state
        std::map<int, bool> areaOpen;
        std::map<std::string, bool> campsStanding;
        std::map<std::string, int> crewCount;
        std::map<std::string, int> crewLevel;
        std::map<std::string, int> forgeLevel;
        int warriorsAlive = 0;
        int animalsAlive = 0;
        int dinosAlive = 0;
        int paid = 0; // units paid into sites, all of them
        bool dead = false;
        bool ad = false;
        bool portal = false;
        bool tutorialFinished = true;
        bool tutorialFence = false;
        int gold = 0;
        int teeth = 0;
        int exp = 0;
        int level = 1;
    };
    Snapshot Take(const nlohmann::ordered_json& dump, const View& view) const;
    void Fill(TimelineRow& row, const Snapshot& s, const View& view) const;
    void Write(TimelineRow row);

    std::string path_;
    std::FILE* file_ = nullptr;
    double tickEvery_;
    double lastTick_ = -1e9;
    double lastProgress_ = 0.0;
    long long earned_ = 0;
    Snapshot prev_;
    TimelineRow last_;
    std::vector<TimelineRow> rows_;
};

} // namespace chiefdom::bot
