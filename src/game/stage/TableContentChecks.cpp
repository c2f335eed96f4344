// The checks on the three upgrade tables the game reads at boot: each loads with every row readable and one
// row per level from 1 up to its highest, and the chief's first level makes a chief who can live and walk.
#include "game/stage/ContentValidation.h"

#include "engine/assets/Resources.h"
#include "engine/platform/Log.h"
#include "game/data/CSVReader.h"
#include "game/data/TableData.h"
#include "game/foundation/Enums.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace chiefdom {

namespace {

// Ties the name a table is loaded by to the path printed in the issues, so a report names the file
// an author has to open.
struct TableFile {
    std::string_view resource;
    std::string file;
};

TableFile FileOf(std::string_view resource) {
    return {resource, CSVReader::TablePath(resource, Assets::Root()).string()};
}

// The tables as the game loads them; each missing file and each skipped row is an issue.
TableData LoadTables(ContentReport& report) {
    // A table that cannot be read leaves its part of `tables` empty, and the load goes on with the
    // next one, so one run reports on all three.
    TableData tables;
    auto load = [&](std::string_view resource, auto add) {
        const TableFile t = FileOf(resource);
        // The capture must be in place before the read and stay until after the add call: both the
        // reader and the row parser report through the log, and their error lines are the only
        // trace of a skipped row.
        LogCapture log;
        std::optional<CsvRows> rows = CSVReader::Read(resource, Assets::Root());
        if (!rows) {
            report.Error(report.currentCheck, t.file, "", "the table is missing or cannot be read");
            return;
        }
        // An empty table is reported here and still passed on to the add call, unlike an
        // unreadable one, which has no rows to pass.
        if (rows->empty()) report.Error(report.currentCheck, t.file, "", "the table has no rows");
        (tables.*add)(rows, t.file);
        for (const LogLine& line : log.lines()) {
            if (line.level != LogLevel::Error) continue;
            // The reader's lines begin with the file, which the report names already.
            std::string text = line.text;
            // Only a prefix at position 0 is cut, together with the space after it; a line that
            // mentions the file later on stays whole.
            if (text.rfind(t.file + " ", 0) == 0) text.erase(0, t.file.size() + 1);
            report.Error(report.currentCheck, t.file, "", text);
        }
    };
    load(TableData::kPlayerUpgradeTable, &TableData::AddPlayerUpgradeRows);
    load(TableData::kCrewUpgradeTable, &TableData::AddCrewUpgradeRows);
    load(TableData::kPlayerLevelTable, &TableData::AddPlayerLevelRows);
    return tables;
}

// Levels 1..highest, each exactly once: the game asks for every level it can reach, and a gap or a
// repeat falls back to another level's row without a word.
template <class Rows>
void CheckLevels(ContentReport& report, const std::string& file, const std::string& what, const Rows& rows) {
    if (rows.empty()) {
        report.Error(report.currentCheck, file, what, "no rows: the game reads level 1 at least");
        return;
    }
    // Counts the rows per level. Levels 1, 2, 2, 4 give the counts 1, 2 and 1 with highest 4, so
    // level 2 is reported as repeated and level 3 as absent.
    std::map<long, int> seen;
    long highest = 0;
    for (const auto& row : rows) {
        ++seen[row.Level];
        highest = std::max<long>(highest, row.Level);
    }
    for (const auto& [level, count] : seen) {
        // A level below 1 gets this one issue however often it occurs; the repeat test is for
        // valid levels only.
        if (level < 1) report.Error(report.currentCheck, file, what, fmt::format("level {} is below 1", level));
        else if (count > 1)
            report.Error(report.currentCheck, file, what, fmt::format("level {} has {} rows", level, count));
    }
    // Stops at five gaps to keep the message short when one level is mistyped: rows 1 and 1000
    // list 2, 3, 4, 5 and 6, and the highest level in the text shows where the stray row is. With
    // no level above 0 the loop does not run.
    std::vector<long> missing;
    for (long level = 1; level <= highest && missing.size() < 5; ++level)
        if (!seen.count(level)) missing.push_back(level);
    if (!missing.empty())
        report.Error(report.currentCheck, file, what,
                     fmt::format("no row for level {} (levels run from 1 to {})", fmt::join(missing, ", "), highest));
}

} // namespace

CHIEFDOM_CONTENT_CHECK(CheckTablesLoad, "tables-load",
                       "the three upgrade tables exist and every row reads (no row is skipped at boot)") {
    // The issues are the whole result here; the loaded tables are dropped.
    LoadTables(report);
}

CHIEFDOM_CONTENT_CHECK(CheckTableLevels, "table-levels",
                       "every upgrade of the chief and of each crew, and the chief's levels, have one row per level "
                       "from 1 to the highest") {
    LogCapture quiet; // row problems are tables-load's
    // Takes the load issues and is thrown away, so a bad row is not reported a second time under
    // this check's name.
    ContentReport ignored;
    const TableData tables = LoadTables(ignored);
    const std::string player = FileOf(TableData::kPlayerUpgradeTable).file;
    for (PlayerUpgradeType type :
         {PlayerUpgradeType::Hp, PlayerUpgradeType::Damage, PlayerUpgradeType::Speed, PlayerUpgradeType::Carry}) {
        auto it = tables.PlayerUpgradeDatas.find(type);
        // A type without an entry is passed as an empty list rather than skipped, which makes
        // CheckLevels report that it has no rows.
        CheckLevels(report, player, fmt::format("UpgradeType {}", EnumName(type)),
                    it == tables.PlayerUpgradeDatas.end() ? std::vector<PlayerUpgradeData>{} : it->second);
    }
    const std::string crew = FileOf(TableData::kCrewUpgradeTable).file;
    for (CrewType type : {CrewType::Axe, CrewType::Spear, CrewType::Ride}) {
        auto it = tables.CrewUpgradeDatas.find(type);
        CheckLevels(report, crew, fmt::format("CrewType {}", EnumName(type)),
                    it == tables.CrewUpgradeDatas.end() ? std::vector<CrewUpgradeData>{} : it->second);
        // CheckLevels has already reported the absent crew, and the iterator must not be followed.
        if (it == tables.CrewUpgradeDatas.end()) continue;
        for (const CrewUpgradeData& row : it->second)
            if (row.AbilityC < 0.0f)
                report.Error(report.currentCheck, crew, fmt::format("CrewType {} level {}", EnumName(type), row.Level),
                             fmt::format("AbilityC {} would take crew places away", row.AbilityC));
    }
    const std::string levels = FileOf(TableData::kPlayerLevelTable).file;
    CheckLevels(report, levels, "Level", tables.playerLevelDatas);
    // Equal bounds pass: a level may cover a single experience value.
    for (const PlayerLevelData& row : tables.playerLevelDatas)
        if (row.MinExp > row.MaxExp)
            report.Error(report.currentCheck, levels, fmt::format("Level {}", row.Level),
                         fmt::format("MinExp {} is above MaxExp {}", row.MinExp, row.MaxExp));
    // An empty table was reported by CheckLevels above, so the lookup is only tried when there are
    // rows.
    if (!tables.playerLevelDatas.empty() && !tables.GetPlayerLevelData(0))
        report.Error(report.currentCheck, levels, "", "no level holds the first run's experience (0)");
}

CHIEFDOM_CONTENT_CHECK(CheckChiefFirstLevel, "chief-first-level",
                       "the chief's first upgrade level gives him HP and speed above 0") {
    LogCapture quiet; // a missing table is tables-load's
    ContentReport ignored;
    const TableData tables = LoadTables(ignored);
    const std::string file = FileOf(TableData::kPlayerUpgradeTable).file;
    for (PlayerUpgradeType type : {PlayerUpgradeType::Hp, PlayerUpgradeType::Speed}) {
        auto it = tables.PlayerUpgradeDatas.find(type);
        // Points into `tables`, which therefore has to outlive it. If level 1 is repeated the last
        // such row is judged; the repeat itself is table-levels' issue.
        const PlayerUpgradeData* first = nullptr;
        if (it != tables.PlayerUpgradeDatas.end())
            for (const PlayerUpgradeData& row : it->second)
                if (row.Level == 1) first = &row;
        const std::string what = fmt::format("UpgradeType {} level 1", EnumName(type));
        if (!first)
            report.Error(report.currentCheck, file, what, "no row: the chief would start with 0");
        else if (!(first->Ability > 0.0f))
            report.Error(report.currentCheck, file, what,
                         fmt::format("Ability {} leaves the chief unable to {}", first->Ability,
                                     type == PlayerUpgradeType::Hp ? "live" : "walk"));
    }
}

} // namespace chiefdom
